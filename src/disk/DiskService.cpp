/*
 * Keeps one measurement of the disk up to date without measuring again. scan() runs the analysis
 * on a worker thread and publish() stores its result as m_measured, which stays untouched until
 * the next one. Removals announced elsewhere reach dropRemoved(), which records them in m_gone;
 * follow() then rebuilds m_result and the biggest item from those two, and resultChanged tells QML
 * and DiskServiceLevel to read again. Lists are not stored: children() derives each one on demand
 * from the same two members.
 */
#include "DiskService.h"

#include "AppIdentity.h"
#include "DiskFigures.h"
#include "DiskNotes.h"
#include "FileScanner.h"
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
    // Shared by the whole process because appName() is static and has no instance to read from;
    // empty until the first measurement ends, so until then no name is found.
    static QHash<QString, QString> lookups;
    return lookups;
}

} // namespace

DiskService::DiskService(QObject *parent)
    : QObject(parent),
      trashFolder(FileScanner::trashFolder()),
      m_analyze([](const DiskAnalyzer::Progress &progress, const std::atomic<bool> *cancel) {
          return DiskAnalyzer::analyze(progress, cancel);
      })
{
    connect(&Removals::instance(), &Removals::removed, this, &DiskService::dropRemoved);
}

void DiskService::dropRemoved(const Removal &removal)
{
    if (!m_measured)
        return;
    // With the slash, only paths inside the Trash match, not a sibling whose name merely begins
    // the same. An item deleted from inside the Trash is gone for good, even if the removal says
    // intoTrash.
    const QString trashInside = trashFolder + u'/';
    bool changed = false;
    const auto add = [&](const QString &path, qint64 size, bool inTrash) {
        if (isGone(path))
            return;
        // One record per item: what lay below it goes with it.
        const QString inside = path + u'/';
        // The outer item's measured size already includes these, so keeping both would subtract
        // them twice: after /a/b (30), removing /a (100) leaves one record of 100.
        m_gone.removeIf([&](QHash<QString, Gone>::iterator gone) { return gone.key().startsWith(inside); });
        m_gone.insert(path, {size, inTrash});
        changed = true;
    };
    const auto sizeIn = [this](const QString &path) {
        // The minimum of 1 keeps the root's slash: for /Users the last slash is at 0, and the
        // parent becomes "/" instead of an empty path.
        const QString parent = path.left(std::max<qsizetype>(path.lastIndexOf(u'/'), 1));
        for (const DiskEntry &entry : m_measured->children(parent)) {
            if (entry.path == path)
                return entry.size;
        }
        return m_measured->size(path);
    };
    for (const QString &path : removal.items)
        add(path, sizeIn(path), removal.intoTrash && !path.startsWith(trashInside));
    for (const QString &folder : removal.emptied) {
        for (const DiskEntry &entry : m_measured->children(folder))
            add(entry.path, entry.size, false);
        // The Trash emptied: what went into it since the measurement went with it.
        if (folder == trashFolder) {
            // Records stay, since the items are still missing from their old folders; only the
            // flag falls, so sizeNow() stops adding them to the Trash and follow() starts counting
            // them as freed.
            for (Gone &gone : m_gone) {
                changed = changed || gone.inTrash;
                gone.inTrash = false;
            }
        }
    }
    if (!changed)
        return;
    follow();
    emit resultChanged();
}

bool DiskService::isGone(const QString &path) const
{
    if (m_gone.contains(path))
        return true;
    // Walks up the ancestors, /a/b/c asking for /a/b and then /a, because only the outermost
    // removed item has a record.
    for (qsizetype slash = path.lastIndexOf(u'/'); slash > 0; slash = path.lastIndexOf(u'/', slash - 1)) {
        if (m_gone.contains(path.left(slash)))
            return true;
    }
    return false;
}

qint64 DiskService::sizeNow(const QString &path, qint64 measured) const
{
    const QString inside = path + u'/';
    qint64 size = measured;
    // Each record is subtracted once, as none lies below another. Example: 30 moved to the Trash
    // from a folder of 50 leaves it 20, while a home folder of 100 holding both that folder and
    // the Trash stays at 100 - 30 + 30.
    for (auto gone = m_gone.cbegin(); gone != m_gone.cend(); ++gone) {
        if (gone.key().startsWith(inside))
            size -= gone->size;
    }
    if (path == trashFolder || trashFolder.startsWith(inside)) {
        for (const Gone &gone : m_gone)
            size += gone.inTrash ? gone.size : 0;
    }
    return size;
}

