/*
 * Checks which leftovers the uninstaller offers for an application, and the administrator script
 * that removes them. A search test writes files into a home, a system Library and a receipts
 * folder below one temporary root, calls AppRemoverScan::leftovers, and compares the paths
 * relative to that root. Places carries the folders, the other applications and a function that
 * answers for a bundle's signature, so a test decides who signed what. Later tests cover the list
 * of applications, the script's lines, the check for Full Disk Access and the names read from the
 * system's folders.
 */
#include "AppRemoverScan.h"
#include "AppRemover.h"
#include "PropertyList.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>
#include <iterator>

// The uninstaller's scans over fixture Libraries in a temporary folder, and the administrator
// script it writes.
namespace {

using TestFiles::writeFile;

// Members are initialised in the order they are declared, and each path is built on an earlier
// one: dir before root, root before home, home before user. The folder and everything written into
// it go when the fixture does.
struct Fixture {
    QTemporaryDir dir;
    QString root = dir.path();
    QString home = root + "/home";
    QString user = home + "/Library";
    QString system = root + "/Library";
    QString receipts = root + "/receipts";

    // A developer's valid signature, of no team: the identifier reaches what it names.
    static AppRemoverScan::AppSignature developer()
    {
        AppRemoverScan::AppSignature signature;
        signature.trusted = true;
        return signature;
    }

    // Gives one signature for every path asked about. A test that has to tell two bundles apart
    // replaces p.signature, and one that needs other applications or the system's names fills in
    // those members itself.
    AppRemoverScan::Places places(const AppRemoverScan::AppSignature &signature = developer()) const
    {
        AppRemoverScan::Places p;
        p.home = home;
        p.systemLibrary = system;
        p.receipts = receipts;
        p.ownID = QStringLiteral("de.clearnook.Clearnook");
        // Captures a copy, because the reference may be to the default argument, which is gone by
        // the time the search calls this.
        p.signature = [signature](const QString &) { return signature; };
        return p;
    }

