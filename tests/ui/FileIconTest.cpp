/*
 * Follows a file's icon from the image URL through the provider to the AppIcon component, and
 * checks how byte counts given as floating-point numbers are formatted. The URL tests turn a path
 * into a source and back, while the provider is asked directly for pictures of present and missing
 * files. The component test deletes and recreates an app folder and watches the icon change places
 * with its fallback.
 */
#include "FileIconProvider.h"
#include "Files.h"
#include "Format.h"
#include "TestFiles.h"
#include "TestSuite.h"

#include "ByteText.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

namespace {

// Puts the imports in front of the snippet and creates its root object. On an error it logs the
// QML messages and returns null, so callers have to check; the engine must outlive the object.
std::unique_ptr<QObject> load(QQmlEngine &engine, const QByteArray &qml)
{
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Clearnook.Ui\n" + qml, QUrl());
    std::unique_ptr<QObject> object(component.create());
    if (!object)
        qWarning("%s", qPrintable(component.errorString()));
    return object;
}

} // namespace

class FileIconTest : public QObject
{
    Q_OBJECT

private slots:
    // Names with blanks, "#" and "?" survive the trip through the image URL.
    void sourceAndId_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "/Applications/Safari.app";
        QTest::newRow("blanks and umlauts") << "/Users/anna/Große Dateien/a b.app";
        // The "%20" is part of the file's name and must come back as these three characters, not
        // as a blank.
        QTest::newRow("url characters") << "/tmp/#1?x%20.app";
    }

    void sourceAndId()
    {
        QFETCH(QString, path);
        const QString source = Files::iconSource(path);
        QVERIFY(source.startsWith(QLatin1String("image://fileicon/")));
        // What the engine hands the provider: the URL's path without the provider's name.
        const QUrl url(source);
        QVERIFY(url.isValid());
        // Without scheme and authority the text begins with the slash that followed the provider's
        // name; mid(1) drops it.
        const QString id = url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
        QCOMPARE(FileIconProvider::pathFromId(id), path);
    }

    void requestedSize_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("file") << true << QSize(48, 48) << QSize(48, 48);
        // An invalid size means that the caller has no wish, and the provider then draws 64 × 64.
        QTest::newRow("no size asked") << true << QSize() << QSize(64, 64);
        QTest::newRow("gone") << false << QSize(32, 32) << QSize(32, 32);
    }

    void requestedSize()
    {
        QFETCH(bool, exists);
        QFETCH(QSize, requested);
        QFETCH(QSize, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("Notes.txt"));
        if (exists)
            QVERIFY(TestFiles::writeFile(path, {}));
        FileIconProvider provider;
        QSize size;
        // The id lacks the path's leading slash, which the provider has to put back to find the
        // file.
        const QImage image = provider.requestImage(path.mid(1), &size, requested);
        QCOMPARE(image.size(), expected);
        QCOMPARE(size, expected);
        // A missing file gives an empty picture, not a load error.
        QCOMPARE(qAlpha(image.pixel(expected.width() / 2, expected.height() / 2)) == 0, !exists);
    }

    // The icon gives way to the fallback once its file is gone, and comes back with it.
    void appIconFollowsTheFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("Tool.app"));
        QVERIFY(QDir().mkpath(path));
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The added function makes Files.refresh() callable from C++ by name.
        auto icon =
            load(engine, "AppIcon { size: 48; fallback: \"terminal\"; function recheck() { Files.refresh() } }");
        QVERIFY(icon);
        icon->setProperty("url", path);
        QVERIFY(icon->property("showsIcon").toBool());
        auto *image = icon->property("image").value<QQuickItem *>();
        QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready, without a warning

        QVERIFY(QDir(path).removeRecursively());
        // Tested again within a few seconds without anyone asking …
        QTRY_VERIFY_WITH_TIMEOUT(!icon->property("showsIcon").toBool(), 3 * Files::recheckInterval);
        QVERIFY(icon->property("fallbackTile").value<QQuickItem *>()->isVisible());
        // … and at once when asked.
        QVERIFY(QDir().mkpath(path));
        // The object lives in this thread, so the call runs at once and its effect can be checked
        // without waiting.
        QMetaObject::invokeMethod(icon.get(), "recheck");
        QVERIFY(icon->property("showsIcon").toBool());
    }

    void byteTextTakesAnyNumber()
    {
        // The fraction is dropped: 1500000.4 reads like 1500000.
        QCOMPARE(Format::byteText(1500000.4), byteText(1500000));
        QCOMPARE(Format::byteText(qQNaN()), byteText(0));
        // 1e30 is far above the largest qint64, about 9.2e18. Converting it directly would be
        // undefined, so the value is held at the nearest limit.
        QCOMPARE(Format::byteText(1e30), byteText(std::numeric_limits<qint64>::max()));
        QCOMPARE(Format::byteText(-1e30), byteText(std::numeric_limits<qint64>::min()));
    }
};

static const bool registered = TestSuite::add<FileIconTest>();
#include "FileIconTest.moc"
