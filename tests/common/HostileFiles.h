#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

// What a user's program may leave where a reader expects a file.
enum class Hostile { Fifo, LinkToZero, Unreadable, Empty };

// Puts a file of the given kind at `path` in place of what was there.
inline bool makeHostile(const QString &path, Hostile kind)
{
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());
    switch (kind) {
    case Hostile::Fifo:
        return ::mkfifo(native.constData(), 0644) == 0;
    case Hostile::LinkToZero:
        return ::symlink("/dev/zero", native.constData()) == 0;
    case Hostile::Unreadable: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("x") == 1
               && (file.close(), ::chmod(native.constData(), 0) == 0);
    }
    case Hostile::Empty:
        return QFile(path).open(QIODevice::WriteOnly);
    }
    return false;
}

inline const char *nameOf(Hostile kind)
{
    switch (kind) {
    case Hostile::Fifo:
        return "a FIFO";
    case Hostile::LinkToZero:
        return "a link to /dev/zero";
    case Hostile::Unreadable:
        return "an unreadable file";
    case Hostile::Empty:
        return "an empty file";
    }
    return "";
}