    // Cuts off the root and its slash and sorts the rest. The search orders by size, which would
    // make a comparison depend on how large the files happen to be.
    QStringList found(const RemovableApp &app, const AppRemoverScan::AppSignature &signature) const
    {
        QStringList paths;
        for (const Leftover &item : AppRemoverScan::leftovers(app, places(signature)))
            paths.append(item.url.mid(root.size() + 1));
        paths.sort();
        return paths;
    }
    // Starts from the developer's signature, which is valid but has no team; the flag can only add
    // Apple's mark to it.
    QStringList found(const RemovableApp &app, bool apple = false) const
    {
        AppRemoverScan::AppSignature signature = developer();
        signature.apple = apple;
        return found(app, signature);
    }
};

// No bundle is written at the default url. Tests that depend on a bundle's Info.plist create one
// and pass its path.
RemovableApp app(const QString &id, const QString &name, const QString &url = "/Applications/X.app")
{
    RemovableApp a;
    a.url = url;
    a.bundleID = id;
    a.name = name;
    return a;
}

// Writes one item for each rule and a near miss beside it. "SkylinePro" lengthens the identifier
// without a dot, "Skyline Backup" lengthens the name, and skyline.plist has the right name in a
// folder that is searched by identifier only. In WebKit the identifier has to match whole, so
// "Skyline.x" stays there, while in Caches the longer "Skyline.ShipIt" is found.
TEST(LeftoverSearch, FindsEachFolderByItsRule)
{
    Fixture f;
    for (const char *path : {
             // name or exact match
             "home/Library/Application Support/Skyline/a",
             "home/Library/Application Support/com.skylinesoft.Skyline/a",
             "home/Library/Logs/skyline/a.log",
             "Library/Application Support/Skyline/license.dat",
             // prefix match
             "home/Library/Caches/com.skylinesoft.Skyline.ShipIt/a",
             "home/Library/Preferences/com.skylinesoft.Skyline.plist",
             "home/Library/LaunchAgents/com.skylinesoft.Skyline-agent.plist",
             "home/Library/Saved Application State/com.skylinesoft.Skyline.savedState/w",
             "home/Library/Cookies/com.skylinesoft.Skyline.binarycookies",
             "home/Library/WebKit/com.skylinesoft.Skyline/a",
             "Library/LaunchDaemons/com.skylinesoft.Skyline.helper.plist",
             "Library/PrivilegedHelperTools/com.skylinesoft.Skyline.helper",
             // look-alikes that stay
             "home/Library/Preferences/com.skylinesoft.SkylinePro.plist",
             "home/Library/Application Support/Skyline Backup/a",
             "home/Library/Preferences/skyline.plist",
             "home/Library/WebKit/com.skylinesoft.Skyline.x/a",
             "Library/LaunchDaemons/Skyline.plist",
             "home/Library/Preferences/de.clearnook.Clearnook.plist",
             // containers and receipts
             "home/Library/Containers/com.skylinesoft.Skyline/Data/a",
             "home/Library/Group Containers/ABCDE12345.com.skylinesoft.Skyline/a",
             "home/Library/Group Containers/group.com.skylinesoft.Skyline/a",
             "home/Library/Group Containers/group.com.skylinesoft.Skyline.shared/a",
             "receipts/com.skylinesoft.Skyline.pkg.plist",
             "receipts/com.skylinesoft.Skyline.pkg.bom",
             "receipts/com.skylinesoft.SkylinePro.pkg.plist",
         })
        ASSERT_TRUE(writeFile(f.root + "/" + path));

    // The items are the entries directly inside the searched folders: writing Skyline/a gives
    // Skyline. Of the two receipt files only the .plist is listed. The order is that of the sorted
    // result, in which "Library" comes before "home" because capitals sort first.
    const QStringList expected = {
        "Library/Application Support/Skyline",
        "Library/LaunchDaemons/com.skylinesoft.Skyline.helper.plist",
        "Library/PrivilegedHelperTools/com.skylinesoft.Skyline.helper",
        "home/Library/Application Support/Skyline",
        "home/Library/Application Support/com.skylinesoft.Skyline",
        "home/Library/Caches/com.skylinesoft.Skyline.ShipIt",
        "home/Library/Containers/com.skylinesoft.Skyline",
        "home/Library/Cookies/com.skylinesoft.Skyline.binarycookies",
        "home/Library/Group Containers/ABCDE12345.com.skylinesoft.Skyline",
        "home/Library/Group Containers/group.com.skylinesoft.Skyline",
        "home/Library/LaunchAgents/com.skylinesoft.Skyline-agent.plist",
        "home/Library/Logs/skyline",
        "home/Library/Preferences/com.skylinesoft.Skyline.plist",
        "home/Library/Saved Application State/com.skylinesoft.Skyline.savedState",
        "home/Library/WebKit/com.skylinesoft.Skyline",
        "receipts/com.skylinesoft.Skyline.pkg.plist",
    };
    // The group containers by the signature's own team and its entitlements.
    AppRemoverScan::AppSignature skyline = Fixture::developer();
    // The team makes the container of team prefix plus identifier its own, and the entitlement
    // adds one group by its full name. The group that ends in ".shared" is written too, but
    // neither covers it.
    skyline.team = "ABCDE12345";
    skyline.groups = {"group.com.skylinesoft.Skyline"};
    EXPECT_EQ(f.found(app("com.skylinesoft.Skyline", "Skyline"), skyline), expected);

    // Kinds, places and rights of a few.
    const QList<Leftover> items =
        AppRemoverScan::leftovers(app("com.skylinesoft.Skyline", "Skyline"), f.places(skyline));
    // Goes through what the search returned in its own order, which found() would have lost by
    // sorting.
    for (const Leftover &item : items) {
        if (item.url.endsWith("Skyline-agent.plist")) {
            // "-agent" follows the identifier without a dot and still counts in LaunchAgents. The
            // item lies in the user's own Library, so no administrator rights are needed.
            EXPECT_EQ(item.kind.kind, Leftover::KindCase::UserAgent);
            EXPECT_FALSE(item.needsAdmin);
        } else if (item.url.endsWith("helper.plist")) {
            EXPECT_EQ(item.kind.kind, Leftover::KindCase::SystemDaemon);
            EXPECT_EQ(item.place, "Systemdienst");
            EXPECT_TRUE(item.needsAdmin);
        } else if (item.url.endsWith(".pkg.plist")) {
            // The receipt carries the package identifier, the file name without ".plist", since
            // the script later hands that to pkgutil and not a path.
            EXPECT_EQ(item.kind, Leftover::Kind::receipt("com.skylinesoft.Skyline.pkg"));
            EXPECT_FALSE(item.size);
            EXPECT_TRUE(item.needsAdmin);
        } else if (item.url.contains("Containers/")) {
            // Paths in Containers and in Group Containers both contain this text, so one branch
            // checks the two.
            EXPECT_TRUE(item.isContainer);
        }
    }
    // Largest first, the unmeasured (receipts) last.
    EXPECT_TRUE(items.last().isReceipt());
}

// "Helper" is too general and "Zip", with three letters, too short to search by name, so neither
// finds its folder. "ZOOM" may be searched and matches whatever the case, but only in folders that
// are searched by name: Preferences/zoom stays.
TEST(LeftoverSearch, GenericAndShortNamesMatchByIdentifierOnly)
{
    Fixture f;
    for (const char *path : {"home/Library/Application Support/Helper/a", "home/Library/Application Support/Zoom/a",
                             "home/Library/Caches/zoom/a", "home/Library/Preferences/zoom", "home/Library/Logs/Zip/a"})
        ASSERT_TRUE(writeFile(f.root + "/" + path));
    EXPECT_EQ(f.found(app("com.example.helper", "Helper")), QStringList());
    EXPECT_EQ(f.found(app("com.example.zip", "Zip")), QStringList());
    EXPECT_EQ(f.found(app("us.zoom.xos", "ZOOM")),
              QStringList({"home/Library/Application Support/Zoom", "home/Library/Caches/zoom"}));
}

// Hostile identifiers and names: nothing beyond items named exactly after them.
TEST(LeftoverSearch, HostileIdentifiersReachNoFolder)
{
    Fixture f;
    // Each path lies where a malformed identifier or name would lead if it were used as a path or
    // a prefix unchecked: "com." begins every com.apple item, "...." is a folder's name, and "-rf"
    // has a .plist of its own.
    for (const char *path : {"home/Library/Containers/x/a", "home/Library/Containers/com.apple.Notes/Data/a",
                             "home/Library/Preferences/com.apple.Notes.plist", "home/Library/Preferences/com.plist",
                             "home/Library/Caches/com.apple.Safari/a", "home/Library/Group Containers/x.com.apple/a",
                             "home/Library/Application Support/..../a", "receipts/com.apple.pkg.Core.plist",
                             "Library/LaunchDaemons/com.apple.x.plist", "home/Library/Preferences/-rf.plist"})
        ASSERT_TRUE(writeFile(f.root + "/" + path));
    // Longer than the 255 characters that the Identifiers test still accepts.
    const QString longID(300, u'a');
    // Each of the 13 identifiers is tried with each of the 5 names, 65 pairs in all, because a bad
    // identifier must not become usable beside an odd name, nor the other way round.
    for (const QString &id :
         {QString(), QString("."), QString(".."), QString("com."), QString("a/b"), QString("../.."), QString("a\nb"),
          QString("a\rb"), longID, QString("-rf"), QString("com..x"), QString("com.apple"), QString("COM.APPLE")}) {
        for (const QString &name : {QString(), QString("."), QString(".."), QString("...."), QString(".app")}) {
            const QStringList found = f.found(app(id, name));
            EXPECT_TRUE(found.isEmpty()) << id.left(20).toStdString() << " / " << name.toStdString() << ": "
                                         << found.join(", ").toStdString();
        }
    }
    // Without a dot an identifier is no reverse-DNS name: "com" finds no com.plist, nor com.apple.….
    EXPECT_EQ(f.found(app("com", "")), QStringList());
    // Under three components only the exact forms: "com.x" finds com.x.plist, not com.x.y.plist.
    for (const char *path : {"home/Library/Preferences/com.x.plist", "home/Library/Preferences/com.x.y.plist"})
        ASSERT_TRUE(writeFile(f.root + "/" + path));
    // The name is left empty here and in the checks around it, so whatever is found was found by
    // the identifier.
    EXPECT_EQ(f.found(app("com.x", "")), QStringList({"home/Library/Preferences/com.x.plist"}));
    // A com.apple. identifier reaches Apple's items only with Apple's signature.
    EXPECT_EQ(f.found(app("com.apple.Notes", "")), QStringList());
    ASSERT_TRUE(writeFile(f.user + "/Caches/com.apple.Notes.helper/a"));
    // With Apple's signature the identifier follows the ordinary rules, so the longer
    // com.apple.Notes.helper is found by its prefix. Safari's cache shares only the namespace and
    // stays.
    EXPECT_EQ(f.found(app("com.apple.Notes", ""), true),
              QStringList({"home/Library/Caches/com.apple.Notes.helper", "home/Library/Containers/com.apple.Notes",
                           "home/Library/Preferences/com.apple.Notes.plist"}));
    // Nothing named like our own identifier, whatever the application.
    ASSERT_TRUE(writeFile(f.user + "/Caches/de.clearnook.Clearnook/a"));
    ASSERT_TRUE(writeFile(f.user + "/Containers/de.clearnook.Clearnook/Data/a"));
    // The application asks with the very identifier that Places gives as ownID, and both its cache
    // and its container are there to be found; still neither is offered.
    EXPECT_EQ(f.found(app("de.clearnook.Clearnook", "")), QStringList());
}

// An identifier of three or more parts may be used as a prefix, one of two parts only in its exact
// forms, and a single word only for its container. A malformed one, or one in Apple's namespace
// without Apple's signature, finds nothing.
TEST(LeftoverSearch, Identifiers)
{
    using AppRemoverScan::IdentifierUse;
    // Each row gives an identifier, whether Apple signed the bundle, and the use allowed. Apple's
    // signature does not raise a single word: loginwindow stays at its container. The namespace
    // ends at a dot, so com.applesoft.x is an ordinary identifier. A length of 255 is accepted and
    // 256 is not.
    const struct {
        QString id;
        bool apple;
        IdentifierUse use;
    } cases[] = {
        {"com.example.editor", false, IdentifierUse::Prefix},
        {"com.example", false, IdentifierUse::Exact},
        {"editor", false, IdentifierUse::Container},
        {"SystemConfiguration", false, IdentifierUse::Container},
        {"loginwindow", true, IdentifierUse::Container},
        {"com.apple.Notes", false, IdentifierUse::None},
        {"COM.APPLE.NOTES", false, IdentifierUse::None},
        {"com.apple.Notes", true, IdentifierUse::Prefix},
        {"com.applesoft.x", false, IdentifierUse::Prefix},
        {"io.tidbit.Tidbit_2-b", false, IdentifierUse::Prefix},
        {"", false, IdentifierUse::None},
        {"com..x", false, IdentifierUse::None},
        {".com.x.y", false, IdentifierUse::None},
        {"com.x.y.", false, IdentifierUse::None},
        {"-com.x.y", false, IdentifierUse::None},
        {"com.x y.z", false, IdentifierUse::None},
        {"com.x/y.z", false, IdentifierUse::None},
        {"com.exämple.x", false, IdentifierUse::None},
        {QString(255, u'a'), false, IdentifierUse::Container},
        {QString(256, u'a'), false, IdentifierUse::None},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppRemoverScan::identifierUse(c.id, c.apple), c.use) << c.id.toStdString();
}

// Declared here because tests use it before its definition. It returns void, as the ASSERT macros
// inside it require, so a failed write marks the test as failed but does not stop the caller.
void bundle(const QString &path, const QVariantMap &info);

// Identities an application cannot prove: an id in Apple's namespace without Apple's signature,
// a name that Apple's data or another application on the Mac answers to. None of their data is
// offered; what the name alone finds is offered unticked.
TEST(LeftoverSearch, ImpostorsAreOfferedNothingOfOthers)
{
    Fixture f;
    // Holds a folder for nearly every name tried below, so an empty result means that the match
    // was refused and not that there was nothing to match. The files with Apple's identifiers are
    // there for the first loop.
    for (const char *path :
         {"home/Library/Containers/com.apple.Notes/Data/a", "home/Library/Group Containers/group.com.apple.notes/a",
          "home/Library/Preferences/com.apple.Notes.plist", "home/Library/Application Support/Notes/a",
          "home/Library/Caches/com.apple.notes/a", "home/Library/Application Support/AddressBook/a",
          "home/Library/Application Support/Mail/a", "home/Library/Caches/Mail/a", "home/Library/Logs/Safari/a",
          "home/Library/Application Support/Skyline/a", "home/Library/Application Support/Tidbit/a",
          "home/Library/Application Support/Zoom/a", "home/Library/Application Support/us.zoom.xos/a"})
        ASSERT_TRUE(writeFile(f.root + "/" + path));
    // Apple's signature is asked of the bundle; a developer's signature is no Apple signature.
    for (const char *id : {"com.apple.notes", "COM.APPLE.NOTES", "com.apple.Notes"}) {
        // "Notes" is also the name of a folder written above, while "Notizen" is not, so the
        // second name tries the identifier on its own.
        for (const char *name : {"Notes", "Notizen"})
            EXPECT_EQ(f.found(app(id, name, f.home + "/Applications/Notizen.app")), QStringList()) << id << name;
    }
    for (const char *name : {"AddressBook", "Mail", "MAIL", "Safari", "Photos Library.photoslibrary"})
        EXPECT_EQ(f.found(app("com.example.copycat", name)), QStringList()) << name;

    // Another application on the Mac answers to its name and identifier.
    AppRemoverScan::Places places = f.places();
    // The installed applications are recognised by the identifier in their Info.plist, so each
    // needs a bundle on disk and not just a path in the list.
    bundle(f.root + "/Applications/Skyline.app", {{"CFBundleIdentifier", "com.skylinesoft.Skyline"}});
    bundle(f.root + "/Applications/Tidbit.app", {{"CFBundleIdentifier", "io.tidbit.Tidbit"}});
    // The list also holds Sky.app, the application being removed. No bundle is written for it; its
    // name and identifier come from the call.
    places.applications = {f.root + "/Applications/Skyline.app", f.root + "/Applications/Tidbit.app",
                           f.home + "/Applications/Sky.app"};
    EXPECT_TRUE(
        AppRemoverScan::leftovers(app("com.fake.sky", "Skyline", f.home + "/Applications/Sky.app"), places).isEmpty());
    // An unsigned copy elsewhere is no proven copy: the other keeps what its name finds.
    EXPECT_TRUE(
        AppRemoverScan::leftovers(app("io.tidbit.Tidbit", "Tidbit", f.home + "/Applications/Tidbit.app"), places)
            .isEmpty());

    // Found by the name alone: offered, flagged; found by the identifier: not flagged.
    const QList<Leftover> zoom = AppRemoverScan::leftovers(app("us.zoom.xos", "Zoom"), places);
    // One item is found by the name and one by the identifier us.zoom.xos. The size is asserted
    // first so that the loop cannot pass on an empty list.
    ASSERT_EQ(zoom.size(), 2);
    for (const Leftover &item : zoom)
        EXPECT_EQ(item.byNameOnly, item.url.endsWith("/Zoom")) << item.url.toStdString();
}

// Another application whose identifier lengthens ours (a beta, a canary) keeps its data: the
// prefix rule finds it, but it is not ours.
TEST(LeftoverSearch, AnotherAppsLongerIdentifierKeepsItsData)
{
    Fixture f;
    // Three of the items lengthen the identifier with ".canary" and one with ".helper". The prefix
    // rule alone cannot tell the two kinds apart.
    for (const char *path :
         {"home/Library/Preferences/com.google.Chrome.plist", "home/Library/Preferences/com.google.Chrome.canary.plist",
          "home/Library/Caches/com.google.Chrome/a", "home/Library/Caches/com.google.Chrome.canary/a",
          "home/Library/Saved Application State/com.google.Chrome.canary.savedState/a",
          "home/Library/Preferences/com.google.Chrome.helper.plist"})
        ASSERT_TRUE(writeFile(f.root + "/" + path));
    AppRemoverScan::Places places = f.places();
    // This Info.plist is what claims the ".canary" items. No listed application claims ".helper",
    // so that file is still offered with the two that match exactly.
    bundle(f.root + "/Applications/Google Chrome Canary.app", {{"CFBundleIdentifier", "com.google.Chrome.canary"}});
    places.applications = {f.root + "/Applications/Google Chrome Canary.app"};
    QStringList found;
    for (const Leftover &item : AppRemoverScan::leftovers(
             app("com.google.Chrome", "Google Chrome", f.root + "/Applications/Chrome.app"), places))
        found << item.url.mid(f.home.size() + 1);
    found.sort();
    EXPECT_EQ(found,
              QStringList({"Library/Caches/com.google.Chrome", "Library/Preferences/com.google.Chrome.helper.plist",
                           "Library/Preferences/com.google.Chrome.plist"}));
}

// trusted is set only for Apple or for a signature with a team, so signedBy(false) describes a
// bundle that proves no maker. Fixture::developer() differs from it: that one is valid without a
// team.
AppRemoverScan::AppSignature signedBy(bool apple, const QString &team = {}, const QStringList &groups = {})
{
    AppRemoverScan::AppSignature signature;
    signature.apple = apple;
    signature.trusted = apple || !team.isEmpty();
    // An empty team is left unset and not stored as an empty text.
    if (!team.isEmpty())
        signature.team = team;
    signature.groups = groups;
    return signature;
}

// Another bundle with the same identifier leaves its data to the one removed only when one maker
// signed both: an identifier alone proves nothing, and two unsigned copies nothing of each other.
TEST(LeftoverSearch, AnotherCopySharesOnlyUnderOneSignature)
{
    const AppRemoverScan::AppSignature none;
    const AppRemoverScan::AppSignature whatsapp = signedBy(false, "57T9237FN3");
    // removed is the signature of the copy being uninstalled and other that of the bundle which
    // stays. Only the last row has the same team on both sides, and only there is the data
    // offered.
    const struct {
        const char *what;
        AppRemoverScan::AppSignature removed;
        AppRemoverScan::AppSignature other;
        bool shares;
    } cases[] = {
        {"an unsigned copy beside the signed application", none, whatsapp, false},
        {"the signed application beside an unsigned copy", whatsapp, none, false},
        {"two unsigned copies", none, none, false},
        {"copies of two teams", signedBy(false, "ZZZZZ99999"), whatsapp, false},
        {"Apple's beside a developer's", signedBy(true), whatsapp, false},
        {"two copies of one team", whatsapp, whatsapp, true},
    };
    // Serves both as the files to write and as the expected result. It is compared with a sorted
    // list as it stands, so it has to be kept in sorted order.
    const QStringList data = {
        "home/Library/Application Support/WhatsApp",
        "home/Library/Caches/net.whatsapp.WhatsApp",
        "home/Library/Containers/net.whatsapp.WhatsApp",
        "home/Library/Group Containers/57T9237FN3.net.whatsapp.WhatsApp",
        "home/Library/Preferences/net.whatsapp.WhatsApp.plist",
    };
    for (const auto &c : cases) {
        // A fixture for each case, so that no case sees another's files.
        Fixture f;
        // A path ending in .plist is written as a file; the others are folders and get a file "a"
        // inside.
        for (const QString &path : data)
            ASSERT_TRUE(writeFile(f.root + "/" + path + (path.endsWith(".plist") ? "" : "/a")));
        const QString real = f.root + "/Applications/WhatsApp.app";
        const QString copy = f.home + "/Applications/WhatsApp.app";
        // Only the bundle that stays is written to disk. The copy has its path, and its name and
        // identifier come from the call.
        bundle(real, {{"CFBundleIdentifier", "net.whatsapp.WhatsApp"}, {"CFBundleName", "WhatsApp"}});
        AppRemoverScan::Places places = f.places();
        places.applications = {real, copy};
        // Answers by path, so the two bundles can differ in their maker although the identifier is
        // the same. The captured references hold because the function is used only within this
        // turn of the loop.
        places.signature = [&c, &copy](const QString &path) { return path == copy ? c.removed : c.other; };
        QStringList found;
        for (const Leftover &item : AppRemoverScan::leftovers(app("net.whatsapp.WhatsApp", "WhatsApp", copy), places))
            found.append(item.url.mid(f.root.size() + 1));
        found.sort();
        // Without a shared maker the result is empty: even the container and the preferences named
        // exactly after the identifier stay with the other bundle.
        EXPECT_EQ(found, c.shares ? data : QStringList()) << c.what << ": " << found.join(", ").toStdString();
    }
}

// A group container is an application's only when its signature's entitlements name it, or it is
// the identifier behind the signature's own team prefix; Apple's only ever go to Apple's bundles.
TEST(LeftoverSearch, GroupContainersGoOnlyToWhomTheSignatureNames)
{
    const AppRemoverScan::AppSignature none;
    // The identifier behind the team prefix matches whatever its case, while the team itself has
    // to match exactly: COM.EXAMPLE.EDITOR passes and abcde12345 does not. An entitlement naming a
    // group with another team's prefix is refused. For Apple's groups the entitlement alone is not
    // enough, nor is Apple's signature without the entitlement.
    const struct {
        const char *container;
        const char *id;
        AppRemoverScan::AppSignature signature;
        bool offered;
    } cases[] = {
        // Apple's, in every form, to anyone but Apple
        {"243LU875E5.groups.com.apple.podcasts", "groups.com.apple.podcasts", none, false},
        {"243LU875E5.groups.com.apple.podcasts", "GROUPS.COM.APPLE.PODCASTS", none, false},
        {"243LU875E5.groups.com.apple.podcasts", "com.example.podcasts",
         signedBy(false, "243LU875E5", {"243LU875E5.groups.com.apple.podcasts"}), false},
        {"group.com.apple.notes", "group.com.apple.notes", none, false},
        {"group.com.apple.notes", "com.example.notes", signedBy(false, "ABCDE12345", {"group.com.apple.notes"}), false},
        {"ABCDE12345.com.apple.notes", "com.apple.notes", signedBy(false, "ABCDE12345"), false},
        {"group.is.workflow.my.app", "com.example.shortcuts",
         signedBy(false, "ABCDE12345", {"group.is.workflow.my.app"}), false},
        // Apple's to Apple, when its entitlements name them
        {"243LU875E5.groups.com.apple.podcasts", "com.apple.podcasts",
         signedBy(true, {}, {"243LU875E5.groups.com.apple.podcasts"}), true},
        {"group.com.apple.notes", "com.apple.Notes", signedBy(true, {}, {"group.com.apple.notes"}), true},
        {"group.com.apple.notes", "com.apple.Notes", signedBy(true), false},
        // Another maker's: never by an ending
        {"ABCDE12345.com.example.editor", "com.example.editor", none, false},
        {"ABCDE12345.com.example.editor", "com.example.editor", signedBy(false, "ZZZZZ99999"), false},
        {"ABCDE12345.com.example.editor", "com.example.editor", signedBy(false, "ABCDE12345"), true},
        {"ABCDE12345.com.example.editor", "COM.EXAMPLE.EDITOR", signedBy(false, "ABCDE12345"), true},
        {"abcde12345.com.example.editor", "com.example.editor", signedBy(false, "ABCDE12345"), false},
        {"ABCDE12345.com.example.editor.shared", "com.example.editor", signedBy(false, "ABCDE12345"), false},
        {"ABCDE12345.com.example.editor.shared", "com.example.editor",
         signedBy(false, "ABCDE12345", {"ABCDE12345.com.example.editor.shared"}), true},
        {"ZZZZZ99999.com.other.shared", "com.example.editor",
         signedBy(false, "ABCDE12345", {"ZZZZZ99999.com.other.shared"}), false},
        {"group.com.example.editor", "com.example.editor", none, false},
        {"group.com.example.editor", "com.example.editor", signedBy(false, "ABCDE12345"), false},
        {"group.com.example.editor", "com.example.editor", signedBy(false, "ABCDE12345", {"group.com.example.editor"}),
         true},
        {"group.com.example.shared", "com.example.editor", signedBy(false, "ABCDE12345", {"group.com.example.shared"}),
         true},
        // An identifier without a dot reaches its entitled groups, not those it merely ends.
        {"group.editor.shared", "editor", signedBy(false, "ABCDE12345", {"group.editor.shared"}), true},
        {"ABCDE12345.editor", "editor", signedBy(false, "ABCDE12345"), false},
    };
    for (const auto &c : cases) {
        Fixture f;
        const QString container = f.user + "/Group Containers/" + c.container;
        ASSERT_TRUE(writeFile(container + "/Library/data"));
        // The name is empty, so only the identifier and the signature can lead to the container.
        const QStringList found = f.found(app(c.id, ""), c.signature);
        // Asks only about this one container; anything else the search might return does not
        // decide the case.
        EXPECT_EQ(found.contains("home/Library/Group Containers/" + QString(c.container)), c.offered)
            << c.container << " for " << c.id << ": " << found.join(", ").toStdString();
    }
}

// Apple's namespace in its every form; its look-alikes are not in it.
TEST(LeftoverSearch, ApplesNamespace)
{
    // Before com.apple there may stand "group.", "groups." or a team prefix of ten letters and
    // digits with a dot, also combined, and case does not count. The two is.workflow identifiers
    // belong to it without containing com.apple at all.
    for (const char *id :
         {"com.apple.Notes", "COM.APPLE.NOTES", "com.apple", "Com.Apple", "group.com.apple.notes",
          "groups.com.apple.podcasts", "GROUPS.COM.APPLE.PODCASTS", "243LU875E5.groups.com.apple.podcasts",
          "243lu875e5.com.apple.notes", "is.workflow.my.app", "group.is.workflow.shortcuts"})
        EXPECT_TRUE(AppRemoverScan::isInAppleNamespace(id)) << id;
    // 243LU875E has nine characters and not ten, the hyphen is no dot, and "grouped" is not
    // "group". In com.example.com.apple.x the words stand behind another maker's prefix and do not
    // count.
    for (const char *id : {"com.applesoft.x", "group.com.applesoft", "com.example.apple", "com.example.com.apple.x",
                           "243LU875E.groups.com.apple.x", "243LU875E5-groups.com.apple.x", "grouped.com.apple.x"})
        EXPECT_FALSE(AppRemoverScan::isInAppleNamespace(id)) << id;
}

// What Apple's software keeps is never found by an application's name alone.
TEST(LeftoverSearch, ApplesDataIsNotOfferedByName)
{
    Fixture f;
    // These paths hold below the user's Library and below the system's alike, and the loop writes
    // both.
    const char *kept[] = {"Application Support/MobileSync",
                          "Application Support/CallHistoryDB",
                          "Application Support/CallHistoryTransactions",
                          "Application Support/CloudDocs",
                          "Application Support/Knowledge",
                          "Application Support/AddressBook",
                          "Application Support/FaceTime",
                          "Application Support/Animoji",
                          "Application Support/iLifeMediaBrowser",
                          "Application Support/com.apple.sharedfilelist",
                          "Caches/CloudKit",
                          "Caches/GeoServices",
                          "Caches/FamilyCircle",
                          "Logs/DiagnosticReports",
                          "Logs/CoreSimulator",
                          "Logs/Bluetooth"};
    for (const char *path : kept) {
        ASSERT_TRUE(writeFile(f.user + "/" + path + "/data"));
        ASSERT_TRUE(writeFile(f.system + "/" + path + "/data"));
    }
    for (const char *path : kept) {
        // The last part of the path becomes the application's name, and in lower case also the end
        // of its identifier.
        const QString name = QString(path).section('/', -1);
        // Names are matched without regard to case, so the protection has to hold for the lower
        // and upper forms as well.
        for (const QString &variant : {name, name.toLower(), name.toUpper()}) {
            const QStringList found = f.found(app("com.example." + name.toLower(), variant));
            EXPECT_TRUE(found.isEmpty()) << variant.toStdString() << ": " << found.join(", ").toStdString();
        }
    }
    // Another application's folder of the same shape still is its own.
    ASSERT_TRUE(writeFile(f.user + "/Application Support/MobileSyncPro/data"));
    // A kept name protects only the whole name: "MobileSyncPro" merely begins with one.
    EXPECT_EQ(f.found(app("com.example.mobilesyncpro", "MobileSyncPro")),
              QStringList{"home/Library/Application Support/MobileSyncPro"});
}

// A Mac's own names below `root`: a system program in CoreServices, a system agent and daemon and
// the programs they start, frameworks, one of macOS's applications and one of Apple's in
// /Applications; a FIFO among the jobs never holds the reading.
void appleMac(const QString &root)
{
    // Creates the folders on the way to the file and writes it as XML. An ASSERT that fails here
    // leaves the lambda only, and appleMac goes on.
    const auto plist = [](const QString &path, const QVariantMap &value) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_TRUE(PropertyList::writeFile(path, value, PropertyList::Format::Xml));
    };
    // Here the file name, the executable and the end of the identifier all give loginwindow.
    plist(root + "/System/Library/CoreServices/loginwindow.app/Contents/Info.plist",
          {{"CFBundleIdentifier", "com.apple.loginwindow"}, {"CFBundleExecutable", "loginwindow"}});
    // The label and the program differ: the program's last path part, videosubscriptionsd, is the
    // name that a later case tries to use.
    plist(root + "/System/Library/LaunchAgents/com.apple.videosubscriptionsd.plist",
          {{"Label", "com.apple.videosubscriptionsd"},
           {"Program", "/System/Library/PrivateFrameworks/VideoSubscriberAccount.framework/Versions/A/"
                       "videosubscriptionsd"}});
    // This job names its program as the first of ProgramArguments and has no Program key, so cupsd
    // has to be found there. Its label also lies outside com.apple.
    plist(root + "/System/Library/LaunchDaemons/org.cups.cupsd.plist",
          {{"Label", "org.cups.cupsd"}, {"ProgramArguments", QVariantList{"/usr/sbin/cupsd", "-l"}}});
    // Opening a FIFO for reading waits until someone writes to it, and here no one does. A reader
    // that opened each entry plainly would hang the test.
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(root + "/System/Library/LaunchDaemons/com.apple.fifo.plist").constData(), 0644), 0);
    // Only the folders are made, without an Info.plist, so their names without ".framework" are
    // all there is to read.
    ASSERT_TRUE(QDir().mkpath(root + "/System/Library/Frameworks/SystemConfiguration.framework"));
    ASSERT_TRUE(QDir().mkpath(root + "/System/Library/PrivateFrameworks/TelephonyUtilities.framework"));
    plist(root + "/System/Applications/Chess.app/Contents/Info.plist", {{"CFBundleIdentifier", "com.apple.Chess"}});
    // Lies in /Applications and not below /System; its com.apple identifier is what marks it as
    // Apple's.
    plist(root + "/Applications/Compositor.app/Contents/Info.plist",
          {{"CFBundleIdentifier", "com.apple.Compositor"}, {"CFBundleName", "Compositor"}});
    // Not Apple's, though in /Applications.
    plist(root + "/Applications/Tidbit.app/Contents/Info.plist", {{"CFBundleIdentifier", "io.tidbit.Tidbit"}});
}

