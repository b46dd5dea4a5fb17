#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

// Property lists in the two forms macOS writes: XML and binary ("bplist00").
//
// Values are plain QVariants of exactly these types:
//   dictionary  QVariantMap          array  QVariantList
//   string      QString              data   QByteArray
//   integer     qint64               real   double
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
Parsed readFile(const QString &path);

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
