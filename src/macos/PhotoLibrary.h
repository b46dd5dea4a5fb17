#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The photo library, as the program asks it: access, fetches, resource records, pictures and
// videos, deletion.
//
// Stand-in: the library ~/Pictures/Fotos-Mediathek.photoslibrary, with its originals in
// originals/ and cloud/ (iCloud-only: served only with network access allowed and the state file
// photos/network not saying offline) and its records in database/Photos.sqlite. State files
// photos/authorization, access-answer, limited-selection, delete, delete-delay, image-delay and
// network steer it; access answers and deletions are recorded in the events log.
namespace PhotoLibrary {

enum Status { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3, Limited = 4 };
enum MediaType { UnknownMedia = 0, Image = 1, Video = 2 };
constexpr quint32 ScreenshotSubtype = 4;
enum ResourceType { PhotoResource = 1, VideoResource = 2, FullSizePhotoResource = 5, FullSizeVideoResource = 6 };

struct Asset {
    QString localIdentifier;
    int mediaType = UnknownMedia;
    quint32 mediaSubtypes = 0;
    // Milliseconds since 1970 (UTC); none when the asset has no date.
    std::optional<qint64> creationMs;
    int pixelWidth = 0;
    int pixelHeight = 0;
    double duration = 0;
    bool favorite = false;
    bool operator==(const Asset &) const = default;
};

struct Resource {
    int type = 0;
    QString originalFilename;
    // The record's "fileSize"; none when it has none.
    std::optional<qint64> fileSize;
};

// The read-write access status; status words of photos/authorization: not-determined, restricted,
// denied, authorized, limited.
Status authorizationStatus();
// Asks for access; `handler` gets the resulting status once, later, on `context`'s thread.
void requestAuthorization(QObject *context, std::function<void(Status)> handler);

struct FetchOptions {
    // Only assets whose subtypes share a bit with this mask; 0: no predicate.
    quint32 subtypeMask = 0;
    // Sorted by creation date, ascending (undated first); otherwise the library's order.
    bool sortByCreationDate = false;
};

// Assets of one media type that the library shows (not deleted; in a limited library only the
// selected ones).
QList<Asset> fetchAssets(MediaType type, const FetchOptions &options = {});
// Their number, without reading the assets.
int countAssets(MediaType type);
// Of the assets with these local identifiers, those the library shows, in the order asked.
QList<Asset> fetchAssets(const QStringList &localIdentifiers);

// The asset's resource records, in the library's order; empty when there are none.
QList<Resource> resources(const Asset &asset);

enum class ContentMode { AspectFit = 0, AspectFill = 1 };
enum class DeliveryMode { Opportunistic = 0, HighQuality = 1 };

struct ImageRequestOptions {
    DeliveryMode deliveryMode = DeliveryMode::Opportunistic;
    bool networkAccessAllowed = false;
};

// A picture of the asset for the target size, decoded off the calling thread. `handler` runs on
// `context`'s thread: once with the final picture (null when none can be had), or, opportunistic,
// first with a rough one (degraded true). Nothing is delivered after cancelImageRequest() or once
// `context` is gone. Returns the request's id.
using ImageHandler = std::function<void(const QImage &image, bool degraded)>;
int requestImage(const Asset &asset, QSize targetSize, ContentMode mode, const ImageRequestOptions &options,
                 QObject *context, ImageHandler handler);
void cancelImageRequest(int requestId);

// The video's file, when its original can be had and plays; `handler` runs once on `context`.
void requestPlayerItem(const Asset &asset, bool networkAccessAllowed, QObject *context,
                       std::function<void(std::optional<QString> file)> handler);

struct ChangeError {
    QString domain;
    int code = 0;
    QString localizedDescription;
};
constexpr int UserDeclinedCode = 3072;

// How the library asks the user to confirm a deletion: called with the number of assets, answers
// through the callback. The application installs it; without one, deletions are declined.
using DeleteConfirmation = std::function<void(int count, std::function<void(bool allowed)> answer)>;
void setDeleteConfirmation(DeleteConfirmation confirmation);

// Deletes the assets in one change, all or none. `handler` runs once on `context`'s thread with
// the success flag and, on failure, usually an error.
void deleteAssets(const QStringList &localIdentifiers, QObject *context,
                  std::function<void(bool success, std::optional<ChangeError> error)> handler);

// The library folder (in the user's home).
QString libraryPath();
// The tables of database/Photos.sqlite, as SQL. assets: identifier, kind (1 image, 2 video),
// subtypes, created (UTC, ISO 8601; NULL undated), width, height, duration (s), favorite, place,
// position (the library's order), trashed (when deleted; NULL in the library). resources: asset,
// position, type, file (relative to the library), size (bytes; NULL: no size record).
const char *databaseSchema();
// How many pictures are decoded at once (0: one per processor). For measurements.
void setDecodingThreads(int threads);

} // namespace PhotoLibrary
