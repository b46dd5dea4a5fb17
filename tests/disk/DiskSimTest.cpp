#include "AdminScripts.h"
#include "DiskAnalyzer.h"
#include "DiskService.h"
#include "PropertyList.h"
#include "Simulation.h"
#include "TestFiles.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <sys/statvfs.h>

// The disk measurement in the default sample Mac, as its user anna: the roots, the cloud folders,
// the chain below the remembered depth, the files around the one-million-byte floor, the measuring
// probe's hard link, links and unreadable folder, the volume's figures and a missing shared folder.
namespace {

const QString home = QStringLiteral("/Users/anna");
const QString documents = home + QStringLiteral("/Documents");
using TestFiles::allocatedOf;

void asRoot(const QString &script)
{
    QCOMPARE(Simulation::setState(QStringLiteral("admin"), QStringLiteral("password"), QStringLiteral("given")),
             QString());
    QVERIFY2(QCoro::waitFor(AdminScripts::runAsAdmin(script)), qPrintable(script));
}

DiskAnalyzer::Result measure()
{
    return DiskAnalyzer::analyze([](const QString &) {});
}

// "name size" per entry, " lump" after a folder's small files.
QStringList listed(const DiskAnalyzer::Result &result, const QString &path)
{
    QStringList lines;
    for (const DiskEntry &entry : result.children(path))
        lines << entry.name + u' ' + QString::number(entry.size)
                     + (entry.kind == DiskEntry::Kind::SmallFiles ? QStringLiteral(" lump") : QString());
    return lines;
}

QStringList names(const DiskAnalyzer::Result &result, const QString &path)
{
    QStringList found;
    for (const DiskEntry &entry : result.children(path))
        found << entry.name;
    return found;
}

qint64 statvfsTotal()
{
    struct statvfs volume {};
    if (::statvfs(QFile::encodeName(home).constData(), &volume) != 0)
        return -1;
    return qint64(volume.f_blocks) * qint64(volume.f_frsize);
}

} // namespace

class DiskSimTest : public QObject
{
    Q_OBJECT

private slots:
    // The volume's own figures, not the ones the sample states.
    void init()
    {
        QFile::remove(Simulation::statePath(QStringLiteral("volume"), QStringLiteral("total")));
        QFile::remove(Simulation::statePath(QStringLiteral("volume"), QStringLiteral("important-available")));
        QFile::remove(Simulation::statePath(QStringLiteral("volume"), QStringLiteral("unreadable")));
    }

    void rootsAndTheirSizes()
    {
        const DiskAnalyzer::Result result = measure();
        QStringList labels;
        qint64 sum = 0;
        for (const DiskEntry &root : result.roots) {
            labels << root.name + u'@' + root.path;
            sum += root.size;
            QCOMPARE(result.size(root.path), root.size);
        }
        QCOMPARE(labels,
                 (QStringList{"Programme@/Applications", "Benutzerordner@/Users/anna", "Geteilt@/Users/Shared"}));
        QCOMPARE(result.measured, sum);
        // Applications by their names without ".app", the home's folders by their German ones.
        QVERIFY(names(result, QStringLiteral("/Applications")).contains("Skyline"));
        QVERIFY(names(result, home).contains("Filme"));
    }

    // The cloud folders are not entries and add nothing; a plain folder beside them does.
    void cloudFoldersAreLeftOut()
    {
        const DiskAnalyzer::Result result = measure();
        const QStringList library = names(result, home + QStringLiteral("/Library"));
        QVERIFY(!library.isEmpty());
        QVERIFY(!library.contains("CloudStorage"));
        QVERIFY(!library.contains("Mobile Documents"));
        QCOMPARE(result.size(home + QStringLiteral("/Library/CloudStorage")), 0);
        QVERIFY(!result.hasChildren(home + QStringLiteral("/Library/Mobile Documents")));
        QVERIFY(library.contains("Containers"));
    }

    // Projekte lies five levels below the home: an entry with the bytes of the whole chain, but
    // no list; the folders below it are no entries.
    void chainBelowTheRememberedDepth()
    {
        const DiskAnalyzer::Result result = measure();
        const QString chain = documents + QStringLiteral("/Archiv/2019/Quartal 1/Projekte");
        const qint64 bottom = allocatedOf(chain + QStringLiteral("/Alt/Entwürfe/Endfassung/Datensicherung.bak"));
        QVERIFY(bottom >= 5 * TestFiles::MiB);
        QCOMPARE(listed(result, documents + QStringLiteral("/Archiv/2019/Quartal 1")),
                 QStringList{"Projekte " + QString::number(bottom)});
        QCOMPARE(result.size(chain), bottom);
        QVERIFY(!result.hasChildren(chain));
        QCOMPARE(result.size(chain + QStringLiteral("/Alt")), 0);
        QCOMPARE(result.size(documents + QStringLiteral("/Archiv")), bottom);
    }

    // 244 and 245 blocks of 4 KiB: whatever this file system allocates is read back, and the
    // floor divides them by what they really take.
    void filesAroundTheFloor()
    {
        const QString folder = documents + QStringLiteral("/Grenzfall");
        const qint64 below = allocatedOf(folder + QStringLiteral("/knapp darunter.bin"));
        const qint64 above = allocatedOf(folder + QStringLiteral("/knapp darüber.bin"));
        QVERIFY(below > 0 && above > 0);
        QStringList expected;
        if (above >= DiskAnalyzer::smallFileLimit)
            expected << "knapp darüber.bin " + QString::number(above);
        if (below >= DiskAnalyzer::smallFileLimit)
            expected << "knapp darunter.bin " + QString::number(below);
        const qint64 smallBytes =
            (below < DiskAnalyzer::smallFileLimit ? below : 0) + (above < DiskAnalyzer::smallFileLimit ? above : 0);
        const int smallCount = int(below < DiskAnalyzer::smallFileLimit) + int(above < DiskAnalyzer::smallFileLimit);
        if (smallCount > 0)
            expected << QString::number(smallCount) + " kleinere Dateien " + QString::number(smallBytes) + " lump";
        QCOMPARE(listed(measure(), folder), expected);
    }

