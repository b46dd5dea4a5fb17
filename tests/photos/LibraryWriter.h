#pragma once

#include "PhotoLibrary.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

// Writes a stand-in photo library for tests: assets, resources and original files.
class LibraryWriter
{
public:
    // `fresh`: the library is written anew; otherwise records are added to the one there.
    explicit LibraryWriter(const QString &path = PhotoLibrary::libraryPath(), bool fresh = true)
        : m_path(path)
    {
        if (fresh)
            QDir(m_path).removeRecursively();
        QDir().mkpath(m_path + QStringLiteral("/originals"));
        QDir().mkpath(m_path + QStringLiteral("/cloud"));
        QDir().mkpath(m_path + QStringLiteral("/database"));
        sqlite3_open(QFile::encodeName(m_path + QStringLiteral("/database/Photos.sqlite")).constData(), &m_db);
        if (fresh)
            sqlite3_exec(m_db, PhotoLibrary::databaseSchema(), nullptr, nullptr, nullptr);
        else
            m_position = 100000; // after the records there
    }
    ~LibraryWriter() { sqlite3_close(m_db); }

    const QString &path() const { return m_path; }

    // An asset; `created` in ISO 8601 or empty for none.
    void asset(const QString &id, int kind, const QString &created, int width, int height, int subtypes = 0,
               const QString &trashed = {}, double duration = 0)
    {
        exec(QStringLiteral("INSERT INTO assets (identifier, kind, subtypes, created, width, height, duration, "
                            "position, trashed) VALUES (%1, %2, %3, %4, %5, %6, %7, %8, %9)")
                 .arg(quote(id))
                 .arg(kind)
                 .arg(subtypes)
                 .arg(created.isEmpty() ? QStringLiteral("NULL") : quote(created))
                 .arg(width)
                 .arg(height)
                 .arg(duration)
                 .arg(m_position++)
                 .arg(trashed.isEmpty() ? QStringLiteral("NULL") : quote(trashed)));
    }

    // A resource record; `size` as SQL text ("NULL", "-5", "1e999", "'x'") or empty for the
    // file's real size.
    void resource(const QString &id, int type, const QString &file, const QString &size = {})
    {
        const QString sql = size.isEmpty() ? QString::number(QFile(m_path + QLatin1Char('/') + file).size()) : size;
        exec(QStringLiteral("INSERT INTO resources (asset, position, type, file, size) VALUES (%1, %2, %3, %4, %5)")
                 .arg(quote(id))
                 .arg(m_position++)
                 .arg(type)
                 .arg(quote(file), sql));
    }

    void file(const QString &relative, const QByteArray &bytes)
    {
        QFile out(m_path + QLatin1Char('/') + relative);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
    }

    void exec(const QString &sql) { sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr); }

private:
    static QString quote(const QString &text)
    {
        return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    }

    QString m_path;
    sqlite3 *m_db = nullptr;
    int m_position = 0;
};
