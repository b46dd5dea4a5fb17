#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// vCard files: a strict reader of versions 4.0, 3.0 and 2.1 (and cards without VERSION) and a
// writer of the same structure. Reading keeps each property as written (group, parameters, raw
// value after unfolding), except that quoted-printable and charsets are undone into UTF-8, so that
// writing what was read and reading it again gives the same card.
namespace VCard {

struct Parameter {
    QString name;       // upper-case
    QStringList values; // RFC 6868 escapes undone
    bool operator==(const Parameter &) const = default;
};

struct Property {
    QString group; // as written, may be empty
    QString name;  // upper-case
    QList<Parameter> parameters;
    QString value; // raw: text escapes are the value helpers' business
    bool operator==(const Property &) const = default;

    // The values of a parameter, all occurrences in order.
    QStringList parameter(const QString &name) const;
};

struct Card {
    QString version;            // "4.0", "3.0", "2.1", or empty: the card named none
    QList<Property> properties; // without BEGIN, VERSION and END, in file order
    bool operator==(const Card &) const = default;
};

// Hostile input is refused as a whole card: a file larger than this, or with more properties.
constexpr qsizetype maxBytes = 16 * 1024 * 1024;
constexpr qsizetype maxProperties = 10000;

struct Parsed {
    std::optional<Card> card;
    QString error; // empty on success
};

// One card per file. Lines end in LF or CRLF. Reads the forms exporters write beside the RFCs: a
// value without a CHARSET that is not UTF-8 as Windows-1252, 2.1 base64 lines without the folding
// blank, a backslash at a line's end as a line break, comment lines ("#"), property names with
// '/', blanks after BEGIN, END and VERSION, "VERSION:4", and 2.1's bare encodings and charsets
// ("QUOTED-PRINTABLE", "BASE64", "UTF-8"). Refuses NUL, values of the fields Contacts shows that do
// not decode (in the charset they name, broken quoted-printable, a control character), bare CR,
// broken folding, malformed lines, an unknown version, nested or missing BEGIN/END and anything
// after END. Any other property whose value does not decode is kept as written where it can be
// written back so (quoted-printable, printable ASCII on one short line), else left out.
Parsed parse(const QByteArray &bytes);

// CRLF lines folded at 75 octets (never inside a UTF-8 sequence). Empty when the card cannot be
// written: an unknown version, a name or group outside letters, digits and '-', a value with a
// line break or NUL, a parameter value with a control character.
QByteArray write(const Card &card);

// Text values: backslash escapes of RFC 6350 (\\ \, \; \n).
QString escapeText(const QString &text);
QString unescapeText(const QString &raw);
// A structured value (N, ADR, ORG): components split at unescaped ';', each unescaped.
QStringList components(const QString &raw);
QString joinComponents(const QStringList &components);

} // namespace VCard