    // A hard-linked pair counts twice, links add nothing and loop nowhere, the folder anna may
    // not read is left out, hidden files and a bundle's contents count.
    void probeFolder()
    {
        const QString probe = documents + QStringLiteral("/Messprobe");
        const auto at = [&](const char *relative) { return allocatedOf(probe + u'/' + QLatin1String(relative)); };
        const qint64 expected = 2 * at("Notizen.txt") + at(".versteckt") + at(".Ordner/inhalt.dat")
                                + at("Werkzeug.bundle/Contents/Info.plist")
                                + at("Werkzeug.bundle/Contents/MacOS/Werkzeug");
        const DiskAnalyzer::Result result = measure();
        QCOMPARE(result.size(probe), expected);
        const QStringList entries = names(result, probe);
        QVERIFY(!entries.contains("Schleife"));
        QVERIFY(!entries.contains("Zurück"));
        QVERIFY(!entries.contains("Gesperrt")); // nothing counted below it
    }

    // The used space is the capacity less the capacity for important use, without the plain
    // available capacity in its place; an unreadable volume gives zeros and the rest stands.
    void volumeFigures()
    {
        const qint64 total = statvfsTotal();
        QVERIFY(total > 0);
        struct Case {
            const char *state;
            qint64 used; // -1: the volume's own free space decides
        };
        const Case cases[] = {{"123456789", total - 123456789}, {"viel", total}, {"0", total}, {nullptr, -1}};
        for (const Case &c : cases) {
            if (c.state)
                Simulation::setState(QStringLiteral("volume"), QStringLiteral("important-available"),
                                     QString::fromLatin1(c.state));
            else
                QFile::remove(Simulation::statePath(QStringLiteral("volume"), QStringLiteral("important-available")));
            const DiskAnalyzer::Result result = measure();
            QCOMPARE(result.total, total);
            if (c.used >= 0)
                QCOMPARE(result.used, c.used);
            else
                QVERIFY(result.used > 0 && result.used < total);
        }
        Simulation::setState(QStringLiteral("volume"), QStringLiteral("unreadable"), QStringLiteral("1"));
        const DiskAnalyzer::Result unreadable = measure();
        QCOMPARE(unreadable.total, 0);
        QCOMPARE(unreadable.used, 0);
        QCOMPARE(unreadable.roots.size(), 3);
        QVERIFY(unreadable.measured > 0);
    }

    // The service on the whole sample: the film is the biggest item, the container's owner known.
    // Bundles that merely call themselves Mail and Maps (before Apple's Mail in the system's order)
    // name none of Apple's containers.
    void serviceOnTheSample()
    {
        const auto lookalike = [](const QString &name, const QString &identifier) {
            const QString bundle = QStringLiteral("/Applications/") + name + QStringLiteral(".app");
            QVERIFY(QDir().mkpath(bundle + QStringLiteral("/Contents")));
            QVERIFY(PropertyList::writeFile(bundle + QStringLiteral("/Contents/Info.plist"),
                                            QVariantMap{{QStringLiteral("CFBundleIdentifier"), identifier}},
                                            PropertyList::Format::Xml));
        };
        lookalike(QStringLiteral("Post"), QStringLiteral("com.apple.mail"));
        lookalike(QStringLiteral("Karten"), QStringLiteral("com.apple.Maps"));
        const auto removed = qScopeGuard([] {
            for (const char *name : {"/Applications/Post.app", "/Applications/Karten.app"})
                QDir(QLatin1String(name)).removeRecursively();
        });
        DiskService service(nullptr);
        QCoro::waitFor(service.scan());
        QVERIFY(service.hasScanned());
        QCOMPARE(service.progress(), QStringLiteral("Wird sortiert …"));
        QVERIFY(service.biggest());
        QCOMPARE(service.biggest()->path, home + QStringLiteral("/Movies/Holiday 2023.mov"));
        QCOMPARE(service.property("biggestNote").toMap().value("title").toString(),
                 QStringLiteral("Größter Brocken: Holiday 2023.mov – 734 MB"));
        QCOMPARE(DiskService::appName(home + QStringLiteral("/Library/Containers/io.tidbit.Tidbit/Data")),
                 std::optional<QString>(QStringLiteral("Tidbit")));
        QCOMPARE(DiskService::appName(home + QStringLiteral("/Library/Containers/com.apple.mail/Data")),
                 std::optional<QString>(QStringLiteral("Mail")));
        QCOMPARE(DiskService::appName(home + QStringLiteral("/Library/Containers/com.apple.Maps/Data")), std::nullopt);
    }

    // Without /Users/Shared two roots are measured.
    void withoutTheSharedFolder()
    {
        asRoot(QStringLiteral("mv /Users/Shared /Users/Shared.weg"));
        const DiskAnalyzer::Result result = measure();
        asRoot(QStringLiteral("mv /Users/Shared.weg /Users/Shared"));
        QStringList labels;
        for (const DiskEntry &root : result.roots)
            labels << root.name;
        QCOMPARE(labels, (QStringList{"Programme", "Benutzerordner"}));
    }
};

QTEST_GUILESS_MAIN(DiskSimTest)
#include "DiskSimTest.moc"
