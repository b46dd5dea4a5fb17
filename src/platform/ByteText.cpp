/*
 * Turns a byte count into German text by trying the units from smallest to largest. Each try
 * rounds the magnitude to a whole number of the unit's last shown digit, and that integer is then
 * split at the decimal comma, so no floating point is involved.
 */
#include "ByteText.h"

#include <QtGlobal>

namespace {

struct Unit {
    const char *name;
    quint64 divisor;
    int digits;
    quint64 scale; // 10^digits
};

constexpr Unit units[] = {
    {"Byte", 1, 0, 1},
    {"KB", 1000ULL, 0, 1},
    {"MB", 1000000ULL, 1, 10},
    {"GB", 1000000000ULL, 2, 100},
    {"TB", 1000000000000ULL, 2, 100},
    {"PB", 1000000000000000ULL, 2, 100},
    {"EB", 1000000000000000000ULL, 2, 100},
};

// bytes * scale / divisor, rounded half to even on the exact value.
quint64 rounded(quint64 bytes, const Unit &unit)
{
    // Up to 2^63 times 100 does not fit into 64 bits.
    const unsigned __int128 numerator = static_cast<unsigned __int128>(bytes) * unit.scale;
    auto quotient = quint64(numerator / unit.divisor);
    const auto remainder = quint64(numerator % unit.divisor);
    const unsigned __int128 twice = static_cast<unsigned __int128>(remainder) * 2;
    if (twice > unit.divisor || (twice == unit.divisor && (quotient & 1)))
        ++quotient;
    return quotient;
}

} // namespace

QString byteText(qint64 bytes)
{
    if (bytes == 0)
        return QStringLiteral("Null KB");
    // The magnitude in unsigned arithmetic, so that the smallest qint64 has one too.
    const quint64 magnitude = bytes < 0 ? quint64(0) - quint64(bytes) : quint64(bytes);
    const Unit *unit = &units[0];
    quint64 figure = magnitude;
    for (const Unit &candidate : units) {
        unit = &candidate;
        figure = rounded(magnitude, candidate);
        // Tested after rounding: 999,500 bytes round to 1000 KB, so the loop goes on and gives "1
        // MB". The largest magnitude is about 9.22 EB, so the last unit always fits.
        if (figure < 1000 * candidate.scale)
            break;
    }

    QString text = bytes < 0 ? QStringLiteral("-") : QString();
    text += QString::number(figure / unit->scale);
    if (unit->digits > 0) {
        // The padding keeps leading zeros: figure 105 at scale 100 gives "05" and so "1,05", not
        // "1,5".
        QString fraction = QString::number(figure % unit->scale).rightJustified(unit->digits, QLatin1Char('0'));
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        if (!fraction.isEmpty())
            text += QLatin1Char(',') + fraction;
    }
    return text + QLatin1Char(' ') + QLatin1String(unit->name);
}