// What is Apple's is never a stranger's, whichever rule finds it: by identifier (a word such as
// CloudKit is no reverse-DNS name), by name (Apple's applications, sold apart or on this Mac,
// its daemons and programs), by prefix (the system's own namespaces). Apple's application gets
// what is its own.
TEST(LeftoverSearch, ApplesDataIsNoStrangers)
{
    // data lists the files to write, and offered says whether all of them or none are expected.
    // Several rows come in pairs with the same name, one from a stranger and one with Apple's
    // signature, so the signature alone turns the answer.
    const struct {
        const char *id;
        const char *name;
        bool apple;
        QStringList data;
        bool offered;
    } cases[] = {
        {"SystemConfiguration",
         "SystemConfiguration",
         false,
         {"Library/Preferences/SystemConfiguration/preferences.plist",
          "Library/Application Support/SystemConfiguration/a", "home/Library/Preferences/SystemConfiguration.plist",
          "home/Library/Containers/SystemConfiguration/Data/a"},
         false},
        {"OpenDirectory", "Verzeichnis", false, {"Library/Preferences/OpenDirectory/Configurations/a"}, false},
        {"loginwindow",
         "Anmeldefenster",
         false,
         {"home/Library/Preferences/loginwindow.plist", "home/Library/Caches/loginwindow/a",
          "Library/Preferences/loginwindow.plist"},
         false},
        {"MobileMeAccounts", "Konten", false, {"home/Library/Preferences/MobileMeAccounts.plist"}, false},
        {"CloudKit", "", false, {"home/Library/Caches/CloudKit/a"}, false},
        {"GeoServices", "", false, {"home/Library/Caches/GeoServices/a"}, false},
        {"com.example.geo", "GeoServices", false, {"home/Library/Caches/GeoServices/a"}, false},
        {"TelephonyUtilities", "", false, {"home/Library/Caches/TelephonyUtilities/a"}, false},
        {"com.example.subscriptions",
         "videosubscriptionsd",
         false,
         {"home/Library/Caches/videosubscriptionsd/a", "home/Library/Application Support/videosubscriptionsd/a"},
         false},
        {"com.example.cups", "cupsd", false, {"home/Library/Logs/cupsd/a"}, false},
        {"org.cups.printers",
         "Drucker",
         false,
         {"Library/Preferences/org.cups.printers.plist", "home/Library/Preferences/org.cups.printers.plist"},
         false},
        {"com.example.chess", "Chess", false, {"home/Library/Application Support/Chess/a"}, false},
        // Apple's applications: the stranger gets nothing, Apple's own all.
        {"com.example.motion",
         "Motion",
         false,
         {"home/Library/Application Support/Motion/a", "home/Library/Preferences/com.apple.motionapp.plist",
          "home/Library/Containers/com.apple.motionapp/Data/a"},
         false},
        {"com.apple.motionapp",
         "Motion",
         true,
         {"home/Library/Application Support/Motion/a", "home/Library/Preferences/com.apple.motionapp.plist",
          "home/Library/Containers/com.apple.motionapp/Data/a"},
         true},
        {"com.example.compressor", "Compressor", false, {"home/Library/Application Support/Compressor/a"}, false},
        {"com.apple.Compressor",
         "Compressor",
         true,
         {"home/Library/Application Support/Compressor/a", "Library/Application Support/Compressor/a",
          "home/Library/Caches/com.apple.Compressor/a"},
         true},
        {"com.example.aperture", "Aperture", false, {"home/Library/Caches/Aperture/a"}, false},
        {"com.example.iwork", "iWork", false, {"home/Library/Application Support/iWork/a"}, false},
        {"com.example.compositor", "Compositor", false, {"home/Library/Application Support/Compositor/a"}, false},
        {"com.apple.Compositor", "Compositor", true, {"home/Library/Application Support/Compositor/a"}, true},
        // A word that is nobody's: its container, nothing else.
        {"Skyline", "", false, {"home/Library/Containers/Skyline/Data/a"}, true},
        {"Skyline",
         "",
         false,
         {"home/Library/Preferences/Skyline.plist", "Library/Application Support/Skyline/a", "receipts/Skyline.plist"},
         false},
        // Not Apple's, though in /Applications: its own.
        {"io.tidbit.Tidbit", "Tidbit", false, {"home/Library/Application Support/Tidbit/a"}, true},
    };
    for (const auto &c : cases) {
        Fixture f;
        appleMac(f.root);
        // The strangers carry a developer's signature with a team, so what they are refused is not
        // refused for want of one.
        AppRemoverScan::Places places = f.places(signedBy(c.apple, c.apple ? QString() : "ABCDE12345"));
        // Read after appleMac has written the system's folders; before that there would be no
        // names to find.
        places.appleNames = AppRemoverScan::AppleNames::read(f.root);
        // Apple's application is named by its signed Info.plist.
        if (c.apple)
            bundle(f.root + "/Applications/X.app", {{"CFBundleIdentifier", c.id}, {"CFBundleName", c.name}});
        // Stays empty for a case that is not offered, so the comparison then demands that nothing
        // at all was found.
        QStringList expected;
        for (const QString &path : c.data) {
            ASSERT_TRUE(writeFile(f.root + "/" + path));
            // Cuts a file's path back to the item the search would list: four parts below home, as
            // in home/Library/Caches/CloudKit, and three elsewhere, as in
            // Library/Preferences/SystemConfiguration. Two files of one item would give it twice,
            // hence the check below.
            const QString item = path.section('/', 0, path.startsWith("home/") ? 3 : 2);
            if (c.offered && !expected.contains(item))
                expected.append(item);
        }
        expected.sort();
        QStringList found;
        for (const Leftover &item :
             AppRemoverScan::leftovers(app(c.id, c.name, f.root + "/Applications/X.app"), places))
            found.append(item.url.mid(f.root.size() + 1));
        found.sort();
        EXPECT_EQ(found, expected) << c.id << " / " << c.name;
    }
}

