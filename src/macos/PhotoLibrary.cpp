/*
 * Reads the assets and resource records of a photo library kept as an SQLite database beside a
 * folder of originals, delivers decoded pictures, and marks assets as recently deleted. Simulation
 * state supplies the authorization, the limited selection, the network's condition, the delays and
 * the rule for deletes. A query opens its own short-lived Database, steps a Statement over it and
 * turns the rows into values. Image and player requests run on a private thread pool: the worker
 * finds the asset's original, opens it beneath the library folder, decodes it and posts the answer
 * to the context object's thread. Image requests share a mutex-guarded table of cancel flags,
 * through which cancelImageRequest() reaches a worker.
 */
#include "PhotoLibrary.h"

#include "Fd.h"
#include "MacosLog.h"
#include "PhotoDecoding.h"
#include "Simulation.h"
#include "UntrustedFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include <sqlite3.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <memory>

namespace PhotoLibrary {

namespace {

const QString Facility = QStringLiteral("photos");

// What a corrupt record may claim, at most.
constexpr qint64 MaxBytes = qint64(1) << 50;
// A longer duration reads as 0; it is not cut down to this limit.
constexpr double MaxDuration = 1e7;
// Small enough that the casts to int in assetOf() lose nothing.
constexpr qint64 MaxSide = 1'000'000;

// Indexed by Status in both directions, by statusOf() and requestAuthorization(), so the order
// must stay that of the enum.
const char *const StatusWords[] = {"not-determined", "restricted", "denied", "authorized", "limited"};

// The match is exact. An unknown or empty word gives nullopt, so each caller picks its own
// fallback: NotDetermined for the stored status, Denied for the answer to an access request.
std::optional<Status> statusOf(const QString &word)
{
    for (int k = 0; k < 5; ++k)
        if (word == QLatin1String(StatusWords[k]))
            return Status(k);
    return std::nullopt;
}

// A missing or non-numeric entry means no delay, and the rest is clamped to one hour: "-5" gives 0
// and "5000000" gives 3600000.
int delayMs(const QString &key)
{
    bool ok = false;
    const qint64 value = Simulation::state(Facility, key).value_or(QString()).toLongLong(&ok);
    return ok ? int(std::clamp<qint64>(value, 0, 3'600'000)) : 0;
}

// A missing entry or any other word counts as online.
bool networkOffline() { return Simulation::state(Facility, QStringLiteral("network")) == QStringLiteral("offline"); }

// The limited selection, when the library is limited.
std::optional<QSet<QString>> selection()
{
    // nullopt means no restriction, which differs from an empty set: that one hides every asset.
    if (authorizationStatus() != Limited)
        return std::nullopt;
    QSet<QString> chosen;
    const QString text = Simulation::state(Facility, QStringLiteral("limited-selection")).value_or(QString());
    for (const QString &identifier : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        chosen.insert(identifier);
    return chosen;
}

// One connection to the library's database, closed on scope exit.
class Database
{
public:
    // On any failure m_db stays null. Callers test the object, or leave it to Statement, which
    // then yields no rows.
    explicit Database(bool writable = false)
    {
        const QString path = libraryPath() + QStringLiteral("/database/Photos.sqlite");
        // Neither the library, nor its database folder, nor the file may be a link; the database and
        // the journals SQLite opens beside it are regular files, so that SQLite's own opens never wait.
        for (const QString &step : {libraryPath(), libraryPath() + QStringLiteral("/database")}) {
            struct stat info {};
            // lstat() looks at the link itself, so a link to a folder fails S_ISDIR here.
            if (::lstat(QFile::encodeName(step).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
                return;
        }
        // The empty suffix stands for the database itself, which must exist; the three companions
        // may be absent.
        for (const char *suffix : {"", "-journal", "-wal", "-shm"}) {
            struct stat info {};
            const QByteArray file = QFile::encodeName(path) + suffix;
            if (::lstat(file.constData(), &info) != 0) {
                if (*suffix == '\0')
                    return;
                continue;
            }
            if (!S_ISREG(info.st_mode)) {
                qCWarning(lcMacos).noquote()
                    << "photo library database" << QFile::decodeName(file) << "is no regular file";
                return;
            }
        }
        // Without SQLITE_OPEN_CREATE a missing database is an error and no empty one is made.
        // SQLITE_OPEN_NOMUTEX requires that a connection is not used by two threads at once, which
        // holds because each function opens its own.
        const int flags =
            (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX;
        const QByteArray native = QFile::encodeName(path);
        const int opened = sqlite3_open_v2(native.constData(), &m_db, flags, nullptr); // shape: checked above
        if (opened != SQLITE_OK) {
            // SQLite usually hands out a handle even when opening fails, and it has to be closed
            // as well.
            sqlite3_close(m_db);
            m_db = nullptr;
            return;
        }
        // A lock held by another connection is waited for up to two seconds before a call fails as
        // busy.
        sqlite3_busy_timeout(m_db, 2000);
    }
    // sqlite3_close() refuses while statements are unfinalized, so a Statement must be declared
    // after its Database and thus be destroyed before it.
    ~Database() { sqlite3_close(m_db); }
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    sqlite3 *get() const { return m_db; }
    explicit operator bool() const { return m_db != nullptr; }

private:
    sqlite3 *m_db = nullptr;
};

class Statement
{
public:
    // If the connection is null or the SQL does not prepare, the statement stays null: step() is
    // then false and stepCode() an error, so loops over rows need no check of their own.
    Statement(const Database &db, const char *sql)
    {
        if (db)
            sqlite3_prepare_v2(db.get(), sql, -1, &m_statement, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    explicit operator bool() const { return m_statement != nullptr; }
    bool step() { return m_statement && sqlite3_step(m_statement) == SQLITE_ROW; }
    int stepCode() { return m_statement ? sqlite3_step(m_statement) : SQLITE_ERROR; }
    // Needed before a statement that has been stepped can be bound again; the old bindings stay
    // until they are replaced.
    void reset() { sqlite3_reset(m_statement); }
    void bind(int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, since utf8 is gone when this returns.
        sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, qint64 value) { sqlite3_bind_int64(m_statement, index, value); }

    QString text(int column) const
    {
        const auto *value = sqlite3_column_text(m_statement, column);
        // The byte count is asked for after the text, so it is the length of the UTF-8 form. A
        // NULL column gives a null string.
        return value
                   ? QString::fromUtf8(reinterpret_cast<const char *>(value), sqlite3_column_bytes(m_statement, column))
                   : QString();
    }
    bool isNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    // A count: negative, non-finite, huge or non-numeric values count as 0.
    qint64 count(int column, qint64 limit) const
    {
        switch (sqlite3_column_type(m_statement, column)) {
        case SQLITE_INTEGER: {
            const qint64 value = sqlite3_column_int64(m_statement, column);
            // Out of range becomes 0 and is not clamped: a kind of 7 with a limit of 2 reads as 0.
            return value >= 0 && value <= limit ? value : 0;
        }
        // SQLite lets a column declared INTEGER hold a REAL. The fraction is dropped, 1.9 giving
        // 1, and the range is checked first because converting a double that does not fit is
        // undefined.
        case SQLITE_FLOAT: {
            const double value = sqlite3_column_double(m_statement, column);
            return std::isfinite(value) && value >= 0 && value <= double(limit) ? qint64(value) : 0;
        }
        default:
            return 0;
        }
    }
    // Takes whole numbers too; text, NULL and values outside 0 to limit read as 0.
    double real(int column, double limit) const
    {
        const int type = sqlite3_column_type(m_statement, column);
        if (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
            return 0;
        const double value = sqlite3_column_double(m_statement, column);
        return std::isfinite(value) && value >= 0 && value <= limit ? value : 0;
    }

private:
    sqlite3_stmt *m_statement = nullptr;
};

std::optional<qint64> instantOf(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // A text without an offset from UTC is read as local time, so its instant then depends on the
    // machine's time zone.
    QDateTime instant = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!instant.isValid())
        return std::nullopt;
    return instant.toMSecsSinceEpoch();
}

// assetOf() reads these by position, so the order here and the indices there must change together.
const char *const AssetColumns = "identifier, kind, subtypes, created, width, height, duration, favorite";

Asset assetOf(const Statement &row)
{
    Asset asset;
    asset.localIdentifier = row.text(0);
    asset.mediaType = int(row.count(1, 2));
    asset.mediaSubtypes = quint32(row.count(2, 0xffffffff));
    asset.creationMs = row.isNull(3) ? std::nullopt : instantOf(row.text(3));
    asset.pixelWidth = int(row.count(4, MaxSide));
    asset.pixelHeight = int(row.count(5, MaxSide));
    asset.duration = row.real(6, MaxDuration);
    // Only 1 marks a favorite; a 2 exceeds the limit, reads as 0 and so counts as false.
    asset.favorite = row.count(7, 1) != 0;
    return asset;
}

// An open file of the library by its recorded relative path: never absolute, never through "..",
// never through a link, and an iCloud-only original only while the network may be used.
int openOriginal(const QString &relative, bool networkAllowed)
{
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')) || relative.contains(QChar(0)))
        return -1;
    const QStringList parts = relative.split(QLatin1Char('/'));
    // Whole path components are compared, so a name such as "a..b.jpg" is still allowed.
    if (parts.contains(QStringLiteral("..")))
        return -1;
    if (parts.first() == QStringLiteral("cloud") && (!networkAllowed || networkOffline()))
        return -1;
    // This descriptor is closed on return, while the opened file's descriptor stays valid and
    // belongs to the caller.
    const Fd library(
        ::open(QFile::encodeName(libraryPath()).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!library.valid())
        return -1;
    // A FIFO or a device in its place is refused without waiting.
    const UntrustedFile::Opened opened = UntrustedFile::openBeneath(library.get(), QFile::encodeName(relative));
    // A missing original is an ordinary outcome and is not logged; other failures are.
    if (opened.fd < 0 && opened.failure.problem != UntrustedFile::Problem::Missing)
        qCWarning(lcMacos).noquote() << "photo original cannot be read:" << opened.failure.error;
    return opened.fd;
}

// Not the bounded reader: what was read before a failing read is still handed over.
QByteArray readAll(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size > PhotoDecoding::MaxFileBytes)
        return {};
    QByteArray bytes;
    bytes.resize(qsizetype(info.st_size));
    qsizetype done = 0;
    while (done < bytes.size()) {
        // pread() takes an explicit offset and leaves the descriptor's position alone. It may
        // return less than asked, hence the loop; a file that shrank meanwhile ends it with 0.
        const ssize_t got = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), done);
        if (got <= 0)
            break;
        done += got;
    }
    // Cuts off the tail that was sized from fstat() but never filled.
    bytes.truncate(done);
    return bytes;
}

struct Original {
    QString file;
    int type = 0;
};

// The relative path of the asset's main original: its first photo or video record (full-size
// ones included), else its first record.
std::optional<Original> originalOf(const QString &identifier)
{
    Database db;
    Statement row(db, "SELECT type, file FROM resources WHERE asset = ?1 ORDER BY position, rowid");
    if (!row)
        return std::nullopt;
    row.bind(1, identifier);
    std::optional<Original> first;
    while (row.step()) {
        const Original original{row.text(1), int(row.count(0, 1000))};
        if (original.type == PhotoResource || original.type == VideoResource || original.type == FullSizePhotoResource
            || original.type == FullSizeVideoResource)
            return original;
        // Kept only as the fallback; the loop goes on looking for one of the four main types.
        if (!first)
            first = original;
    }
    return first;
}

bool visible(const Asset &asset, const std::optional<QSet<QString>> &chosen)
{
    return !chosen || chosen->contains(asset.localIdentifier);
}

// Image requests in flight: cancelled ones deliver nothing.
struct Requests {
    // Guards live alone; next is atomic, so ids are drawn without the lock.
    QMutex mutex;
    QHash<int, std::shared_ptr<std::atomic<bool>>> live;
    std::atomic<int> next{1};
};

Requests &requests()
{
    static Requests instance;
    return instance;
}

// Decoding a 12-MP picture takes several buffers of 5 to 40 MB. By default the allocator maps
// blocks this large afresh and unmaps them when freed, so every page is faulted in and zeroed again
// for every picture, which cost about 40 % of a HEIC fingerprint: blocks up to 32 MB stay in the
// heap between pictures instead, and what it keeps is given back once no picture waits.
void keepDecodingBuffers()
{
    // Setting these thresholds also turns off glibc's own adjustment of them, so they stay as
    // given here.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

std::atomic<int> &picturesWaiting()
{
    static std::atomic<int> count{0};
    return count;
}

// Held by each picture from its request until it is decoded or withdrawn.
struct WaitingPicture {
    WaitingPicture() { ++picturesWaiting(); }
    ~WaitingPicture()
    {
        // Decrement and test are one atomic step, so of several pictures ending together just one
        // sees 0 and trims the heap.
        if (--picturesWaiting() == 0)
            malloc_trim(0);
    }
    WaitingPicture(const WaitingPicture &) = delete;
    WaitingPicture &operator=(const WaitingPicture &) = delete;
};

QThreadPool &decoders()
{
    // Built on first use and never deleted. The allocator is set up before the pool can start its
    // first thread, and idle threads end after five seconds.
    static QThreadPool *pool = [] {
        keepDecodingBuffers();
        auto *p = new QThreadPool;
        p->setMaxThreadCount(QThread::idealThreadCount());
        p->setExpiryTimeout(5000);
        return p;
    }();
    return *pool;
}

DeleteConfirmation &confirmation()
{
    static DeleteConfirmation instance;
    return instance;
}

ChangeError photosError(int code)
{
    return {
        QStringLiteral("PHPhotosErrorDomain"), code,
        QStringLiteral("Der Vorgang konnte nicht abgeschlossen werden. (PHPhotosErrorDomain-Fehler %1.)").arg(code)};
}

// Also returned by moveToRecentlyDeleted() when the database cannot be opened, locked or
// committed.
constexpr int IdentifierNotFoundCode = 3201;
constexpr int AccessDeniedCode = 3311;

// Moves the assets to the recently deleted album in one transaction; an error when any of them
// is not in the library as this program may see it.
std::optional<ChangeError> moveToRecentlyDeleted(const QStringList &identifiers)
{
    const Status status = authorizationStatus();
    if (status != Authorized && status != Limited)
        return photosError(AccessDeniedCode);
    const std::optional<QSet<QString>> chosen = selection();
    Database db(true);
    if (!db)
        return photosError(IdentifierNotFoundCode);
    // Takes the write lock at once, so a busy database fails here and not halfway through the
    // updates.
    if (sqlite3_exec(db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return photosError(IdentifierNotFoundCode);
    bool ok = true;
    {
        // The block ends this statement's life before the commit. Since only untrashed rows match,
        // an identifier that is unknown or already trashed changes no row.
        Statement mark(db, "UPDATE assets SET trashed = ?2 WHERE identifier = ?1 AND trashed IS NULL");
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        for (const QString &identifier : identifiers) {
            if (chosen && !chosen->contains(identifier)) {
                ok = false;
                break;
            }
            mark.bind(1, identifier);
            mark.bind(2, now);
            // Exactly one row must change. A list that names A twice therefore fails on the second
            // A, and the rollback restores the first.
            ok = mark.stepCode() == SQLITE_DONE && sqlite3_changes(db.get()) == 1;
            mark.reset();
            if (!ok)
                break;
        }
    }
    // A failed COMMIT can leave the transaction open, so it is rolled back like a failed update.
    // An empty list commits nothing and counts as success.
    if (!ok || sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        return photosError(IdentifierNotFoundCode);
    }
    return std::nullopt;
}

} // namespace

const char *databaseSchema()
{
    // A NULL in trashed marks an asset still in the library; moveToRecentlyDeleted() writes the
    // UTC time there. The size column has no type and may be NULL, which resources() tells apart
    // from 0.
    return "CREATE TABLE assets (identifier TEXT PRIMARY KEY, kind INTEGER NOT NULL, subtypes INTEGER NOT NULL "
           "DEFAULT 0, created TEXT, width INTEGER NOT NULL DEFAULT 0, height INTEGER NOT NULL DEFAULT 0, duration "
           "REAL NOT NULL DEFAULT 0, favorite INTEGER NOT NULL DEFAULT 0, place TEXT, position INTEGER NOT NULL "
           "DEFAULT 0, trashed TEXT);\n"
           "CREATE TABLE resources (asset TEXT NOT NULL, position INTEGER NOT NULL DEFAULT 0, type INTEGER NOT "
           "NULL, file TEXT NOT NULL, size);\n";
}

QString libraryPath() { return QDir::homePath() + QStringLiteral("/Pictures/Fotos-Mediathek.photoslibrary"); }

void setDecodingThreads(int threads)
{
    // Zero or a negative number restores the machine's ideal count.
    decoders().setMaxThreadCount(threads > 0 ? threads : QThread::idealThreadCount());
}

Status authorizationStatus()
{
    return statusOf(Simulation::state(Facility, QStringLiteral("authorization")).value_or(QString()))
        .value_or(NotDetermined);
}

void requestAuthorization(QObject *context, std::function<void(Status)> handler)
{
    Status status = authorizationStatus();
    if (status == NotDetermined) {
        const std::optional<QString> answer = Simulation::state(Facility, QStringLiteral("access-answer"));
        // Without a prepared answer access is granted. An unknown word, or "not-determined"
        // itself, becomes Denied, so one request always settles the status and later ones repeat
        // it without a new event.
        status = answer ? statusOf(*answer).value_or(Denied) : Authorized;
        if (status == NotDetermined)
            status = Denied;
        Simulation::setState(Facility, QStringLiteral("authorization"), QLatin1String(StatusWords[status]));
        Simulation::appendEvent(Facility, QStringLiteral("access"), {QLatin1String(StatusWords[status])});
    }
    // The handler runs from the event loop even when the status was already known, so the caller
    // is never re-entered; it is dropped if context is destroyed first.
    QTimer::singleShot(0, context, [handler = std::move(handler), status] { handler(status); });
}

QList<Asset> fetchAssets(MediaType type, const FetchOptions &options)
{
    const Status status = authorizationStatus();
    if (status != Authorized && status != Limited)
        return {};
    const std::optional<QSet<QString>> chosen = selection();
    Database db;
    const QByteArray sql = QByteArray("SELECT ") + AssetColumns
                           + " FROM assets WHERE kind = ?1 AND trashed IS NULL ORDER BY position, rowid";
    Statement row(db, sql.constData());
    row.bind(1, qint64(type));
    QList<Asset> assets;
    while (row.step()) {
        Asset asset = assetOf(row);
        if (asset.localIdentifier.isEmpty() || !visible(asset, chosen))
            continue;
        // One shared bit is enough: a mask of 6 keeps an asset with subtype 2. A mask of 0 filters
        // nothing.
        if (options.subtypeMask && !(asset.mediaSubtypes & options.subtypeMask))
            continue;
        assets.append(asset);
    }
    // Assets without a date come first. The sort is stable, so equal dates keep the library's
    // order by position and rowid.
    if (options.sortByCreationDate)
        std::stable_sort(assets.begin(), assets.end(), [](const Asset &a, const Asset &b) {
            if (!a.creationMs || !b.creationMs)
                return !a.creationMs && b.creationMs;
            return *a.creationMs < *b.creationMs;
        });
    return assets;
}

// The result follows the order of the given identifiers and can be shorter, since unknown, trashed
// and hidden ones are skipped; a repeated identifier gives its asset again.
QList<Asset> fetchAssets(const QStringList &localIdentifiers)
{
    const Status status = authorizationStatus();
    if (status != Authorized && status != Limited)
        return {};
    const std::optional<QSet<QString>> chosen = selection();
    Database db;
    const QByteArray sql =
        QByteArray("SELECT ") + AssetColumns + " FROM assets WHERE identifier = ?1 AND trashed IS NULL";
    Statement row(db, sql.constData());
    QList<Asset> assets;
    for (const QString &identifier : localIdentifiers) {
        if (identifier.isEmpty())
            continue;
        row.bind(1, identifier);
        if (row.step()) {
            Asset asset = assetOf(row);
            if (visible(asset, chosen))
                assets.append(asset);
        }
        row.reset();
    }
    return assets;
}

int countAssets(MediaType type)
{
    const Status status = authorizationStatus();
    if (status != Authorized && status != Limited)
        return 0;
    // The limited selection lives outside the database, so it cannot be counted in SQL. The query
    // below leaves out empty identifiers to agree with fetchAssets().
    if (status == Limited)
        return int(fetchAssets(type).size());
    Database db;
    Statement row(db, "SELECT count(*) FROM assets WHERE kind = ?1 AND trashed IS NULL AND identifier != ''");
    row.bind(1, qint64(type));
    return row.step() ? int(row.count(0, INT_MAX)) : 0;
}

QList<Resource> resources(const Asset &asset)
{
    Database db;
    Statement row(db, "SELECT type, file, size FROM resources WHERE asset = ?1 ORDER BY position, rowid");
    row.bind(1, asset.localIdentifier);
    QList<Resource> records;
    while (row.step()) {
        Resource record;
        record.type = int(row.count(0, 1000));
        // Keeps what follows the last slash: "originals/0/a.heic" gives "a.heic".
        record.originalFilename = row.text(1).section(QLatin1Char('/'), -1);
        // An unrecorded size leaves the field untouched, while an unusable one is set to 0.
        if (!row.isNull(2))
            record.fileSize = row.count(2, MaxBytes);
        records.append(record);
    }
    return records;
}

int requestImage(const Asset &asset, QSize targetSize, ContentMode mode, const ImageRequestOptions &options,
                 QObject *context, ImageHandler handler)
{
    Requests &book = requests();
    const int id = book.next++;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    {
        // Registered before the work is queued, so the returned id can be cancelled from the
        // start.
        QMutexLocker lock(&book.mutex);
        book.live.insert(id, cancelled);
    }
    const int delay = delayMs(QStringLiteral("image-delay"));
    const PhotoDecoding::Fit fit = mode == ContentMode::AspectFill ? PhotoDecoding::Fit::Fill : PhotoDecoding::Fit::Fit;
    QPointer<QObject> receiver(context);
    auto shared = std::make_shared<ImageHandler>(std::move(handler));
    // Posts to the receiver's thread and checks the flag again there, so a request cancelled after
    // its decoding but before its delivery still stays silent.
    auto deliver = [receiver, cancelled, shared, id, delay](const QImage &image, bool degraded) {
        if (!receiver)
            return;
        QMetaObject::invokeMethod(
            receiver.data(),
            [receiver, cancelled, shared, id, delay, image, degraded] {
                auto hand = [cancelled, shared, id, image, degraded] {
                    if (cancelled->load())
                        return;
                    // The final picture retires the id. The lock ends with this block, before the
                    // handler runs, since a handler that starts or cancels a request takes the
                    // same mutex and would otherwise deadlock.
                    if (!degraded) {
                        QMutexLocker lock(&requests().mutex);
                        requests().live.remove(id);
                    }
                    (*shared)(image, degraded);
                };
                // Only the final picture is held back by the simulated delay; the rough one goes
                // out at once.
                if (delay > 0 && !degraded)
                    QTimer::singleShot(delay, receiver.data(), hand);
                else
                    hand();
            },
            Qt::QueuedConnection);
    };
    const QString identifier = asset.localIdentifier;
    const bool video = asset.mediaType == Video;
    const bool opportunistic = options.deliveryMode == DeliveryMode::Opportunistic;
    const bool network = options.networkAccessAllowed;
    // Created here and not in the worker, so that queued pictures count as waiting too; the task
    // owns it and releases it when it is done.
    auto waiting = std::make_shared<WaitingPicture>();
    decoders().start([=, waiting = std::move(waiting)] {
        if (cancelled->load())
            return;
        QImage image;
        const std::optional<Original> original = originalOf(identifier);
        const Fd opened(original ? openOriginal(original->file, network) : -1);
        if (const int fd = opened.get(); fd >= 0) {
            if (video) {
                image = PhotoDecoding::decodeVideoFrame(fd, targetSize, fit);
            } else {
                const QByteArray bytes = readAll(fd);
                if (opportunistic && !cancelled->load()) {
                    // A quarter of the target in each side, so 800 × 600 asks for 200 × 150; the
                    // lower bound of 1 keeps tiny targets from becoming empty.
                    const QSize rough(std::max(1, targetSize.width() / 4), std::max(1, targetSize.height() / 4));
                    const QImage first = PhotoDecoding::decodeImage(bytes, rough, fit, true);
                    if (!first.isNull())
                        deliver(first, true);
                }
                if (!cancelled->load())
                    image = PhotoDecoding::decodeImage(bytes, targetSize, fit);
            }
        }
        // Sent even when the image is null, which is how the handler learns that the original was
        // missing or did not decode.
        deliver(image, false);
    });
    return id;
}

void cancelImageRequest(int requestId)
{
    QMutexLocker lock(&requests().mutex);
    // An unknown or finished id yields a null pointer and nothing happens. A decode already
    // running is not interrupted; its result is discarded.
    if (const auto flag = requests().live.take(requestId))
        flag->store(true);
}

void requestPlayerItem(const Asset &asset, bool networkAccessAllowed, QObject *context,
                       std::function<void(std::optional<QString>)> handler)
{
    QPointer<QObject> receiver(context);
    const QString identifier = asset.localIdentifier;
    auto shared = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(handler));
    decoders().start([=] {
        std::optional<QString> file;
        const std::optional<Original> original = originalOf(identifier);
        const Fd fd(original ? openOriginal(original->file, networkAccessAllowed) : -1);
        // A valid descriptor implies that original holds a value, so it may be dereferenced below.
        // The handler gets a path only if the first frame decodes, else nullopt.
        if (fd.valid() && PhotoDecoding::isPlayableVideo(fd.get()))
            file = libraryPath() + QLatin1Char('/') + original->file;
        if (receiver)
            QMetaObject::invokeMethod(
                receiver.data(), [shared, file] { (*shared)(file); }, Qt::QueuedConnection);
    });
}

void setDeleteConfirmation(DeleteConfirmation callback) { confirmation() = std::move(callback); }

void deleteAssets(const QStringList &localIdentifiers, QObject *context,
                  std::function<void(bool, std::optional<ChangeError>)> handler)
{
    QPointer<QObject> receiver(context);
    auto shared = std::make_shared<std::function<void(bool, std::optional<ChangeError>)>>(std::move(handler));
    // Records the outcome and answers after the state file's delay.
    auto finish = [receiver, shared, localIdentifiers](const QString &outcome, bool success,
                                                       std::optional<ChangeError> error) {
        // The event is recorded even if the context is gone and nobody is left to answer.
        Simulation::appendEvent(Facility, QStringLiteral("delete"), QStringList{outcome} + localIdentifiers);
        if (!receiver)
            return;
        QTimer::singleShot(delayMs(QStringLiteral("delete-delay")), receiver.data(),
                           [shared, success, error] { (*shared)(success, error); });
    };
    auto carryOut = [localIdentifiers, finish] {
        if (const std::optional<ChangeError> error = moveToRecentlyDeleted(localIdentifiers))
            finish(QStringLiteral("error-%1").arg(error->code), false, error);
        else
            finish(QStringLiteral("deleted"), true, std::nullopt);
    };
    auto decline = [finish] { finish(QStringLiteral("declined"), false, photosError(UserDeclinedCode)); };

    // Without a rule the user is asked.
    const QString rule = Simulation::state(Facility, QStringLiteral("delete")).value_or(QStringLiteral("ask"));
    if (rule == QStringLiteral("allow")) {
        carryOut();
    } else if (rule == QStringLiteral("deny")) {
        decline();
    } else if (rule.startsWith(QStringLiteral("error"))) {
        bool ok = false;
        // The number after the word is the code: "error 42" gives 42, and a bare "error" gives -1.
        const int code = rule.mid(5).trimmed().toInt(&ok);
        const ChangeError error = photosError(ok ? code : -1);
        finish(QStringLiteral("error-%1").arg(error.code), false, error);
    } else if (rule == QStringLiteral("no-error")) {
        // Reports a failure that carries no error, a case the handler has to expect.
        finish(QStringLiteral("failed"), false, std::nullopt);
    } else if (confirmation()) {
        // The callback gets only the number of assets. Its answer function holds its own copies of
        // everything it needs, so it can be called after deleteAssets() has returned.
        confirmation()(int(localIdentifiers.size()), [carryOut, decline](bool allowed) {
            if (allowed)
                carryOut();
            else
                decline();
        });
    } else {
        // With nobody to ask, the delete counts as declined.
        decline();
    }
}

} // namespace PhotoLibrary
