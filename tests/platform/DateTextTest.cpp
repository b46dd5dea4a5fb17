/*
 * Compares the German date texts with two tables: one for the fixed styles, one for phrases
 * relative to a moment. The rows are local times, so the zone has to be set before they are built;
 * `berlin` does this during the initialisation of the globals, and both tests assert it first. The
 * relative rows bring their own "now", so they don't read the machine's clock.
 */
#include "DateText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// The texts are local times: the table is written for Berlin, with its clock changes.
const bool berlin = [] {
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    // The value itself says nothing; it gives the initialiser something to store. The work is in
    // the two calls above: tzset makes the C library take up the changed TZ.
    return true;
}();

// Without a time spec QDateTime means local time, here Berlin. The default hour is noon, so a row
// that names a date alone expects "12:00" in the styles with time.
QDateTime at(int year, int month, int day, int hour = 12, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

struct Formatted {
    QDateTime date;
    const char *abbreviated;
    const char *abbreviatedWithTime;
    const char *longWithTime;
};

struct Relative {
    const char *what;
    QDateTime now;
    QDateTime date;
    const char *text;
};

} // namespace

TEST(DateText, Styles)
{
    ASSERT_TRUE(berlin);
    // The rows go through all twelve months because the short forms follow no single pattern:
    // März, Mai, Juni and Juli stay whole and take no dot, September keeps four letters, the
    // others three. Days have no leading zero, hours and minutes do ("5. Jan. 2024, 00:00"). An
    // invalid date gives an empty text in all three styles.
    const Formatted cases[] = {
        {at(2024, 12, 14, 9, 5), "14. Dez. 2024", "14. Dez. 2024, 09:05", "14. Dezember 2024 um 09:05"},
        {at(2024, 1, 5, 0, 0), "5. Jan. 2024", "5. Jan. 2024, 00:00", "5. Januar 2024 um 00:00"},
        {at(2024, 2, 29, 23, 59), "29. Feb. 2024", "29. Feb. 2024, 23:59", "29. Februar 2024 um 23:59"},
        {at(2025, 3, 1), "1. März 2025", "1. März 2025, 12:00", "1. März 2025 um 12:00"},
        {at(2025, 4, 2), "2. Apr. 2025", "2. Apr. 2025, 12:00", "2. April 2025 um 12:00"},
        {at(2025, 5, 3), "3. Mai 2025", "3. Mai 2025, 12:00", "3. Mai 2025 um 12:00"},
        {at(2025, 6, 4), "4. Juni 2025", "4. Juni 2025, 12:00", "4. Juni 2025 um 12:00"},
        {at(2025, 7, 5), "5. Juli 2025", "5. Juli 2025, 12:00", "5. Juli 2025 um 12:00"},
        {at(2025, 8, 6), "6. Aug. 2025", "6. Aug. 2025, 12:00", "6. August 2025 um 12:00"},
        {at(2025, 9, 7), "7. Sept. 2025", "7. Sept. 2025, 12:00", "7. September 2025 um 12:00"},
        {at(2025, 10, 8), "8. Okt. 2025", "8. Okt. 2025, 12:00", "8. Oktober 2025 um 12:00"},
        {at(2025, 11, 9), "9. Nov. 2025", "9. Nov. 2025, 12:00", "9. November 2025 um 12:00"},
        // An instant given in UTC is written in local time: already the next day and year.
        {QDateTime(QDate(2024, 12, 31), QTime(23, 30), Qt::UTC), "1. Jan. 2025", "1. Jan. 2025, 00:30",
         "1. Januar 2025 um 00:30"},
        // Summer time.
        {QDateTime(QDate(2024, 7, 1), QTime(10, 15), Qt::UTC), "1. Juli 2024", "1. Juli 2024, 12:15",
         "1. Juli 2024 um 12:15"},
        {QDateTime(), "", "", ""},
    };
    for (const Formatted &c : cases) {
        // toStdString gives UTF-8, the encoding the expected "März" needs in this source too.
        // Comparing a std::string with a C string compares contents, not pointers.
        EXPECT_EQ(DateText::abbreviated(c.date).toStdString(), c.abbreviated);
        EXPECT_EQ(DateText::abbreviatedWithTime(c.date).toStdString(), c.abbreviatedWithTime);
        EXPECT_EQ(DateText::longWithTime(c.date).toStdString(), c.longWithTime);
    }
}