// Apple's files and folders as a real ~/Library and /Library hold them, against identifiers and
// names that spell them: an application that is not Apple's is offered none of them, ticked or
// not. Unsigned (or ad hoc, which proves no maker either) an identifier names only its container;
// a developer's signature does not make an identifier that spells a file, or one of the system's,
// reach it.
TEST(LeftoverSearch, IdentifiersThatSpellApplesFiles)
{
    // All of these are written together, so every identifier below is tried against the whole set
    // and not only against the file it spells.
    const QStringList applesFiles = {
        "home/Library/Cookies/Cookies.binarycookies",
        "home/Library/Cookies/HSTS.plist",
        "home/Library/Cookies/com.apple.Safari.binarycookies",
        "home/Library/Preferences/ContextStoreAgent.plist",
        "home/Library/Preferences/.GlobalPreferences.plist",
        "home/Library/Preferences/loginwindow.plist",
        "home/Library/Preferences/pbs.plist",
        "home/Library/Preferences/com.apple.finder.plist",
        "home/Library/Preferences/MobileMeAccounts.plist",
        "home/Library/Preferences/ByHost/com.apple.screensaver.0123.plist",
        "home/Library/Caches/org.swift.swiftpm/repositories/a",
        "home/Library/Caches/com.apple.dt.Xcode/a",
        "home/Library/Caches/CloudKit/a",
        "home/Library/Caches/GeoServices/a",
        "home/Library/Application Support/iWeb/a",
        "home/Library/Application Support/iDVD/a",
        "home/Library/Application Support/LiveType/a",
        "home/Library/Application Support/AddressBook/a",
        "home/Library/Application Support/Knowledge/knowledgeC.db",
        "home/Library/Logs/DiagnosticReports/a",
        "home/Library/HTTPStorages/com.apple.Safari/a",
        "home/Library/WebKit/com.apple.Safari/a",
        "home/Library/Saved Application State/com.apple.Terminal.savedState/a",
        "home/Library/Containers/com.apple.mail/Data/a",
        "home/Library/Group Containers/group.com.apple.notes/a",
        "Library/Preferences/edu.mit.Kerberos",
        "Library/Preferences/com.apple.alf.plist",
        "Library/Preferences/SystemConfiguration/preferences.plist",
        "Library/Preferences/org.cups.printers.plist",
        "Library/Application Support/CrashReporter/a",
        "Library/Caches/com.apple.iconservices.store/a",
        "Library/Logs/DiagnosticReports/a",
    };
    // Many identifiers contain a file's ending, such as HSTS.plist: used as an exact name they
    // would match the file itself. Others name Apple's folders by their word, or reach for them
    // through the name beside a harmless identifier.
    const struct {
        const char *id;
        const char *name;
        bool developerToo; // also under a developer's signature
    } cases[] = {
        {"Cookies.binarycookies", "Cookies", true},
        {"HSTS.plist", "HSTS", true},
        {"ContextStoreAgent.plist", "ContextStoreAgent", true},
        {"com.apple.Safari.binarycookies", "Safari", true},
        {"com.apple.Terminal.savedState", "Terminal", true},
        {"com.apple.screensaver.0123.plist", "", true},
        {"knowledgeC.db", "Knowledge", true},
        {"edu.mit.Kerberos", "Kerberos", true},
        {"EDU.MIT.KERBEROS", "", true},
        {"com.apple.dt.Xcode", "Xcode", true},
        {"org.cups.printers", "Drucker", true},
        {"com.apple.alf", "Firewall", true},
        {"com.apple.iconservices.store", "", true},
        {"com.apple.finder", "Finder", true},
        {"com.apple.mail", "Mail", true},
        {"group.com.apple.notes", "Notes", true},
        {"loginwindow", "loginwindow", true},
        {"MobileMeAccounts", "MobileMeAccounts", true},
        {"SystemConfiguration", "SystemConfiguration", true},
        {"CrashReporter", "CrashReporter", true},
        {"GeoServices", "GeoServices", true},
        {"com.example.iweb", "iWeb", true},
        {"com.example.idvd", "iDVD", true},
        {"com.example.livetype", "LiveType", true},
        // Swift's package cache is no bundle's identifier on the Mac: a developer may claim it.
        {"org.swift.swiftpm", "swiftpm", false},
    };
    Fixture f;
    appleMac(f.root);
    // A system framework whose identifier lies outside Apple's namespace.
    const QString kerberos = f.root + "/System/Library/Frameworks/Kerberos.framework/Resources";
    // A framework keeps its Info.plist in Resources and not in Contents, so bundle() cannot write
    // this one.
    ASSERT_TRUE(QDir().mkpath(kerberos));
    ASSERT_TRUE(PropertyList::writeFile(
        kerberos + "/Info.plist", QVariantMap{{"CFBundleIdentifier", "edu.mit.Kerberos"}}, PropertyList::Format::Xml));
    for (const QString &path : applesFiles)
        ASSERT_TRUE(writeFile(f.root + "/" + path));
    AppRemoverScan::Places places = f.places();
    // Read only now, so that the identifier of the framework just written is among the names.
    places.appleNames = AppRemoverScan::AppleNames::read(f.root);
    for (const auto &c : cases) {
        // Every case runs unsigned. The second pass, with a developer's signature, is left out
        // where such a developer could rightly claim the identifier.
        for (const bool developer : {false, true}) {
            if (developer && !c.developerToo)
                continue;
            // Replaced for each pass, while the files and the system's names stay the same: only
            // the proof of the maker changes.
            places.signature = [developer](const QString &) {
                return developer ? signedBy(false, "ABCDE12345") : AppRemoverScan::AppSignature();
            };
            QStringList found;
            for (const Leftover &item :
                 AppRemoverScan::leftovers(app(c.id, c.name, f.root + "/Applications/X.app"), places))
                found.append(item.url.mid(f.root.size() + 1));
            // Expects nothing at all, so an item that is merely found by name and left unticked
            // would fail the case too.
            EXPECT_TRUE(found.isEmpty()) << c.id << " / " << c.name << (developer ? " (a developer's)" : " (unsigned)")
                                         << ": " << found.join(", ").toStdString();
        }
    }
}

