#include "Format.h"

#include "ByteText.h"
#include "DateText.h"

#include <cmath>
#include <limits>

QString Format::byteText(double bytes)
{
    if (std::isnan(bytes))
        bytes = 0;
    // Clamped so that the conversion stays defined for any number QML passes.
    constexpr double most = double(std::numeric_limits<qint64>::max());
    const qint64 count = bytes >= most    ? std::numeric_limits<qint64>::max()
                         : bytes <= -most ? std::numeric_limits<qint64>::min()
                                          : qint64(std::llround(bytes));
    return ::byteText(count);
}

QString Format::abbreviated(const QDateTime &date) { return DateText::abbreviated(date); }

QString Format::abbreviatedWithTime(const QDateTime &date) { return DateText::abbreviatedWithTime(date); }

QString Format::longWithTime(const QDateTime &date) { return DateText::longWithTime(date); }

QString Format::relative(const QDateTime &date) { return DateText::relative(date); }

QString Format::relative(const QDateTime &date, const QDateTime &now) { return DateText::relative(date, now); }