TEST(DateText, Relative)
{
    ASSERT_TRUE(berlin);
    // The offsets below reach from 30 November to 4 January, all in winter time, so 86400 seconds
    // are one calendar day there. Rows that need a clock change or a month's length give both
    // dates instead.
    const QDateTime now = at(2024, 12, 14, 9, 5);
    const auto ago = [&](qint64 seconds) { return now.addSecs(-seconds); };
    const auto ahead = [&](qint64 seconds) { return now.addSecs(seconds); };
    const qint64 minute = 60, hour = 3600, day = 86400;

    // The largest unit that fits whole is named and the rest dropped: 5 * 60 + 59 = 359 seconds
    // are "vor 5 Minuten", 90 minutes ahead "in 1 Stunde", 86340 seconds "vor 23 Stunden". Full
    // days count, not changed dates: from 30 December 12:00 to 2 January 09:00 are 69 hours, two
    // full days, hence "übermorgen". Anything under a minute is "jetzt" in both directions.
    const Relative cases[] = {
        {"same moment", now, now, "jetzt"},
        {"59 s ago", now, ago(59), "jetzt"},
        {"30 s ahead", now, ahead(30), "jetzt"},
        {"1 min", now, ago(minute), "vor 1 Minute"},
        {"5 min", now, ago(5 * minute + 59), "vor 5 Minuten"},
        {"1 min ahead", now, ahead(minute), "in 1 Minute"},
        {"1 h", now, ago(hour), "vor 1 Stunde"},
        {"1 h ahead", now, ahead(hour + 30 * minute), "in 1 Stunde"},
        {"23:59 h", now, ago(day - minute), "vor 23 Stunden"},
        {"yesterday", now, ago(day), "gestern"},
        {"tomorrow", now, ahead(day + 5 * hour), "morgen"},
        {"2 days", now, ago(2 * day), "vorgestern"},
        {"2 days ahead", now, ahead(2 * day), "übermorgen"},
        {"3 days", now, ago(3 * day), "vor 3 Tagen"},
        {"3 days ahead", now, ahead(3 * day), "in 3 Tagen"},
        {"6 days 23 h", now, ago(7 * day - hour), "vor 6 Tagen"},
        {"7 days", now, ago(7 * day), "letzte Woche"},
        {"13 days", now, ago(13 * day), "letzte Woche"},
        {"7 days ahead", now, ahead(7 * day), "nächste Woche"},
        {"14 days", now, ago(14 * day), "vor 2 Wochen"},
        {"3 weeks ahead", now, ahead(21 * day), "in 3 Wochen"},
        {"1 month", now, at(2024, 11, 14, 9, 5), "letzten Monat"},
        {"1 month ahead", now, at(2025, 1, 14, 9, 5), "nächsten Monat"},
        {"4 months", now, at(2024, 8, 10), "vor 4 Monaten"},
        {"11 months", now, at(2024, 1, 14, 9, 5), "vor 11 Monaten"},
        {"1 year", now, at(2023, 12, 14, 9, 5), "letztes Jahr"},
        {"1 year ahead", now, at(2025, 12, 14, 9, 5), "nächstes Jahr"},
        {"2 years", now, at(2022, 6, 1), "vor 2 Jahren"},
        {"5 years ahead", now, at(2029, 12, 14, 9, 5), "in 5 Jahren"},
        // Calendar difference, not the calendar field that changed: across a new year, three days.
        {"over new year", at(2024, 12, 30), at(2025, 1, 2), "in 3 Tagen"},
        {"over new year back", at(2025, 1, 2), at(2024, 12, 30), "vor 3 Tagen"},
        {"2 days 21 h", at(2024, 12, 30, 12), at(2025, 1, 2, 9), "übermorgen"},
        {"yesterday evening", at(2024, 12, 14, 1), at(2024, 12, 13, 23), "vor 2 Stunden"},
        {"almost a year", at(2024, 12, 14), at(2023, 12, 15), "vor 11 Monaten"},
        // The day of the spring clock change has 23 hours and is still a day.
        {"over the clock change", at(2025, 3, 31, 1), at(2025, 3, 30, 1), "gestern"},
        // A month from 31 January ends on the last day of February.
        {"short month", at(2025, 1, 31), at(2025, 2, 28), "nächsten Monat"},
        {"leap day", at(2024, 2, 29), at(2025, 2, 28), "nächstes Jahr"},
        {"invalid", now, QDateTime(), ""},
    };
    // The call takes the date first and "now" second, the reverse of the fields in the table.
    // Swapped, "vor" and "in" would change places.
    for (const Relative &c : cases)
        EXPECT_EQ(DateText::relative(c.date, c.now).toStdString(), c.text) << c.what;
}