// Apple's application is named by its signed Info.plist, not by its folder: an Apple-signed bundle
// renamed Motion.app gets none of Motion's data, and Motion renamed still gets its own.
TEST(LeftoverSearch, ApplesApplicationIsNamedByItsInfoPlist)
{
    Fixture f;
    // Both folders match the name Motion only, so each result below shows which name the search
    // went by.
    for (const char *path : {"home/Library/Application Support/Motion/a", "home/Library/Caches/Motion/a"})
        ASSERT_TRUE(writeFile(f.root + "/" + path));
    const QString renamed = f.root + "/Applications/Motion.app";
    bundle(renamed, {{"CFBundleIdentifier", "com.apple.Chess"}, {"CFBundleName", "Chess"}});
    // The name passed is the folder's, "Motion", but the Info.plist says Chess, and nothing here
    // belongs to Chess.
    EXPECT_EQ(f.found(app("com.apple.Chess", "Motion", renamed), true), QStringList());
    const QString motion = f.root + "/Applications/Motion Alt.app";
    bundle(motion, {{"CFBundleIdentifier", "com.apple.motionapp"}, {"CFBundleName", "Motion"}});
    // The reverse: the folder's name "Motion Alt" would match nothing, and the CFBundleName
    // "Motion" finds both folders.
    EXPECT_EQ(f.found(app("com.apple.motionapp", "Motion Alt", motion), true),
              QStringList({"home/Library/Application Support/Motion", "home/Library/Caches/Motion"}));
}

