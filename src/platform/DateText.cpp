#include "DateText.h"

#include <QLocale>

#include <cstdlib>

namespace DateText {

namespace {

const char *const shortMonths[] = {"Jan.", "Feb.", "März",  "Apr.", "Mai",  "Juni",
                                   "Juli", "Aug.", "Sept.", "Okt.", "Nov.", "Dez."};
const char *const longMonths[] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                  "Juli",   "August",  "September", "Oktober", "November", "Dezember"};

QString dayMonthYear(const QDate &day, const char *const months[])
{
    return QStringLiteral("%1. %2 %3").arg(day.day()).arg(QString::fromUtf8(months[day.month() - 1])).arg(day.year());
}

QString clock(const QTime &time)
{
    return QStringLiteral("%1:%2")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

// The calendar difference from `from` to `to`, counted in whole units from `from` towards `to` and
// largest unit first: as many years as fit, then months, then days (weeks are seven of them), then
// the rest in hours and minutes of elapsed time. Years, months and days step on the local
// calendar keeping the wall-clock time, so 30 Dec 2024 to 2 Jan 2025 is 3 days (no whole year
// fits), the day across a clock change is one day although it has 23 or 25 hours, and a month
// from 31 Jan ends on the last day of February.
struct Difference {
    qint64 years = 0;
    qint64 months = 0;
    qint64 weeks = 0;
    qint64 days = 0;
    qint64 hours = 0;
    qint64 minutes = 0;
};

Difference calendarDifference(const QDateTime &from, const QDateTime &to)
{
    const int sign = to >= from ? 1 : -1;
    const auto fits = [&](const QDateTime &step) { return sign > 0 ? step <= to : step >= to; };
    Difference difference;

    // Each first guess is an upper bound; stepping down finds the count that fits.
    int years = std::abs(to.date().year() - from.date().year());
    while (years > 0 && !fits(from.addYears(sign * years)))
        --years;
    QDateTime cursor = from.addYears(sign * years);

    int months = std::abs((to.date().year() - cursor.date().year()) * 12 + to.date().month() - cursor.date().month());
    while (months > 0 && !fits(cursor.addMonths(sign * months)))
        --months;
    cursor = cursor.addMonths(sign * months);

    qint64 days = std::abs(cursor.date().daysTo(to.date()));
    while (days > 0 && !fits(cursor.addDays(sign * days)))
        --days;
    cursor = cursor.addDays(sign * days);

    const qint64 seconds = std::abs(cursor.secsTo(to));
    difference.years = years;
    difference.months = months;
    difference.weeks = days / 7;
    difference.days = days % 7;
    difference.hours = seconds / 3600;
    difference.minutes = seconds / 60 % 60;
    return difference;
}

QString counted(qint64 count, bool future, const char *singular, const char *plural)
{
    return QString::fromUtf8(future ? "in " : "vor ") + QLocale(QLocale::German, QLocale::Germany).toString(count)
           + QLatin1Char(' ') + QString::fromUtf8(count == 1 ? singular : plural);
}

} // namespace

QString abbreviated(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    return dayMonthYear(date.toLocalTime().date(), shortMonths);
}

QString abbreviatedWithTime(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    const QDateTime local = date.toLocalTime();
    return dayMonthYear(local.date(), shortMonths) + QStringLiteral(", ") + clock(local.time());
}

QString longWithTime(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    const QDateTime local = date.toLocalTime();
    return dayMonthYear(local.date(), longMonths) + QStringLiteral(" um ") + clock(local.time());
}

QString relative(const QDateTime &date, const QDateTime &now)
{
    if (!date.isValid() || !now.isValid())
        return {};
    const bool future = date > now;
    const Difference d = calendarDifference(now.toLocalTime(), date.toLocalTime());
    const auto named = [future](const char *past, const char *coming) {
        return QString::fromUtf8(future ? coming : past);
    };

    if (d.years == 1)
        return named("letztes Jahr", "nächstes Jahr");
    if (d.years > 0)
        return counted(d.years, future, "Jahr", "Jahren");
    if (d.months == 1)
        return named("letzten Monat", "nächsten Monat");
    if (d.months > 0)
        return counted(d.months, future, "Monat", "Monaten");
    if (d.weeks == 1)
        return named("letzte Woche", "nächste Woche");
    if (d.weeks > 0)
        return counted(d.weeks, future, "Woche", "Wochen");
    if (d.days == 1)
        return named("gestern", "morgen");
    if (d.days == 2)
        return named("vorgestern", "übermorgen");
    if (d.days > 0)
        return counted(d.days, future, "Tag", "Tagen");
    if (d.hours > 0)
        return counted(d.hours, future, "Stunde", "Stunden");
    if (d.minutes > 0)
        return counted(d.minutes, future, "Minute", "Minuten");
    return QStringLiteral("jetzt");
}

} // namespace DateText
