/*
 * Pins safeAt's bounds: an index outside the list gives std::nullopt, one inside gives the
 * element.
 */
#include "SafeIndex.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>

TEST(SafeIndex, OutsideGivesNothingInsideTheElement)
{
    const QList<QString> list{QStringLiteral("a"), QStringLiteral("b")};
    const QList<QString> empty;
    EXPECT_EQ(safeAt(list, -1), std::nullopt);
    // Here size() is 2, one past the last valid index.
    EXPECT_EQ(safeAt(list, list.size()), std::nullopt);
    EXPECT_EQ(safeAt(empty, 0), std::nullopt);
    EXPECT_EQ(safeAt(list, 0), QStringLiteral("a"));
    EXPECT_EQ(safeAt(list, 1), QStringLiteral("b"));
}