TEST(LeftoverSearch, ContainerShellsAreNotOffered)
{
    Fixture f;
    const QString containers = f.user + "/Containers/";
    ASSERT_TRUE(QDir().mkpath(containers + "com.example.empty"));
    // A container that holds only the metadata file counts as an empty shell, just like one
    // without any entry.
    ASSERT_TRUE(writeFile(containers + "com.example.shell/" + AppRemoverScan::containerMetadata));
    ASSERT_TRUE(writeFile(containers + "com.example.full/" + AppRemoverScan::containerMetadata));
    // One file beside the metadata is enough to make it a container worth offering.
    ASSERT_TRUE(writeFile(containers + "com.example.full/Data/x"));
    EXPECT_TRUE(AppRemoverScan::isEmptyContainerShell(containers + "com.example.empty"));
    EXPECT_TRUE(AppRemoverScan::isEmptyContainerShell(containers + "com.example.shell"));
    EXPECT_FALSE(AppRemoverScan::isEmptyContainerShell(containers + "com.example.full"));
    // A container that does not exist is no shell either: the answer is true only for a folder
    // that was looked into.
    EXPECT_FALSE(AppRemoverScan::isEmptyContainerShell(containers + "com.example.missing"));
    // A link in a container's place is never looked through.
    ASSERT_EQ(::symlink(QFile::encodeName(containers + "com.example.empty").constData(),
                        QFile::encodeName(containers + "com.example.link").constData()),
              0);
    // The link points to an empty container, so looking through it would give true.
    EXPECT_FALSE(AppRemoverScan::isEmptyContainerShell(containers + "com.example.link"));
    // Its identifier matches the folder exactly, so it is left out only because the folder is a
    // shell.
    EXPECT_EQ(f.found(app("com.example.empty", "")), QStringList());
    EXPECT_EQ(f.found(app("com.example.full", "")), QStringList({"home/Library/Containers/com.example.full"}));
}

