/*
 * Checks how a region code is taken from a locale name and where the running system's region comes
 * from. The first two tests feed fixed names to the two parsers, one for macOS identifiers and one
 * for POSIX names. The last test drives Locale::region() through a temporary home folder and the
 * LANG variable, so its steps depend on their order: each expectation relies on the preferences
 * file and the LANG value left by the lines before it.
 */
#include "Locale.h"
#include "PropertyList.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Wraps the text in an optional, so a failed comparison shows a missing region as different from
// an empty one.
std::optional<QString> some(const char *text) { return QString::fromLatin1(text); }

} // namespace

TEST(Locale, RegionOfAMacLocaleIdentifier)
{
    EXPECT_EQ(some("DE"), Locale::regionOfLocaleIdentifier(QStringLiteral("de_DE")));
    EXPECT_EQ(some("CH"), Locale::regionOfLocaleIdentifier(QStringLiteral("de_CH")));
    // The script part may be joined by a hyphen or an underscore; in zh_Hans_CN the region is
    // therefore the third part, not the second.
    EXPECT_EQ(some("CN"), Locale::regionOfLocaleIdentifier(QStringLiteral("zh-Hans_CN")));
    EXPECT_EQ(some("CN"), Locale::regionOfLocaleIdentifier(QStringLiteral("zh_Hans_CN")));
    // A region may also be three digits instead of two letters.
    EXPECT_EQ(some("419"), Locale::regionOfLocaleIdentifier(QStringLiteral("es_419")));
    EXPECT_EQ(some("US"), Locale::regionOfLocaleIdentifier(QStringLiteral("en_US@currency=EUR")));
    // A region override in the rg keyword wins.
    EXPECT_EQ(some("DE"), Locale::regionOfLocaleIdentifier(QStringLiteral("en_US@rg=dezzzz")));
    // The rg keyword is found behind another keyword too, and its first two letters give the
    // region: gbzzzz becomes GB.
    EXPECT_EQ(some("GB"), Locale::regionOfLocaleIdentifier(QStringLiteral("en_US@calendar=gregorian;rg=gbzzzz")));
    // A malformed rg value is ignored, and the territory in front of the @ counts again.
    EXPECT_EQ(some("US"), Locale::regionOfLocaleIdentifier(QStringLiteral("en_US@rg=nonsense")));
    // No territory.
    EXPECT_EQ(std::nullopt, Locale::regionOfLocaleIdentifier(QStringLiteral("de")));
    EXPECT_EQ(std::nullopt, Locale::regionOfLocaleIdentifier(QStringLiteral("zh-Hans")));
    EXPECT_EQ(std::nullopt, Locale::regionOfLocaleIdentifier(QString()));
    // A territory without a language in front of it does not count.
    EXPECT_EQ(std::nullopt, Locale::regionOfLocaleIdentifier(QStringLiteral("_DE")));
    EXPECT_EQ(std::nullopt, Locale::regionOfLocaleIdentifier(QStringLiteral("de_Deutschland")));
}

TEST(Locale, RegionOfAPosixLocale)
{
    EXPECT_EQ(some("DE"), Locale::regionOfPosixLocale(QStringLiteral("de_DE.UTF-8")));
    EXPECT_EQ(some("AT"), Locale::regionOfPosixLocale(QStringLiteral("de_AT")));
    EXPECT_EQ(some("RS"), Locale::regionOfPosixLocale(QStringLiteral("sr_RS@latin")));
    // Both the character set after the dot and the modifier after the @ are cut off.
    EXPECT_EQ(some("BE"), Locale::regionOfPosixLocale(QStringLiteral("fr_BE.ISO-8859-1@euro")));
    EXPECT_EQ(std::nullopt, Locale::regionOfPosixLocale(QStringLiteral("C.UTF-8")));
    EXPECT_EQ(std::nullopt, Locale::regionOfPosixLocale(QStringLiteral("C")));
    EXPECT_EQ(std::nullopt, Locale::regionOfPosixLocale(QStringLiteral("POSIX")));
    EXPECT_EQ(std::nullopt, Locale::regionOfPosixLocale(QString()));
}

TEST(Locale, RegionReadsTheGlobalPreferencesThenLang)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Library/Preferences")));
    const QString file = home.filePath(QStringLiteral("Library/Preferences/.GlobalPreferences.plist"));
    // The old values are kept because the environment belongs to the whole process and later tests
    // would see the changes.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldLang = qgetenv("LANG");
    qputenv("HOME", home.path().toUtf8());

    qputenv("LANG", "fr_FR.UTF-8");
    EXPECT_EQ(some("FR"), Locale::region()); // no preferences file
    ASSERT_TRUE(PropertyList::writeFile(file, QVariantMap{{QStringLiteral("AppleLocale"), QStringLiteral("de_DE")}},
                                        PropertyList::Format::Binary));
    EXPECT_EQ(some("DE"), Locale::region());
    ASSERT_TRUE(PropertyList::writeFile(file, QVariantMap{{QStringLiteral("AppleLocale"), QStringLiteral("de")}},
                                        PropertyList::Format::Xml));
    EXPECT_EQ(some("FR"), Locale::region()); // no territory there: LANG's
    ASSERT_TRUE(PropertyList::writeFile(file, QVariantMap{{QStringLiteral("AppleLocale"), qint64(7)}},
                                        PropertyList::Format::Xml));
    EXPECT_EQ(some("FR"), Locale::region()); // not a string
    qputenv("LANG", "C.UTF-8");
    EXPECT_EQ(std::nullopt, Locale::region());
    qunsetenv("LANG");
    EXPECT_EQ(std::nullopt, Locale::region());

    qputenv("HOME", oldHome);
    // A null value means LANG was not set before; putting back an empty string instead would leave
    // it set.
    if (oldLang.isNull())
        qunsetenv("LANG");
    else
        qputenv("LANG", oldLang);
}
