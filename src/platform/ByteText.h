#pragma once

#include <QString>

// A byte count as the user reads it, in German and decimal units: "Null KB", "999 Byte", "1 KB",
// "12,3 MB", "1,23 GB", "1,5 TB". Bytes and kilobytes without fraction, megabytes with one digit,
// larger units with two, rounded half to even, trailing zeros dropped; the unit is the smallest in
// which the rounded figure stays below 1000.
QString byteText(qint64 bytes);
