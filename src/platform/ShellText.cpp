#include "Shell.h"

// Apart from the runner, so that a reader of a tool's bytes builds without it.
namespace Shell {

// Every ill-formed part replaced by one U+FFFD per maximal subpart, as Unicode recommends. Not
// QString::fromUtf8: it drops a leading byte order mark and replaces a truncated sequence byte by
// byte.
QString decodeUtf8(QByteArrayView bytes)
{
    // Never more UTF-16 units than bytes; written in place, cut to size at the end.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = s[i];
        if (lead < 0x80) {
            *out++ = QChar(lead);
            ++i;
            continue;
        }
        int length = 0;
        char32_t code = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0; // no overlong forms
            else if (lead == 0xED)
                high = 0x9F; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F; // nothing above U+10FFFF
        }
        qsizetype next = i + 1;
        bool complete = length > 0;
        for (int k = 1; complete && k < length; ++k, ++next) {
            if (next >= size || s[next] < low || s[next] > high) {
                complete = false;
                break;
            }
            code = (code << 6) | (s[next] & 0x3F);
            low = 0x80;
            high = 0xBF;
        }
        if (!complete) {
            *out++ = QChar::ReplacementCharacter;
        } else if (QChar::requiresSurrogates(code)) {
            *out++ = QChar(QChar::highSurrogate(code));
            *out++ = QChar(QChar::lowSurrogate(code));
        } else {
            *out++ = QChar(char16_t(code));
        }
        i = next;
    }
    text.truncate(out - text.constData());
    return text;
}

} // namespace Shell