TEST(LeftoverSearch, PassesOverNamesThatAreNotUtf8AndUnreadableFolders)
{
    Fixture f;
    ASSERT_TRUE(writeFile(f.user + "/Preferences/com.example.editor.plist"));
    // The byte 0xff occurs in no valid UTF-8 text. Apart from it the name fits the prefix rule, so
    // its encoding alone keeps it out of the result. The path is built as bytes, since a QString
    // could not carry that byte through unchanged.
    const QByteArray bad = QFile::encodeName(f.user) + "/Preferences/com.example.editor.\xff.plist";
    // Created with the system call directly, which takes the bytes as they are.
    const int fd = ::open(bad.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(f.found(app("com.example.editor", "Editor")),
              QStringList({"home/Library/Preferences/com.example.editor.plist"}));

    // Root reads every folder; as anyone else an unreadable one counts as empty.
    if (::geteuid() == 0)
        return;
    // The cache would be found by its identifier, so its absence below can only come from the
    // folder's mode.
    ASSERT_TRUE(writeFile(f.user + "/Caches/com.example.editor/a"));
    // The mode is put back at the end, as otherwise the temporary folder could not be cleared
    // away.
    ASSERT_EQ(::chmod(QFile::encodeName(f.user + "/Caches").constData(), 0), 0);
    EXPECT_EQ(f.found(app("com.example.editor", "Editor")),
              QStringList({"home/Library/Preferences/com.example.editor.plist"}));
    ::chmod(QFile::encodeName(f.user + "/Caches").constData(), 0755);
}

void bundle(const QString &path, const QVariantMap &info)
{
    // A bundle here is no more than Contents/Info.plist; a test that needs a program or a receipt
    // adds it.
    ASSERT_TRUE(QDir().mkpath(path + "/Contents"));
    ASSERT_TRUE(PropertyList::writeFile(path + "/Contents/Info.plist", info, PropertyList::Format::Xml));
}

// Thirteen bundles go in and eight come out, in the order given. Left out are Safari, the one with
// our own identifier, the two without a text as identifier, and the one whose Info.plist cannot be
// read.
TEST(ApplicationList, ChecksBeforeMeasuring)
{
    QTemporaryDir dir;
    const QString apps = dir.path() + "/Applications";
    bundle(apps + "/Tool.app", {{"CFBundleIdentifier", "com.example.tool"}, {"CFBundleShortVersionString", "1.2"}});
    // Gives the bundle a known least size. The check below uses "at least", because the Info.plist
    // adds to it and files take up whole blocks.
    ASSERT_TRUE(TestFiles::allocate(apps + "/Tool.app/Contents/MacOS/Tool", 100000));
    // ".app" also stands in the middle of this name and is removed there too: the name shown is
    // "Web Tools".
    bundle(apps + "/Web.app Tools.app", {{"CFBundleIdentifier", "com.example.web"}});
    // The version is a number and not a text, so it is shown as empty and not as "3". The bundle
    // stays in the list all the same.
    bundle(apps + "/Store.app",
           {{"CFBundleIdentifier", "com.example.store"}, {"CFBundleShortVersionString", qint64(3)}});
    // The receipt is an empty file: that it is there is what counts, together with the signature
    // given for this path below.
    ASSERT_TRUE(writeFile(apps + "/Store.app/Contents/_MASReceipt/receipt", ""));
    // A receipt and Apple's identifier count only with a signature that proves them.
    bundle(apps + "/Sideloaded.app", {{"CFBundleIdentifier", "com.example.sideloaded"}});
    ASSERT_TRUE(writeFile(apps + "/Sideloaded.app/Contents/_MASReceipt/receipt", ""));
    bundle(apps + "/Ad hoc.app", {{"CFBundleIdentifier", "com.example.adhoc"}});
    ASSERT_TRUE(writeFile(apps + "/Ad hoc.app/Contents/_MASReceipt/receipt", ""));
    bundle(apps + "/Notizen.app", {{"CFBundleIdentifier", "com.apple.Notes"}});
    bundle(apps + "/Pages.app", {{"CFBundleIdentifier", "com.apple.iWork.Pages"}});
    ASSERT_TRUE(writeFile(apps + "/Pages.app/Contents/_MASReceipt/receipt", ""));
    bundle(apps + "/Safari.app", {{"CFBundleIdentifier", "com.apple.Safari"}});
    bundle(apps + "/Notes.app", {{"CFBundleIdentifier", "com.apple.Notes"}});
    // The bundle is renamed, so it can be told as our own only by its identifier.
    bundle(apps + "/Clearnook Kopie.app", {{"CFBundleIdentifier", "de.clearnook.Clearnook"}});
    bundle(apps + "/NoID.app", {{"CFBundleName", "NoID"}});
    // An identifier that is a number is treated like a missing one and is not turned into the text
    // "42".
    bundle(apps + "/NumberID.app", {{"CFBundleIdentifier", qint64(42)}});
    // Cut off in the middle of a key, so it cannot be parsed as a property list.
    ASSERT_TRUE(writeFile(apps + "/Broken.app/Contents/Info.plist", "<plist><dict><key>CFBundleIdentifier"));
    // The date of last use is kept as seconds since 1970 written as text; the same number is
    // expected back as a UTC time below.
    const QByteArray used = "1714499100";
    ASSERT_EQ(::setxattr(QFile::encodeName(apps + "/Tool.app").constData(), "user.macsim.last-used-date",
                         used.constData(), size_t(used.size()), 0),
              0);

    // The result keeps this order, so the indexes used below depend on it. Moving an entry means
    // changing the checks too.
    const QStringList order = {apps + "/Tool.app",       apps + "/Web.app Tools.app",   apps + "/Store.app",
                               apps + "/Safari.app",     apps + "/Clearnook Kopie.app", apps + "/NoID.app",
                               apps + "/NumberID.app",   apps + "/Broken.app",          apps + "/Notes.app",
                               apps + "/Sideloaded.app", apps + "/Ad hoc.app",          apps + "/Notizen.app",
                               apps + "/Pages.app"};
    const QHash<QString, Signer> signers = {
        {apps + "/Store.app", Signer(Signer::Kind::Developer, "Store GmbH")},
        {apps + "/Ad hoc.app", Signer(Signer::Kind::Adhoc)},
        {apps + "/Notes.app", Signer(Signer::Kind::Apple)},
        {apps + "/Pages.app", Signer(Signer::Kind::Apple)},
    };
    // A path without an entry counts as unsigned, which covers most of the bundles above.
    const auto signerOf = [&signers](const QString &path) { return signers.value(path, Signer::Kind::Unsigned); };
    const QList<RemovableApp> found = AppRemoverScan::apps(order, "de.clearnook.Clearnook", signerOf);
    // Asserted and not merely expected, because the checks below read the list by index up to 7.
    ASSERT_EQ(found.size(), 8);
    EXPECT_EQ(found[0].name, "Tool");
    EXPECT_EQ(found[0].version, "1.2");
    EXPECT_GE(found[0].size, 100000);
    EXPECT_EQ(found[0].lastUsed, QDateTime::fromSecsSinceEpoch(1714499100, Qt::UTC));
    EXPECT_FALSE(found[0].fromAppStore);
    EXPECT_EQ(found[1].name, "Web Tools");
    // Only Tool.app was given the attribute; without it there is no date, not a zero one.
    EXPECT_FALSE(found[1].lastUsed);
    EXPECT_EQ(found[2].version, "");
    EXPECT_TRUE(found[2].fromAppStore);
    EXPECT_FALSE(found[2].isFromApple());
    // Of the two bundles that carry this identifier, this is the one with Apple's signature. The
    // other, Notizen, comes later as an ordinary application.
    EXPECT_EQ(found[3].bundleID, "com.apple.Notes");
    EXPECT_TRUE(found[3].isFromApple());
    EXPECT_FALSE(found[3].fromAppStore);
    // Stands for found[4] to found[7]. Three of the four hold a receipt, but only Pages has a
    // signature that lets it count. Notizen has Apple's identifier without Apple's signature, so
    // it is not marked as Apple's.
    const struct {
        const char *name;
        bool apple;
        bool store;
    } marks[] = {
        {"Sideloaded", false, false},
        {"Ad hoc", false, false},
        {"Notizen", false, false},
        {"Pages", true, true},
    };
    for (qsizetype i = 0; i < qsizetype(std::size(marks)); ++i) {
        EXPECT_EQ(found[4 + i].name, marks[i].name);
        EXPECT_EQ(found[4 + i].isFromApple(), marks[i].apple) << marks[i].name;
        EXPECT_EQ(found[4 + i].fromAppStore, marks[i].store) << marks[i].name;
    }
}

// The administrator script: every line a guarded one, in its group's order, each item checked
// against what the scan saw of it; an item the scan kept nothing of is skipped, never acted on.
TEST(AdminScript, GroupsAndGuardedLines)
{
    using Kind = FileManager::Identity::Kind;
    // Counts up for every part, so each has an identity of its own and a line guarded by another
    // item's identity would not compare equal.
    std::uint64_t inode = 100;
    const auto part = [&inode](const QString &url, Leftover::Kind kind) {
        Leftover item;
        item.url = url;
        item.kind = std::move(kind);
        item.needsAdmin = true;
        item.seen = {Kind::Folder, 7, ++inode};
        return item;
    };
    // The apostrophe and the $(x) are there for the quoting. The fourth part lies in the home
    // folder: it is marked needsAdmin like the others, but no line of the script may name it.
    const QList<Leftover> parts = {
        part("/Library/LaunchAgents/com.example.it's.plist", {Leftover::KindCase::SystemAgent, {}}),
        part("/Library/LaunchDaemons/com.example.helper.plist", {Leftover::KindCase::SystemDaemon, {}}),
        part("/private/var/db/receipts/com.example.pkg.plist", Leftover::Kind::receipt("com.example.pkg")),
        part(QDir::homePath() + "/Library/Preferences/com.example.plist", Leftover::Kind::file()),
        part("/Library/Application Support/Example $(x)", Leftover::Kind::file()),
    };
    RemovableApp app;
    app.url = "/Applications/Example.app";
    // The identity the scan saw of the bundle; the guarded line for the bundle has to carry it.
    app.seen = {Kind::Folder, 7, 99};
    // A user's jobs are addressed as gui/ and the user's number, so the expected line depends on
    // who runs the test.
    const QString uid = QString::number(::getuid());
    // The shell functions the guarded lines call come first, the report of their outcomes last.
    // Each script carries a token of its own, by which a run cut short is told from one not started.
    static const QRegularExpression token(QStringLiteral("^\\{ printf '%s' [0-9a-f-]{36} "));
    // Takes its own copy of the script and puts T in place of the random token, since two scripts
    // would otherwise never compare equal.
    const auto untokened = [](QString script) { return script.replace(token, QStringLiteral("{ printf '%s' T ")); };
    // Wraps a placeholder and splits at it, which gives the fixed text before and after the lines
    // without repeating it here. More or fewer than two pieces would mean that the placeholder
    // does not occur exactly once.
    const QStringList frame =
        untokened(AdminScripts::guardedScript({QStringLiteral("LINES")})).split(QStringLiteral("LINES"));
    ASSERT_EQ(frame.size(), 2);
    // Asks for two bundles, but the application has a recorded identity only for its own url;
    // Other.app is the one without.
    const QString permanent =
        untokened(AppRemover::adminScript(app, parts, {app.url, "/Applications/Other.app"}, true));
    ASSERT_TRUE(permanent.startsWith(frame[0]) && permanent.endsWith(frame[1])) << permanent.toStdString();
    // Cuts the frame off both ends, so only the lines for these items remain to be counted.
    const QStringList lines =
        permanent.mid(frame[0].size(), permanent.size() - frame[0].size() - frame[1].size()).split('\n');
    // Two jobs stopped, one bundle removed, one skipped, three files removed and one receipt
    // forgotten: 2 + 1 + 1 + 3 + 1 = 8.
    ASSERT_EQ(lines.size(), 8) << permanent.toStdString();
    // The label is the file name without ".plist". Inside single quotes an apostrophe is written
    // by closing the quote, adding an escaped one and opening it again. A job that is not loaded
    // makes launchctl fail, and "|| true" keeps that from counting.
    EXPECT_EQ(lines[0], "launchctl bootout gui/" + uid + "/'com.example.it'\\''s' >/dev/null 2>&1 || true");
    // A daemon belongs to the system domain and not to a user's. Both jobs are stopped before any
    // file is removed.
    EXPECT_EQ(lines[1], "launchctl bootout system/'com.example.helper' >/dev/null 2>&1 || true");
    EXPECT_EQ(lines[2], AdminScripts::guardedRemove("/Applications/Example.app", app.seen));
    // Nothing is done to a bundle without an identity to check against. The line reports the path
    // on the error output and sets rc to 1, so the run does not end as a full success.
    EXPECT_EQ(lines[3], "printf '%s\\n' 'skipped: /Applications/Other.app' >&2; rc=1");
    EXPECT_EQ(lines[4], AdminScripts::guardedRemove("/Library/LaunchAgents/com.example.it's.plist", parts[0].seen));
    EXPECT_EQ(lines[5], AdminScripts::guardedRemove("/Library/LaunchDaemons/com.example.helper.plist", parts[1].seen));
    // parts[3], the file in the home folder, has no line between this one and the one before. The
    // $(x) has to reach the shell quoted, or it would be run as a command.
    EXPECT_EQ(lines[6], AdminScripts::guardedRemove("/Library/Application Support/Example $(x)", parts[4].seen));
    // The receipt comes last, and its file is not removed by path: pkgutil is told to forget the
    // package.
    EXPECT_EQ(lines[7], "pkgutil --forget 'com.example.pkg' >/dev/null 2>&1 || true");

    // Into the Trash: each item under its name and a suffix of its own, then given to the user.
    static const QRegularExpression move("mv -- \\./item '\\\\''" + QRegularExpression::escape(QDir::homePath())
                                         + "/\\.Trash/A\\.app ([0-9A-F]{6})'\\\\''.*find '\\\\''\\./A\\.app \\1'\\\\'' "
                                           ".*chown -h "
                                         + uid);
    QStringList suffixes;
    // Both bundles are called A.app, so in the Trash they would have the same name if it were not
    // for the suffix.
    for (const QString &bundle : QStringList{"/Applications/A.app", "/Applications/Sub/A.app"}) {
        RemovableApp trashed;
        trashed.url = bundle;
        // The identity is the same in both turns, so the suffixes cannot differ on account of it.
        trashed.seen = {Kind::Folder, 7, 42};
        const QString trash = AppRemover::adminScript(trashed, {}, {bundle}, false);
        // Searches the whole script line by line, frame included. The pattern repeats the captured
        // suffix, so a line counts only if it moves the item and looks for it again under one and
        // the same name.
        for (const QString &line : trash.split('\n')) {
            const QRegularExpressionMatch match = move.match(line);
            if (match.hasMatch())
                suffixes.append(match.captured(1));
        }
    }
    // One match from each script; asserted because both entries are read next.
    ASSERT_EQ(suffixes.size(), 2);
    EXPECT_NE(suffixes[0], suffixes[1]);

    // Nothing to do: no script, so no password.
    EXPECT_EQ(
        AppRemover::adminScript({}, {part(QDir::homePath() + "/Library/Caches/x", Leftover::Kind::file())}, {}, true),
        QString());
    // A path below /System and the Applications folder itself are not bundles that may be moved,
    // so nothing is left to do and the script is empty.
    EXPECT_EQ(AppRemover::adminScript({}, {}, {"/System/Applications/Notes.app", "/Applications"}, false), QString());
}

} // namespace