QList<DiskEntry> DiskService::children(const QString &folder) const
{
    QList<DiskEntry> list = m_measured->children(folder);
    if (m_gone.isEmpty())
        return list;
    // What the program took away since the measurement is left out, and no longer counts in the
    // folders that held it; what went into the Trash counts there.
    list.removeIf([this](const DiskEntry &entry) { return isGone(entry.path); });
    bool hasTrash = false;
    for (DiskEntry &entry : list) {
        if (entry.kind == DiskEntry::Kind::Item)
            entry.size = sizeNow(entry.path, entry.size);
        hasTrash = hasTrash || entry.path == trashFolder;
    }
    // A Trash the measurement found empty, or did not list, holds what went into it since.
    if (!hasTrash && folder == trashFolder.left(std::max<qsizetype>(trashFolder.lastIndexOf(u'/'), 1))) {
        // Starts from 0, so the size comes from the records alone.
        const qint64 size = sizeNow(trashFolder, 0);
        if (size > 0)
            list.append({trashFolder, trashFolder.mid(trashFolder.lastIndexOf(u'/') + 1), size, true, false,
                         DiskEntry::Kind::Item});
    }
    list.removeIf([](const DiskEntry &entry) { return entry.size <= 0; });
    // Subtracting can change the order; the stable sort keeps entries of equal size in the order
    // they were measured.
    std::stable_sort(list.begin(), list.end(), [](const DiskEntry &a, const DiskEntry &b) { return a.size > b.size; });
    return list;
}

std::optional<std::pair<QList<DiskEntry>, qint64>> DiskService::listWithoutGone(const QString &folder) const
{
    // Checked before children(), which dereferences m_measured without asking.
    if (!m_measured || m_gone.isEmpty())
        return std::nullopt;
    return std::pair{children(folder), sizeNow(folder, m_measured->size(folder))};
}

void DiskService::follow()
{
    // Starts from the measurement each time, not from the previous m_result, so earlier removals
    // are not subtracted again.
    m_result = m_measured;
    if (m_result && !m_gone.isEmpty()) {
        qint64 measured = 0;
        for (DiskEntry &root : m_result->roots) {
            root.size = sizeNow(root.path, root.size);
            measured += root.size;
        }
        m_result->measured = measured;
        qint64 freed = 0;
        for (const Gone &gone : m_gone)
            freed += gone.inTrash ? 0 : gone.size;
        // Items in the Trash still take space: with 500 used, 30 moved there and 20 deleted, 480
        // remain.
        m_result->used = std::max<qint64>(m_measured->used - freed, 0);
    }
    findBiggest();
}

void DiskService::findBiggest()
{
    if (!m_measured) {
        m_biggest.reset();
        return;
    }
    // Searches through children(), so a removed item cannot be named as the biggest.
    m_biggest = DiskFigures::biggest([this](const QString &folder) { return children(folder); }, UserHome::url());
}

// Taken from m_measured, not m_result, so removals since the measurement do not shift this figure.
qint64 DiskService::systemAndOther() const { return m_measured ? DiskFigures::systemAndOther(*m_measured) : 0; }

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
    // Has to come before any use of a member: a stopped run means the service is going away.
    if (run.stopped())
        co_return;
    // Replaced before publish(), whose signal makes QML read biggestNote, which looks names up
    // here.
    applicationLookups() = std::move(applications);
    publish(std::move(result));
}

void DiskService::startScan() { m_measurement.launch(scan()); }

void DiskService::publish(DiskAnalyzer::Result result)
{
    m_measured = std::move(result);
    // The records belong to the measurement just replaced; left in place, follow() would subtract
    // them from the new one.
    m_gone.clear();
    follow();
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
    // The name lookup and the override are set before the first follow(), so the first result
    // shown already uses both.
    setAppName(&DiskService::appName);
    // What the program took away since the measurement is not listed.
    setOverride([service](const QString &folder) { return service->listWithoutGone(folder); });
    const auto follow = [this, service] { setResult(service->result(), service->systemAndOther()); };
    // Called once by hand, since a measurement finished before this model existed sends no further
    // signal.
    follow();
    connect(service, &DiskService::resultChanged, this, follow);
}
