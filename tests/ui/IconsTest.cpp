/*
 * Checks the icon table against the installed icon font and its stylesheet, then checks how symbol
 * names are turned into glyphs. The stylesheet is parsed into a map from glyph name to code point,
 * and each table entry is held against both that map and the font. The lookup cases cover the
 * plain and filled forms, the fallback for unknown symbols and the two flags.
 */
#include "Icons.h"
#include "Destination.h"
#include "TestSuite.h"

#include <QFile>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

constexpr const char *styleSheet = "/usr/share/fonts-materialdesignicons-webfont/css/materialdesignicons.css";

} // namespace

class IconsTest : public QObject
{
    Q_OBJECT

private slots:
    // Each glyph of the table is in the installed font, under the name the table gives it.
    void tableMatchesTheInstalledFont()
    {
        // The size is needed to load the font but has no bearing on which characters it supports.
        const QRawFont font(QString::fromLatin1(Icons::fontFile), 24);
        QVERIFY(font.isValid());
        QFile css(QString::fromLatin1(styleSheet));
        QVERIFY(css.open(QIODevice::ReadOnly));
        QHash<QString, char16_t> byName;
        // Captures the glyph name and the hexadecimal code from rules shaped like .mdi-name:before
        // { content: "\F1C0", here "name" and F1C0.
        const QRegularExpression rule(
            QStringLiteral(R"re(\.mdi-([a-z0-9-]+):before\s*\{\s*content:\s*"\\([0-9A-Fa-f]+)")re"));
        for (auto it = rule.globalMatch(QString::fromUtf8(css.readAll())); it.hasNext();) {
            const auto match = it.next();
            byName.insert(match.captured(1), char16_t(match.captured(2).toUInt(nullptr, 16)));
        }
        // Guards the parsing itself: if the stylesheet's layout stopped matching the pattern, the
        // test ends here instead of blaming a table entry.
        QVERIFY(byName.size() > 1000);

        QSet<QString> seen;
        for (const Icons::Entry &entry : Icons::table()) {
            const QString symbol = QString::fromLatin1(entry.symbol);
            QVERIFY2(!seen.contains(symbol), qPrintable(symbol));
            seen.insert(symbol);
            // Symbols are stored without the suffix, because an entry carries its filled glyph
            // itself and a ".fill" name is resolved to that.
            QVERIFY2(!symbol.endsWith(QLatin1String(".fill")), qPrintable(symbol));
            for (const Icons::Glyph &glyph : {entry.regular, entry.filled}) {
                const QString name = QString::fromLatin1(glyph.name);
                // A name missing from the stylesheet yields 0, which differs from any real code
                // point and so fails too.
                QVERIFY2(byName.value(name) == glyph.codepoint, qPrintable(symbol + QLatin1String(" → ") + name));
                QVERIFY2(font.supportsCharacter(QChar(glyph.codepoint)), qPrintable(name));
            }
        }
        QVERIFY(font.supportsCharacter(Icons::fallbackGlyph().at(0)));
    }

    // The sidebar's symbols are all drawn from the table.
    void everyDestinationHasAGlyph()
    {
        for (Destination destination : Destinations::all())
            QVERIFY2(Icons::has(Destinations::icon(destination)), qPrintable(Destinations::icon(destination)));
    }

    void lookUp_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("glyph");
        QTest::addColumn<QString>("filled");
        QTest::newRow("trash") << "trash" << QString(QChar(0xF1C0)) << QString(QChar(0xF1C0));
        QTest::newRow("outline and filled") << "info.circle" << QString(QChar(0xF2FD)) << QString(QChar(0xF2FC));
        QTest::newRow(".fill is the filled form")
            << "exclamationmark.triangle.fill" << QString(QChar(0xF026)) << QString(QChar(0xF026));
        // Unknown symbols give the fallback glyph, with or without ".fill", while the empty symbol
        // further down gives no text at all.
        QTest::newRow("unknown") << "no.such.symbol" << Icons::fallbackGlyph() << Icons::fallbackGlyph();
        // The signature marks of the hidden-programs page.
        QTest::newRow("checkmark.seal.fill")
            << "checkmark.seal.fill" << QString(QChar(0xF565)) << QString(QChar(0xF565));
        QTest::newRow("xmark.octagon.fill") << "xmark.octagon.fill" << QString(QChar(0xF15C)) << QString(QChar(0xF15C));
        // The outlined seal has its own glyph, and its filled form is the same 0xF565 that
        // "checkmark.seal.fill" gives for both lookups.
        QTest::newRow("checkmark.seal is outlined")
            << "checkmark.seal" << QString(QChar(0xF47A)) << QString(QChar(0xF565));
        // The photo tiles' mark and the videos' play button.
        QTest::newRow("trash.circle.fill") << "trash.circle.fill" << QString(QChar(0xF1C0)) << QString(QChar(0xF1C0));
        QTest::newRow("play.circle.fill") << "play.circle.fill" << QString(QChar(0xF40C)) << QString(QChar(0xF40C));
        QTest::newRow("unknown .fill") << "no.such.fill" << Icons::fallbackGlyph() << Icons::fallbackGlyph();
        QTest::newRow("empty") << "" << QString() << QString();
    }

    void lookUp()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, glyph);
        QFETCH(QString, filled);
        QCOMPARE(Icons::glyph(symbol), glyph);
        QCOMPARE(Icons::filledGlyph(symbol), filled);
    }

    void flags()
    {
        QVERIFY(Icons::mirrored(QStringLiteral("hand.point.left")));
        QVERIFY(!Icons::mirrored(QStringLiteral("trash")));
        // The disc flag does not follow from the name's ending: both symbols here end in
        // ".circle.fill", yet only the first has it.
        QVERIFY(Icons::onDisc(QStringLiteral("trash.circle.fill")));
        QVERIFY(!Icons::onDisc(QStringLiteral("xmark.circle.fill")));
    }
};

static const bool registered = TestSuite::add<IconsTest>();
#include "IconsTest.moc"