// Full Disk Access is whether the privacy database opens: never through a link, never waiting.
TEST(FullDiskAccess, OnlyTheDatabaseItselfCounts)
{
    // Stands in for the home folder, so the answer does not depend on the rights of whoever runs
    // the test.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Kept so that the tests which run after this one find the old HOME again.
    const QByteArray earlier = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const QString folder = home.path() + QStringLiteral("/Library/Application Support/com.apple.TCC");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString database = folder + QStringLiteral("/TCC.db");
    const QString elsewhere = home.path() + QStringLiteral("/elsewhere.db");
    // Opening for writing creates the file, and the temporary QFile closes it at once. It is an
    // ordinary readable file, so the link to it would open if links were followed.
    QFile(elsewhere).open(QIODevice::WriteOnly);
    // Each case makes its own kind of entry at the database's path and gives the expected answer;
    // "missing" makes none.
    const struct {
        const char *name;
        std::function<void()> make;
        bool expected;
    } cases[] = {
        {"missing", [] {}, false},
        {"a file", [&] { QFile(database).open(QIODevice::WriteOnly); }, true},
        {"unreadable",
         [&] {
             QFile(database).open(QIODevice::WriteOnly);
             // With no permission left only root can still open the file, so the expected answer
             // depends on the effective user.
             QFile(database).setPermissions({});
         },
         ::geteuid() == 0},
        {"a FIFO", [&] { ::mkfifo(QFile::encodeName(database).constData(), 0600); }, false},
        {"a link to a file", [&] { QFile::link(elsewhere, database); }, false},
        {"a folder", [&] { QDir().mkdir(database); }, false},
    };
    for (const auto &c : cases) {
        // remove takes away a file, a link or a FIFO but not a folder, and rmdir the reverse. What
        // does not apply simply fails, so the results are not looked at.
        QFile::remove(database);
        QDir().rmdir(database);
        c.make();
        EXPECT_EQ(c.expected, AppRemover::hasFullDiskAccess()) << c.name;
    }
    // The loop uses EXPECT and not ASSERT, so a failed case does not keep it from reaching this
    // line.
    qputenv("HOME", earlier);
}

// Every name in a full folder of the system's counts: one cut off would lose its protection.
TEST(AppleNames, EveryNameOfAFullSystemFolderCounts)
{
    // The files lie below the fixture's root and not in the host's own system folders, so the
    // number of names is known exactly.
    Fixture f;
    const QString frameworks = f.root + "/System/Library/PrivateFrameworks/";
    const QString daemons = f.root + "/System/Library/LaunchDaemons/";
    // The number is padded to four digits, so the folders run from Kit0000.framework to
    // Kit4999.framework and all names have the same length.
    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE(QDir().mkpath(frameworks + QStringLiteral("Kit%1.framework").arg(i, 4, 10, QLatin1Char('0'))));
    for (int i = 0; i < 4200; ++i)
        ASSERT_TRUE(writeFile(daemons + QStringLiteral("sysjob%1.plist").arg(i, 4, 10, QLatin1Char('0'))));
    // Reads both folders in one go; the two loops below only ask the result.
    const AppRemoverScan::AppleNames names = AppRemoverScan::AppleNames::read(f.root);
    // Counts the misses and does not check name by name, so a limit on the reading shows as one
    // number: stopping after 4096 frameworks, for example, would give at least 904.
    int missing = 0;
    // Asks in lower case for folders written with a capital K and without ".framework", so the
    // match ignores case and goes by the name before the ending.
    for (int i = 0; i < 5000; ++i)
        missing += names.owns(QStringLiteral("kit%1").arg(i, 4, 10, QLatin1Char('0'))) ? 0 : 1;
    for (int i = 0; i < 4200; ++i)
        missing += names.owns(QStringLiteral("sysjob%1").arg(i, 4, 10, QLatin1Char('0'))) ? 0 : 1;
    EXPECT_EQ(missing, 0);
}
