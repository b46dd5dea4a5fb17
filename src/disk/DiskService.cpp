#include "DiskService.h"

#include "AppIdentity.h"
#include "DiskFigures.h"
#include "DiskNotes.h"
#include "ProgressRelay.h"
#include "UserHome.h"
#include "Workspace.h"

#include <QCoroFuture>
#include <QHash>
#include <QPointer>
#include <QVariantMap>
#include <QtConcurrent>

#include <algorithm>

namespace {

// The installed applications by bundle identifier, read with each measurement off the main
// thread (it reads every Info.plist) and kept until the next result: the page asks for every row
// it shows.
QHash<QString, QString> &applicationLookups()
{
    static QHash<QString, QString> lookups;
    return lookups;
}

} // namespace

DiskService::DiskService(QObject *parent)
    : QObject(parent),
      m_analyze([](const DiskAnalyzer::Progress &progress, const std::atomic<bool> *cancel) {
          return DiskAnalyzer::analyze(progress, cancel);
      })
{
    connect(&Removals::instance(), &Removals::removed, this, &DiskService::dropRemoved);
}

void DiskService::dropRemoved(const Removal &removal)
{
    if (!m_result)
        return;
    const qsizetype before = m_gone.size();
    const auto sizeIn = [this](const QString &path) {
        const QString parent = path.left(std::max<qsizetype>(path.lastIndexOf(u'/'), 1));
        for (const DiskEntry &entry : m_result->children(parent)) {
            if (entry.path == path)
                return entry.size;
        }
        return m_result->size(path);
    };
    for (const QString &path : removal.items) {
        if (!isGone(path))
            m_gone.insert(path, sizeIn(path));
    }
    for (const QString &folder : removal.emptied) {
        for (const DiskEntry &entry : m_result->children(folder)) {
            if (!isGone(entry.path))
                m_gone.insert(entry.path, entry.size);
        }
    }
    if (m_gone.size() == before)
        return;
    findBiggest();
    emit resultChanged();
}

bool DiskService::isGone(const QString &path) const
{
    if (m_gone.contains(path))
        return true;
    for (qsizetype slash = path.lastIndexOf(u'/'); slash > 0; slash = path.lastIndexOf(u'/', slash - 1)) {
        if (m_gone.contains(path.left(slash)))
            return true;
    }
    return false;
}

QList<DiskEntry> DiskService::children(const QString &folder) const
{
    QList<DiskEntry> list = m_result->children(folder);
    if (m_gone.isEmpty())
        return list;
    // What the program took away since the measurement is left out, and no longer counts in the
    // folders that held it.
    list.removeIf([this](const DiskEntry &entry) { return isGone(entry.path); });
    for (DiskEntry &entry : list) {
        const QString inside = entry.path + u'/';
        for (auto gone = m_gone.cbegin(); gone != m_gone.cend(); ++gone) {
            if (gone.key().startsWith(inside))
                entry.size -= gone.value();
        }
    }
    list.removeIf([](const DiskEntry &entry) { return entry.size <= 0; });
    std::stable_sort(list.begin(), list.end(), [](const DiskEntry &a, const DiskEntry &b) { return a.size > b.size; });
    return list;
}

std::optional<std::pair<QList<DiskEntry>, qint64>> DiskService::listWithoutGone(const QString &folder) const
{
    if (!m_result || m_gone.isEmpty())
        return std::nullopt;
    qint64 size = m_result->size(folder);
    const QString inside = folder + u'/';
    for (auto gone = m_gone.cbegin(); gone != m_gone.cend(); ++gone) {
        if (gone.key().startsWith(inside))
            size -= gone.value();
    }
    return std::pair{children(folder), size};
}

void DiskService::findBiggest()
{
    m_biggest = DiskFigures::biggest([this](const QString &folder) { return children(folder); }, UserHome::url());
}

qint64 DiskService::systemAndOther() const { return m_result ? DiskFigures::systemAndOther(*m_result) : 0; }

std::optional<DiskEntry> DiskService::biggest() const { return m_biggest; }

std::optional<QString> DiskService::appName(const QString &path)
{
    return DiskFigures::appName(path, [](const QString &identifier) -> std::optional<QString> {
        const auto &lookups = applicationLookups();
        const auto found = lookups.constFind(identifier);
        if (found == lookups.cend())
            return std::nullopt;
        return *found;
    });
}

QVariant DiskService::appNameFor(const QString &path) const
{
    const auto name = appName(path);
    return name ? QVariant(*name) : QVariant();
}

QCoro::Task<> DiskService::scan()
{
    const Operation::Run run = m_measurement.start();
    m_progress.set(QStringLiteral("Wird gemessen …"));
    auto relay = std::make_shared<ProgressRelay>([self = QPointer<DiskService>(this)](const QString &text) {
        if (self)
            self->m_progress.set(text);
    });
    // The flag is set only when the service goes away: a measurement is never cancelled otherwise.
    auto work = QtConcurrent::run([analyze = m_analyze, relay, cancel = run.cancelFlag()] {
        DiskAnalyzer::Result result = analyze([relay](const QString &text) { relay->post(text); }, cancel.get());
        return std::pair{std::move(result), AppIdentity::installed()};
    });
    auto [result, applications] = co_await work;
    relay->finish();
    if (run.stopped())
        co_return;
    applicationLookups() = std::move(applications);
    publish(std::move(result));
}

void DiskService::startScan() { m_measurement.launch(scan()); }

void DiskService::publish(DiskAnalyzer::Result result)
{
    m_result = std::move(result);
    m_gone.clear();
    findBiggest();
    emit resultChanged();
}

QVariant DiskService::biggestValue() const { return m_biggest ? QVariant::fromValue(*m_biggest) : QVariant(); }

QVariant DiskService::biggestNote() const
{
    if (!m_biggest)
        return {};
    const DiskNotes::Note note = DiskNotes::note(*m_biggest, appName(m_biggest->path));
    return QVariantMap{{QStringLiteral("title"), note.title}, {QStringLiteral("text"), note.text}};
}

QString DiskService::caption() const { return DiskNotes::caption(); }

void DiskService::revealInFinder(const QString &path) const { Workspace::revealInFinder({path}); }

DiskServiceLevel::DiskServiceLevel(QObject *parent)
    : DiskLevelModel(parent)
{
    DiskService *service = DiskService::shared();
    setAppName(&DiskService::appName);
    // What the program took away since the measurement is not listed.
    setOverride([service](const QString &folder) { return service->listWithoutGone(folder); });
    const auto follow = [this, service] { setResult(service->result(), service->systemAndOther()); };
    follow();
    connect(service, &DiskService::resultChanged, this, follow);
}
