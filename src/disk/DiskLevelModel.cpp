/*
 * Presents one level of a measurement as a flat list of rows. Each setter stores its input and
 * goes through one rebuild, which picks the source of the rows: the sorted top level, a list
 * supplied by the override, or the level of the result. Rows are then made on first access and
 * cached, and the roles are answered from the cached row. The cache is keyed by position, so it
 * holds only for the source chosen by the last rebuild.
 */
#include "DiskLevelModel.h"

#include <algorithm>

namespace {

// The one system entry's path; known by its kind, never by this text.
const QString systemPath = QStringLiteral("\x01system");

} // namespace

DiskLevelModel::DiskLevelModel(QObject *parent)
    : QAbstractListModel(parent)
{}

// Setting the same folder again does nothing, not even a rebuild. The signal comes after the
// rebuild, so its receivers already find the new rows.
void DiskLevelModel::setFolder(const QString &folder)
{
    if (folder == m_folder)
        return;
    m_folder = folder;
    rebuild();
    emit folderChanged();
}

// Both values arrive in one call because the system entry of the top level is built from the
// second one.
void DiskLevelModel::setResult(const std::optional<DiskAnalyzer::Result> &result, qint64 systemAndOther)
{
    m_result = result;
    m_systemAndOther = systemAndOther;
    rebuild();
}

// Badges are stored in the cached rows, so a new lookup function needs a rebuild to show.
void DiskLevelModel::setAppName(AppName appName)
{
    m_appName = std::move(appName);
    rebuild();
}

// The function is asked once per rebuild, so a change in what it would return stays unseen until
// something triggers the next one.
void DiskLevelModel::setOverride(Override override)
{
    m_override = std::move(override);
    rebuild();
}

void DiskLevelModel::rebuild()
{
    const int before = rowCount();
    beginResetModel();
    // Cached rows are found by index alone and would show entries of the previous source if they
    // stayed.
    m_rows.clear();
    m_top.clear();
    m_level = {};
    m_overridden.reset();
    // The reference is a divisor for the fractions, so it is kept at 1 or more here and in each
    // branch below.
    m_reference = 1;
    if (m_result && m_folder.isEmpty()) {
        m_top = m_result->roots;
        m_top.push_back({systemPath, QStringLiteral("System & Sonstiges"), m_systemAndOther, false, false,
                         DiskEntry::Kind::System});
        // Equal sizes keep their order: the roots as measured, the system entry after them.
        std::stable_sort(m_top.begin(), m_top.end(),
                         [](const DiskEntry &a, const DiskEntry &b) { return a.size > b.size; });
        m_reference = std::max<qint64>(m_result->used, 1);
    } else if (m_result) {
        // The override is asked only for a folder, never for the top level. When it returns none,
        // the result's own level is used.
        if (auto overridden = m_override ? m_override(m_folder) : std::nullopt) {
            m_overridden = std::move(overridden->first);
            // Fractions then relate to the size the override gives, not to the measured size of
            // the folder.
            m_reference = std::max<qint64>(overridden->second, 1);
        } else {
            m_level = m_result->level(m_folder);
            m_reference = std::max<qint64>(m_result->size(m_folder), 1);
        }
    }
    endResetModel();
    if (rowCount() != before)
        emit countChanged();
}

// A valid parent has no rows, since the list is flat.
int DiskLevelModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    if (m_overridden)
        return int(m_overridden->size());
    return int(m_folder.isEmpty() ? m_top.size() : m_level.size());
}

// The index must be within rowCount(); callers check it first. The cache owns the row, so the
// reference is good only until a later insert evicts it or a rebuild clears the cache. Use it at
// once and don't keep it.
const DiskLevelModel::Row &DiskLevelModel::row(int index) const
{
    if (const Row *cached = m_rows.object(index))
        return *cached;
    auto *made = new Row;
    if (m_folder.isEmpty()) {
        made->entry = m_top.at(index);
        made->opens = made->entry.canOpen() && m_result->hasChildren(made->entry.path);
    } else if (m_overridden) {
        made->entry = m_overridden->at(index);
        // An overriding list carries no information about sub-lists, so the measurement is asked
        // by path.
        made->opens = made->entry.canOpen() && m_result->hasChildren(made->entry.path);
    } else {
        made->entry = m_level.entry(index);
        made->opens = made->entry.canOpen() && m_level.opens(index);
    }
    // Pseudo-entries have made-up paths, so no application is looked up for them.
    if (m_appName && !made->entry.isPseudo())
        made->appBadge = m_appName(made->entry.path).value_or(QString());
    m_rows.insert(index, made);
    return *made;
}

QVariant DiskLevelModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &r = row(index.row());
    switch (role) {
    case EntryRole:
        return QVariant::fromValue(r.entry);
    case Qt::DisplayRole:
    case NameRole:
        return r.entry.name;
    case PathRole:
        return r.entry.path;
    case SizeRole:
        return r.entry.sizeValue();
    case KindRole:
        return int(r.entry.kind);
    case IsPackageRole:
        return r.entry.isPackage;
    case OpensRole:
        return r.opens;
    case FractionRole:
        // An entry of 250 bytes against a reference of 1000 gives 0.25.
        return double(r.entry.size) / double(m_reference);
    case AppBadgeRole:
        return r.appBadge;
    case PackageBadgeRole:
        return r.entry.isPackage ? packageBadge(r.entry.path) : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> DiskLevelModel::roleNames() const
{
    return {{EntryRole, "entry"},       {PathRole, "path"},
            {NameRole, "name"},         {SizeRole, "size"},
            {KindRole, "kind"},         {IsPackageRole, "isPackage"},
            {OpensRole, "opens"},       {FractionRole, "fraction"},
            {AppBadgeRole, "appBadge"}, {PackageBadgeRole, "packageBadge"}};
}

// An index out of range, such as -1 for no selection, gives a default entry with an empty path.
DiskEntry DiskLevelModel::entry(int index) const
{
    return index >= 0 && index < rowCount() ? row(index).entry : DiskEntry();
}

QString DiskLevelModel::packageBadge(const QString &path)
{
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at position 0 starts no extension, so ".app" gets "Paket" while "Foo.APP" gets
    // "Programm".
    const QString extension = dot > 0 ? name.mid(dot + 1).toLower() : QString();
    if (extension == QLatin1String("app"))
        return QStringLiteral("Programm");
    static const QStringList libraries = {QStringLiteral("photoslibrary"), QStringLiteral("lrlibrary"),
                                          QStringLiteral("fcpbundle"),     QStringLiteral("imovielibrary"),
                                          QStringLiteral("musiclibrary"),  QStringLiteral("tvlibrary")};
    return libraries.contains(extension) ? QStringLiteral("Mediathek") : QStringLiteral("Paket");
}
