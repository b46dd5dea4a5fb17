#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

// The one way to read a small file that anyone may have written (property lists, signatures,
// bundle files): opened without blocking, a link followed only when the caller asks, the
// descriptor checked to be a regular file, read up to a limit the caller names. A FIFO, a device,
// a socket or a huge file gives its problem at once and never holds the reading thread.
namespace UntrustedFile {

enum class Links { Follow, Refuse };

enum class Problem {
    None,
    Missing,    // nothing at the path, or a folder on it is missing
    NotRegular, // a folder, FIFO, device, socket, or a link where links are refused
    TooLarge,   // more bytes than the limit
    Unreadable, // no permission, or a read error
};

struct Result {
    Problem problem = Problem::Unreadable;
    QByteArray bytes;    // empty unless read
    QString error;       // for the log: the path and what was wrong, with the system's text
    int errorNumber = 0; // errno where the system refused, else 0
    bool ok() const { return problem == Problem::None; }
};

Result read(const QString &path, qint64 limit, Links links);
// The same for the entry `name` of the folder open as `folder` (AT_FDCWD: `name` is a native path),
// for readers of many files in one folder: no walk down the whole path for each.
Result readAt(int folder, const QByteArray &name, qint64 limit, Links links);

// For readers that stream a file of any size (digests): the descriptor of the regular file at
// `path` (a native path), opened as read() opens it, and its size; -1 with the problem otherwise.
// The caller closes it.
struct Opened {
    int fd = -1;
    qint64 size = 0;
    struct stat info {}; // of the descriptor, as opened: for readers that check it again after reading
    Result failure;      // when fd is -1
};
Opened open(const QByteArray &nativePath, Links links);
// The same for the entry `name` of the folder open as `folder` (AT_FDCWD: `name` is a path), for
// readers that reach a file one folder at a time.
Opened openAt(int folder, const QByteArray &name, Links links);

// The regular file at `relative` (a native path) beneath the folder open as `folderFd`, opened as
// open() opens one: the path may neither leave the folder nor pass through a link.
Opened openBeneath(int folderFd, const QByteArray &relative);

} // namespace UntrustedFile
