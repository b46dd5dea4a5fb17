#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include "UntrustedFile.h"

#include <optional>

// Property lists in the two forms macOS writes: XML and binary ("bplist00").
//
// Values are plain QVariants of exactly these types (the uid's in PropertyListUid.h):
//   dictionary  QVariantMap          array  QVariantList       real  double
//   string      QString              data   QByteArray         uid   PropertyList::Uid
//   integer     qint64, and quint64 for 2^63 up to 2^64 - 1
//   boolean     bool                 date   QDateTime (UTC)
// Nothing else is ever produced by the readers or accepted by the writers.
namespace PropertyList {

enum class Format { Xml, Binary };

struct Parsed {
    QVariant value; // invalid when reading failed
    Format format = Format::Xml;
    QString error; // empty on success
    bool ok() const { return error.isEmpty(); }
};

// Reads either form (decided by the "bplist00" magic). Truncated, malformed or hostile
// input gives an error; it never crashes, hangs or allocates without bound.
Parsed parse(const QByteArray &bytes);
// The file read as UntrustedFile reads it: a FIFO, a device or a file over `limit` bytes is an
// error, never a wait.
inline constexpr qint64 maxFileBytes = 256 * 1024 * 1024;
Parsed readFile(const QString &path, qint64 limit = maxFileBytes,
                UntrustedFile::Links links = UntrustedFile::Links::Follow);

// Writers. They return an empty array (and writeFile false) when the value holds a type
// a property list cannot carry.
QByteArray toXml(const QVariant &value);
QByteArray toBinary(const QVariant &value);
bool writeFile(const QString &path, const QVariant &value, Format format);

// Typed lookups: absent when the key is missing, the container is not a dictionary,
// or the value is of another type. Never converts between types.
std::optional<QString> string(const QVariant &dictionary, const QString &key);
std::optional<qint64> integer(const QVariant &dictionary, const QString &key);
std::optional<double> real(const QVariant &dictionary, const QString &key); // integers count too
std::optional<bool> boolean(const QVariant &dictionary, const QString &key);
std::optional<QDateTime> date(const QVariant &dictionary, const QString &key);
std::optional<QByteArray> data(const QVariant &dictionary, const QString &key);
std::optional<QVariantList> array(const QVariant &dictionary, const QString &key);
std::optional<QVariantMap> dictionary(const QVariant &dictionary, const QString &key);

} // namespace PropertyList
