/*
 * Counts callback runs to check that set() announces only a differing value, while modify()
 * announces even when nothing changed.
 */
#include "Observable.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>

namespace {

struct Row {
    QString name;
    qint64 size = 0;
    // Compares name and size, so {"b", 2} and {"b", 3} differ by size alone.
    bool operator==(const Row &) const = default;
};

} // namespace

TEST(Observable, AnnouncesOnlyRealChanges)
{
    int announced = 0;
    Observable<QString> text{[&] { ++announced; }, QStringLiteral("a")};

    EXPECT_FALSE(text.set(QStringLiteral("a")));
    // Zero here also shows that construction with a start value does not announce.
    EXPECT_EQ(announced, 0);
    EXPECT_TRUE(text.set(QStringLiteral("b")));
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(text.get(), QStringLiteral("b"));
}

TEST(Observable, ListAssignedElementEqualStaysSilent)
{
    int announced = 0;
    Observable<QList<Row>> rows{[&] { ++announced; }, {{"a", 1}, {"b", 2}}};

    // A freshly built list with the same elements is not a change.
    QList<Row> same{{"a", 1}, {"b", 2}};
    EXPECT_FALSE(rows.set(same));
    EXPECT_EQ(announced, 0);

    EXPECT_TRUE(rows.set({{"a", 1}, {"b", 3}}));
    EXPECT_TRUE(rows.set({{"a", 1}}));
    EXPECT_EQ(announced, 2);
}

TEST(Observable, InPlaceChangeAlwaysAnnounces)
{
    int announced = 0;
    Observable<QList<Row>> rows{[&] { ++announced; }};

    rows.modify([](QList<Row> &list) { list.append({"a", 1}); });
    // Leaves the list untouched yet must count: two announcements, but only one row at the end.
    rows.modify([](QList<Row> &) {});
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(rows.get().size(), 1);
}
