// quote must give one shell word that sh reads back as the very text, and isSafeAdminPath must
// never admit a path that lies outside the allowed folders, whatever the input.
#include "AdminScripts.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void failed(const char *what, const QByteArray &detail)
{
    std::fprintf(stderr, "%s: %s\n", what, detail.toPercentEncoding(" /").constData());
    std::abort();
}

// Characters that POSIX sh takes as themselves anywhere in an unquoted word. Everything else
// (blanks, operators, quotes, expansions, globs, comments, tildes) is left out: a quoted text
// that needs them unquoted is not one plain word.
bool plain(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || std::string_view("-_./,:@%+").find(c) != std::string_view::npos;
}

// How sh reads `text` as the words of a command line, by the POSIX rules for single quotes and
// backslashes: the value of the first word when it is the only one and needs no expansion.
std::optional<QByteArray> readAsOneWord(const QByteArray &text)
{
    QByteArray value;
    qsizetype i = 0;
    if (text.isEmpty())
        return std::nullopt; // no word at all
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\'') {
            // Up to the next single quote, every byte as it stands; no escape inside.
            const qsizetype close = text.indexOf('\'', i + 1);
            if (close < 0)
                return std::nullopt;
            value += text.mid(i + 1, close - i - 1);
            i = close + 1;
        } else if (c == '\\') {
            // The next byte as itself, but a backslash-newline joins lines and vanishes.
            if (i + 1 >= text.size() || text[i + 1] == '\n')
                return std::nullopt;
            value += text[i + 1];
            i += 2;
        } else if (plain(c)) {
            value += c;
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return value;
}

void checkQuote(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // No argument or script can carry a NUL: sh never sees one.
    if (bytes.contains('\0'))
        return;
    const QByteArray quoted = AdminScripts::quote(text).toUtf8();
    const std::optional<QByteArray> read = readAsOneWord(quoted);
    if (!read)
        failed("quote gave no single word", quoted);
    if (*read != bytes)
        failed("sh reads the quoted text back changed", quoted);
}

// Whether an admitted path lies strictly inside an allowed folder, judged by Qt's own
// normalisation rather than the function's.
void checkPath(const QString &text)
{
    const QString home = QStringLiteral("/Users/anna");
    // A root that does not exist: no component is found, so only the text rules decide.
    if (!AdminScripts::isSafeAdminPathAt(text, home, QStringLiteral("/nonexistent-clearnook-fuzz-root")))
        return;
    if (!text.startsWith(QLatin1Char('/')) || text.contains(QChar(0)))
        failed("admitted a relative path or one with a NUL", text.toUtf8());
    const QString clean = QDir::cleanPath(text);
    const char *allowed[] = {
        "/Library/Application Support/", "/Library/Caches/",        "/Library/Preferences/",           "/Library/Logs/",
        "/Library/LaunchAgents/",        "/Library/LaunchDaemons/", "/Library/PrivilegedHelperTools/", "/Applications/",
        "/Users/anna/Applications/"};
    bool inside = false;
    for (const char *folder : allowed) {
        const QString f = QString::fromUtf8(folder);
        inside = inside || (clean.startsWith(f) && clean.size() > f.size() && !clean.contains(QLatin1String("/../")));
    }
    if (!inside)
        failed("admitted a path outside the allowed folders", text.toUtf8());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto *bytes = reinterpret_cast<const char *>(data);
    // As UTF-8 (invalid sequences become U+FFFD) and as UTF-16 (lone surrogates included).
    const QString utf8 = QString::fromUtf8(bytes, qsizetype(size));
    std::u16string units(size / 2, u'\0'); // copied: the input need not be aligned for char16_t
    std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
    const QString utf16 = QString::fromUtf16(units.data(), qsizetype(units.size()));
    for (const QString &text : {utf8, utf16}) {
        checkQuote(text);
        checkPath(text);
    }
    return 0;
}
