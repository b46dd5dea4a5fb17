#include "ByteText.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct Case {
    qint64 bytes;
    const char *text;
};

const Case cases[] = {
    {0, "Null KB"},
    {1, "1 Byte"},
    {999, "999 Byte"},
    {1000, "1 KB"},
    {1499, "1 KB"},
    {1500, "2 KB"},
    {2500, "2 KB"}, // half to even
    {999499, "999 KB"},
    {999500, "1 MB"},  // 999.5 KB rounds to 1000 KB: the next unit
    {1050000, "1 MB"}, // 10.5 tenths to even, trailing zero dropped
    {1150000, "1,2 MB"},
    {1500000, "1,5 MB"},
    {12345678, "12,3 MB"},
    {999949999, "999,9 MB"},
    {999950000, "1 GB"}, // 1000,0 MB is no figure below 1000
    {1000000000, "1 GB"},
    {1005000000, "1 GB"},
    {1015000000, "1,02 GB"}, // exact half, not a binary fraction just below it
    {1234567890, "1,23 GB"},
    {123456789012, "123,46 GB"},
    {999994999999, "999,99 GB"},
    {999995000000, "1 TB"},
    {1500000000000, "1,5 TB"},
    {1000000000000000, "1 PB"},
    {2345000000000000000, "2,34 EB"},
    {std::numeric_limits<qint64>::max(), "9,22 EB"},
    {-1, "-1 Byte"},
    {-1500000, "-1,5 MB"},
    {-999950000, "-1 GB"},
    {std::numeric_limits<qint64>::min(), "-9,22 EB"},
};

} // namespace

TEST(ByteText, Table)
{
    for (const Case &c : cases)
        EXPECT_EQ(byteText(c.bytes).toStdString(), c.text) << c.bytes;
}
