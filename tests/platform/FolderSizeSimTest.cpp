#include "FolderSize.h"

#include <QDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Runs as anna inside the default sample Mac, whose Messprobe folder holds hidden files, a bundle,
// a second name of a file, a link loop, a link to its parent and a folder anna may not read.
class FolderSizeSimTest : public QObject
{
    Q_OBJECT

    static qint64 allocated(const QString &path)
    {
        struct stat info {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_blocks) * 512 : -1;
    }

private slots:
    void measuresTheProbeAsTheUserSeesIt()
    {
        const QString probe = QStringLiteral("/Users/anna/Documents/Messprobe");
        QVERIFY(QFileInfo(probe).isDir());
        QVERIFY2(!QDir(probe + QStringLiteral("/Gesperrt")).isReadable(), "anna must not read Gesperrt");

        qint64 expected = 0;
        for (const char *name : {"Notizen.txt", "Notizen Kopie.txt", ".versteckt", ".Ordner/inhalt.dat",
                                 "Werkzeug.bundle/Contents/Info.plist", "Werkzeug.bundle/Contents/MacOS/Werkzeug"}) {
            const qint64 size = allocated(probe + QLatin1Char('/') + QLatin1String(name));
            QVERIFY2(size > 0, name);
            expected += size;
        }
        QCOMPARE(AppRemoverScan::folderSize(probe), expected);
        // The loop itself is a link and adds its own blocks only when measured directly.
        QCOMPARE(AppRemoverScan::folderSize(probe + QStringLiteral("/Schleife")),
                 allocated(probe + QStringLiteral("/Schleife")));
        QCOMPARE(AppRemoverScan::folderSize(probe + QStringLiteral("/Gesperrt")), 0);
    }
};

QTEST_MAIN(FolderSizeSimTest)
#include "FolderSizeSimTest.moc"
