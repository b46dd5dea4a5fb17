#pragma once

#include <QDateTime>
#include <QString>

// Dates as the user reads them, in German and the local time zone. An invalid date gives "".
namespace DateText {

// "14. Dez. 2024"
QString abbreviated(const QDateTime &date);
// "14. Dez. 2024, 09:05"
QString abbreviatedWithTime(const QDateTime &date);
// "14. Dezember 2024 um 09:05"
QString longWithTime(const QDateTime &date);

// `date` relative to `now`, in the largest calendar unit in which they differ: "jetzt" (under a
// minute), "vor 5 Minuten", "in 1 Stunde", "gestern", "übermorgen", "vor 3 Tagen", "letzte Woche",
// "in 2 Wochen", "nächsten Monat", "vor 2 Jahren".
QString relative(const QDateTime &date, const QDateTime &now = QDateTime::currentDateTime());

} // namespace DateText
