/*
 * Finds the installed applications that can be removed and, for one of them, the files it leaves
 * in the user's and the system's Library. apps() filters the bundles first, then measures them and
 * reads signatures on several threads. leftovers() turns the application's identifier and name
 * into search keys, weakened as far as its signature fails to prove them, and compares them with
 * the entries of a fixed table of folders, then with containers, group containers and installer
 * receipts. Names kept for Apple, for other installed applications and for this program itself are
 * vetoes, and in the folder table they are tested before any match. Comparisons are mostly made in
 * lower case, while the reported paths keep the spelling found on disk.
 */
#include "AppRemoverScan.h"

#include "AppIdentity.h"
#include "Bundle.h"
#include "CodeCheck.h"
#include "CodeSigning.h"
#include "FileManager.h"
#include "FileWalk.h"
#include "MalwareScanner.h"
#include "PropertyList.h"
#include "Spotlight.h"

#include <QDir>
#include <QFile>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AppRemoverScan {

namespace {

// Used by ownBundleID() when the running program has no bundle or its bundle gives no identifier,
// so there is still an identifier to exclude.
const QString fixedOwnID = QStringLiteral("de.clearnook.Clearnook");

// Uses lstat, so a symbolic link at the end of the path counts as existing even when its target is
// gone. Any failure of the call, a missing permission included, reads as absent.
bool exists(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Counts what a reader sees as characters, not UTF-16 units: an e followed by a combining accent
// is two units but counts as 1. The finder starts at position 0 and returns -1 past the end, so
// empty text gives 0.
int characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// The names an identifier stands for, in lower case, and how far they reach.
struct Key {
    QString text;
    // A key left at its default matches nothing, because both exact() and prefix() ask reaches()
    // first.
    IdentifierUse use = IdentifierUse::None;

    // Beyond its own container.
    bool reaches() const { return use == IdentifierUse::Exact || use == IdentifierUse::Prefix; }

    bool exact(const QString &entry) const { return reaches() && entry == text; }
    // Expects the entry in lower case, like the key's text. With the text com.x.app and use Prefix
    // it accepts com.x.app, com.x.app.plist and com.x.app-helper but not com.x.apple, because the
    // text must be followed by a dot or a hyphen.
    bool prefix(const QString &entry) const
    {
        if (!reaches())
            return false;
        if (entry == text)
            return true;
        // An Exact key is too short to own everything beneath it, so only the bare identifier and
        // these three file endings count: com.foo finds com.foo.plist but leaves
        // com.foo.editor.plist alone.
        if (use == IdentifierUse::Exact) {
            for (const char *suffix : {".plist", ".savedstate", ".binarycookies"}) {
                if (entry == text + QLatin1String(suffix))
                    return true;
            }
            return false;
        }
        return entry.startsWith(text + QLatin1Char('.')) || entry.startsWith(text + QLatin1Char('-'));
    }
};

// How an entry of a folder must match. Name accepts the application's name or the bare identifier,
// Prefix accepts what Key::prefix() does, and Exact accepts the bare identifier alone. leftovers()
// falls back to the exact test for whatever is not Prefix, so a new rule needs its own case there.
enum class Rule { Name, Prefix, Exact };

// One row of the search table. The path is relative to a Library folder, and user and system say
// in which of the two Libraries it is searched; the kind for a Library that is switched off is
// never read. A path may stand in several rows with different rules, as Caches does, since
// leftovers() drops a path it has already taken.
struct Folder {
    const char *path;
    Rule rule;
    const char *place;
    Leftover::KindCase userKind;
    Leftover::KindCase systemKind;
    bool user;
    bool system;
};

// The folders of one Library, in the order they are searched.
const Folder folders[] = {
    {"Application Support", Rule::Name, "Programmdaten", Leftover::KindCase::File, Leftover::KindCase::File, true,
     true},
    {"Caches", Rule::Name, "Zwischenspeicher", Leftover::KindCase::File, Leftover::KindCase::File, true, true},
    {"Caches", Rule::Prefix, "Zwischenspeicher", Leftover::KindCase::File, Leftover::KindCase::File, true, true},
    {"Preferences", Rule::Prefix, "Einstellungen", Leftover::KindCase::File, Leftover::KindCase::File, true, true},
    {"Logs", Rule::Name, "Protokolle", Leftover::KindCase::File, Leftover::KindCase::File, true, true},
    {"LaunchAgents", Rule::Prefix, "Startobjekt", Leftover::KindCase::UserAgent, Leftover::KindCase::SystemAgent, true,
     true},
    {"LaunchDaemons", Rule::Prefix, "Systemdienst", Leftover::KindCase::File, Leftover::KindCase::SystemDaemon, false,
     true},
    {"PrivilegedHelperTools", Rule::Prefix, "Hilfsprogramm", Leftover::KindCase::File, Leftover::KindCase::File, false,
     true},
    {"Preferences/ByHost", Rule::Prefix, "Einstellungen", Leftover::KindCase::File, Leftover::KindCase::File, true,
     false},
    {"Saved Application State", Rule::Prefix, "Fensterzustand", Leftover::KindCase::File, Leftover::KindCase::File,
     true, false},
    {"HTTPStorages", Rule::Prefix, "Webdaten", Leftover::KindCase::File, Leftover::KindCase::File, true, false},
    {"WebKit", Rule::Exact, "Webdaten", Leftover::KindCase::File, Leftover::KindCase::File, true, false},
    {"Cookies", Rule::Prefix, "Cookies", Leftover::KindCase::File, Leftover::KindCase::File, true, false},
    {"Application Scripts", Rule::Exact, "Skripte", Leftover::KindCase::File, Leftover::KindCase::File, true, false},
};

// Turns a size of zero or less into no value, so callers cannot tell an empty item from one that
// could not be measured. The final sort in leftovers() treats both as 0.
std::optional<qint64> measured(const QString &path)
{
    const qint64 size = folderSize(path);
    return size > 0 ? std::optional<qint64>(size) : std::nullopt;
}

// What the other applications on the Mac would claim a folder by: their identifiers and names.
struct Claims {
    QList<Key> identifiers;
    QSet<QString> names; // lower-cased

    // The entry must already be lower-cased. A name has to be equal, while an identifier claims
    // whatever its key's prefix() accepts, so an application named like a file of another one is
    // caught as well.
    bool claim(const QString &entry) const
    {
        return names.contains(entry) || std::any_of(identifiers.cbegin(), identifiers.cend(), [&entry](const Key &key) {
                   return key.prefix(entry);
               });
    }
};

// Both signatures trusted and Apple's, or both trusted and of one team. Two unsigned bundles
// prove nothing of each other.
bool sameMaker(const AppSignature &a, const AppSignature &b)
{
    // Two missing teams do not compare as equal here: both must be present. An Apple bundle and a
    // bundle of some other maker fail on the first comparison, whatever their teams are.
    return a.apple == b.apple && (a.apple || (a.team && b.team && *a.team == *b.team));
}

// Collects what the other applications in places.applications could call theirs. The application
// itself is left out by its path, and so is a second copy of it when both signatures show one
// maker. A copy that is not proven stays in, and its equal identifier later makes leftovers() give
// up the identifier altogether.
Claims claimsOf(const Places &places, const RemovableApp &app, const AppSignature &signature)
{
    Claims claims;
    const QString own = app.bundleID.toLower();
    for (const QString &path : places.applications) {
        if (path == app.url)
            continue;
        const auto bundle = Bundle::at(path);
        if (!bundle)
            continue;
        // A bundle without an identifier is not skipped: it adds no key, but its names below are
        // still claimed.
        const QString identifier = bundle->identifier().value_or(QString()).toLower();
        // Another copy of the same application claims nothing from it; an identifier alone makes
        // no copy: anyone can write WhatsApp's into a bundle. Only one maker's signature on both.
        if (!identifier.isEmpty() && identifier == own && places.signature
            && sameMaker(signature, places.signature(path)))
            continue;
        // Generous on purpose: what it could be taken for protects it.
        if (isUsableIdentifier(identifier))
            claims.identifiers.append(Key{identifier, std::max(identifierUse(identifier, true), IdentifierUse::Exact)});
        // Both the name shown for the bundle on disk and the name in its Info.plist are claimed,
        // because a renamed application may still keep its data under the old one.
        claims.names.insert(FileManager::displayName(path).remove(QStringLiteral(".app")).toLower());
        if (const auto name = bundle->string(QStringLiteral("CFBundleName")))
            claims.names.insert(name->toLower());
    }
    return claims;
}

} // namespace

// The fixed part of the protected names, built once on first use and handed out as a copy, so
// read() can add to its own without changing this one. Entries must be written in lower case,
// since owns() compares them with lower-cased names and does not convert them. Names in system are
// withheld from every application; those in applications are withheld unless the name is the
// asking application's own.
AppleNames AppleNames::kept()
{
    static const AppleNames names = [] {
        AppleNames kept;
        // What macOS and Apple's applications keep by name in Application Support, Caches, Logs and
        // Preferences (in ~/Library and /Library), and the Library folders of their own.
        kept.system = {
            // Contacts, calls, messages, mail, calendars
            QStringLiteral("addressbook"),
            QStringLiteral("contacts"),
            QStringLiteral("callhistorydb"),
            QStringLiteral("callhistorytransactions"),
            QStringLiteral("callservices"),
            QStringLiteral("facetime"),
            QStringLiteral("messages"),
            QStringLiteral("mail"),
            QStringLiteral("calendars"),
            QStringLiteral("calendar"),
            QStringLiteral("ical"),
            QStringLiteral("reminders"),
            QStringLiteral("notes"),
            // iPhone and iPad: backups, sync, device support
            QStringLiteral("mobilesync"),
            QStringLiteral("mobiledevice"),
            QStringLiteral("syncservices"),
            QStringLiteral("iphone updater logs"),
            QStringLiteral("ipod software updates"),
            // iCloud and accounts
            QStringLiteral("clouddocs"),
            QStringLiteral("cloudstorage"),
            QStringLiteral("cloudkit"),
            QStringLiteral("mobile documents"),
            QStringLiteral("ubiquity"),
            QStringLiteral("icloud"),
            QStringLiteral("accounts"),
            QStringLiteral("familycircle"),
            QStringLiteral("familycircled"),
            QStringLiteral("accountsd"),
            QStringLiteral("akd"),
            QStringLiteral("icloudmailagent"),
            QStringLiteral("icdd"),
            QStringLiteral("coreparsec"),
            QStringLiteral("networkserviceproxy"),
            QStringLiteral("photoanalysisd"),
            QStringLiteral("identityservices"),
            QStringLiteral("keychains"),
            QStringLiteral("fileprovider"),
            // Siri, suggestions, knowledge, intelligence
            QStringLiteral("knowledge"),
            QStringLiteral("biome"),
            QStringLiteral("assistant"),
            QStringLiteral("siri"),
            QStringLiteral("siritts"),
            QStringLiteral("suggestions"),
            QStringLiteral("duetexpertcenter"),
            QStringLiteral("intelligenceplatform"),
            QStringLiteral("personalizationportrait"),
            QStringLiteral("languagemodeling"),
            QStringLiteral("differentialprivacy"),
            QStringLiteral("trial"),
            QStringLiteral("translation"),
            // Media and Apple's applications
            QStringLiteral("photos"),
            QStringLiteral("photos library.photoslibrary"),
            QStringLiteral("photo booth"),
            QStringLiteral("ilifemediabrowser"),
            QStringLiteral("proapps"),
            QStringLiteral("music"),
            QStringLiteral("itunes"),
            QStringLiteral("podcasts"),
            QStringLiteral("tv"),
            QStringLiteral("books"),
            QStringLiteral("ibooks"),
            QStringLiteral("news"),
            QStringLiteral("stocks"),
            QStringLiteral("weather"),
            QStringLiteral("maps"),
            QStringLiteral("geoservices"),
            QStringLiteral("home"),
            QStringLiteral("homekit"),
            QStringLiteral("shortcuts"),
            QStringLiteral("automator"),
            QStringLiteral("passes"),
            QStringLiteral("passkit"),
            QStringLiteral("wallet"),
            QStringLiteral("safari"),
            QStringLiteral("safarisafebrowsing"),
            QStringLiteral("webkit"),
            QStringLiteral("coresimulator"),
            QStringLiteral("developer"),
            QStringLiteral("app store"),
            QStringLiteral("appstore"),
            QStringLiteral("applemediaservices"),
            QStringLiteral("game center"),
            QStringLiteral("gamekit"),
            QStringLiteral("animoji"),
            QStringLiteral("preview"),
            QStringLiteral("textedit"),
            QStringLiteral("quick look"),
            QStringLiteral("quicklook"),
            QStringLiteral("findmy"),
            QStringLiteral("freeform"),
            QStringLiteral("voicememos"),
            QStringLiteral("stickies"),
            QStringLiteral("quicktime player"),
            QStringLiteral("image capture"),
            QStringLiteral("screen sharing"),
            QStringLiteral("script editor"),
            QStringLiteral("keychain access"),
            QStringLiteral("instruments"),
            // The system: desktop, search, sharing, diagnostics
            QStringLiteral("apple"),
            QStringLiteral("dock"),
            QStringLiteral("finder"),
            QStringLiteral("spotlight"),
            QStringLiteral("metadata"),
            QStringLiteral("sharing"),
            QStringLiteral("controlcenter"),
            QStringLiteral("donotdisturb"),
            QStringLiteral("crashreporter"),
            QStringLiteral("diagnosticreports"),
            QStringLiteral("bluetooth"),
            QStringLiteral("corecapture"),
            QStringLiteral("diskimages"),
            QStringLiteral("colorsync"),
            QStringLiteral("desktop pictures"),
            QStringLiteral("screen savers"),
            QStringLiteral("softwareupdate"),
            QStringLiteral("syncedpreferences"),
            QStringLiteral("autosave information"),
            QStringLiteral("frontboard"),
            QStringLiteral("lockdownmode"),
            QStringLiteral("studentd"),
            QStringLiteral("finance"),
            QStringLiteral("datadeliveryservices"),
            // Where the system keeps its own configuration in /Library/Preferences and Application Support
            QStringLiteral("systemconfiguration"),
            QStringLiteral("opendirectory"),
            QStringLiteral("directoryservice"),
            QStringLiteral("mobilemeaccounts"),
            QStringLiteral("logging"),
            QStringLiteral("featureflags"),
            QStringLiteral(".globalpreferences"),
            QStringLiteral("applepushservice"),
            QStringLiteral("com.apple.tcc"),
            QStringLiteral("audio"),
            QStringLiteral("security"),
            QStringLiteral("xsan"),
        };
        // Apple's applications sold apart, whether or not this Mac has them: their data outlives them.
        kept.applications = {
            QStringLiteral("final cut pro"),
            QStringLiteral("final cut pro trial"),
            QStringLiteral("final cut express"),
            QStringLiteral("final cut studio"),
            QStringLiteral("motion"),
            QStringLiteral("compressor"),
            QStringLiteral("logic"),
            QStringLiteral("logic pro"),
            QStringLiteral("logic pro x"),
            QStringLiteral("mainstage"),
            QStringLiteral("mainstage 3"),
            QStringLiteral("soundtrack pro"),
            QStringLiteral("dvd studio pro"),
            QStringLiteral("pages"),
            QStringLiteral("numbers"),
            QStringLiteral("keynote"),
            QStringLiteral("iwork"),
            QStringLiteral("imovie"),
            QStringLiteral("garageband"),
            QStringLiteral("aperture"),
            QStringLiteral("iphoto"),
            QStringLiteral("ibooks author"),
            QStringLiteral("xcode"),
            QStringLiteral("apple configurator"),
            QStringLiteral("apple configurator 2"),
            QStringLiteral("transporter"),
            QStringLiteral("reality composer"),
            QStringLiteral("reality converter"),
            QStringLiteral("sf symbols"),
            QStringLiteral("swift playgrounds"),
            QStringLiteral("testflight"),
            QStringLiteral("remote desktop"),
            QStringLiteral("apple remote desktop"),
            QStringLiteral("server"),
            QStringLiteral("macos server"),
            QStringLiteral("pro video formats"),
            // Apple's older applications, gone from sale; their data stays behind on many Macs.
            QStringLiteral("iweb"),
            QStringLiteral("idvd"),
            QStringLiteral("livetype"),
            QStringLiteral("ilife"),
            QStringLiteral("isync"),
            QStringLiteral("ichat"),
            QStringLiteral("front row"),
            QStringLiteral("dashcode"),
            QStringLiteral("quartz composer"),
            QStringLiteral("iphoto library"),
            QStringLiteral("imovie hd"),
            QStringLiteral("itunes producer"),
            QStringLiteral("appleworks"),
            QStringLiteral("soundtrack"),
            QStringLiteral("waveburner"),
            QStringLiteral("logic express"),
            QStringLiteral("logic studio"),
            QStringLiteral("cinema tools"),
            QStringLiteral("color"),
            QStringLiteral("shake"),
            QStringLiteral("qmaster"),
            QStringLiteral("apple qmaster"),
            QStringLiteral("final cut server"),
            QStringLiteral("podcast producer"),
            QStringLiteral("podcast capture"),
            QStringLiteral("xgrid"),
            QStringLiteral("server admin"),
            QStringLiteral("workgroup manager"),
            QStringLiteral("xsan admin"),
            QStringLiteral("sherlock"),
        };
        // The system's own jobs and settings outside Apple's namespace (printing).
        kept.namespaces = {QStringLiteral("org.cups")};
        return kept;
    }();
    return names;
}

namespace {

// How many of the system's launch jobs are read, at most: it has a few hundred. Past it a job
// still counts by its file's name; a name cut off would lose its protection.
constexpr qsizetype appleJobsRead = 4096;
// A launch job's property list is a few kilobytes.
constexpr qint64 appleJobLimit = 256 * 1024;

// Cuts the last extension only: photos library.photoslibrary becomes photos library. A dot in
// first place does not count as the start of an extension, so .globalpreferences stays whole
// instead of becoming empty.
QString withoutExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// The way names enter the sets while the system is read: lower-cased, as owns() needs them, and
// with empty ones dropped so that callers may pass a missing value straight on.
void addName(QSet<QString> &names, const QString &name)
{
    if (!name.isEmpty())
        names.insert(name.toLower());
}

// The name a bundle's Info.plist gives it, lower-cased; empty when it gives none.
QString signedName(const QString &bundle)
{
    const auto info = Bundle::at(bundle);
    if (!info)
        return {};
    // The order decides: the first key with text wins. For an application proven to be Apple's
    // this one result is both the name searched for and the name exempted from the protection of
    // Apple's applications.
    for (const char *key : {"CFBundleName", "CFBundleDisplayName", "CFBundleExecutable"}) {
        const QString name = info->string(QLatin1String(key)).value_or(QString());
        if (!name.isEmpty())
            return name.toLower();
    }
    return {};
}

// A bundle by its folder's name and the names its Info.plist gives it.
void addBundle(QSet<QString> &names, const QString &path, const BundleInfo &bundle)
{
    // Keeps the folder's name beside the names from the Info.plist, because data may be filed
    // under either. In contrast to signedName(), each of the three keys is added, not just the
    // first one filled.
    addName(names, withoutExtension(path.section(QLatin1Char('/'), -1)));
    for (const char *key : {"CFBundleName", "CFBundleDisplayName", "CFBundleExecutable"})
        addName(names, bundle.string(QLatin1String(key)).value_or(QString()));
}

} // namespace

// Adds to the fixed names what the system under root really contains. The root is put in front of
// each path, so a different folder tree can be read in the same way. What cannot be read adds
// nothing, and the names from kept() remain in force.
AppleNames AppleNames::read(const QString &root)
{
    AppleNames names = kept();
    // macOS's applications are the system's; Apple's among the others are its applications'.
    for (const QString &path : MalwareScanner::applicationBundles({root + QStringLiteral("/System/Applications")})) {
        if (const auto bundle = Bundle::at(path))
            addBundle(names.system, path, *bundle);
    }
    for (const QString &path : MalwareScanner::applicationBundles({root + QStringLiteral("/Applications")})) {
        const auto bundle = Bundle::at(path);
        // The identifier alone is enough here, without a look at the signature: a name added to
        // this set can only withhold more from other applications, never offer more.
        if (bundle && isInAppleNamespace(bundle->identifier().value_or(QString())))
            addBundle(names.applications, path, *bundle);
    }
    // The system's own programs and bundles, by their names.
    const QString coreServices = root + QStringLiteral("/System/Library/CoreServices");
    // The plain listing also covers entries that are not applications. The pass over the bundles
    // below then adds the names from their Info.plist files, which may differ from the folder
    // names.
    for (const QString &name : listNames(coreServices))
        addName(names.system, withoutExtension(name));
    for (const QString &path : MalwareScanner::applicationBundles({coreServices})) {
        if (const auto bundle = Bundle::at(path))
            addBundle(names.system, path, *bundle);
    }
    for (const char *frameworks : {"/System/Library/Frameworks", "/System/Library/PrivateFrameworks"}) {
        for (const QString &name : listNames(root + QLatin1String(frameworks)))
            addName(names.system, withoutExtension(name));
    }
    // The identifiers of the system's public frameworks, which are not all in Apple's namespace
    // (Kerberos' is edu.mit.Kerberos): data kept under them is the system's.
    const QString frameworks = root + QStringLiteral("/System/Library/Frameworks");
    qsizetype frameworksRead = 0;
    for (const QString &name : listNames(frameworks)) {
        // The counter moves only for names ending in .framework, because the first test ends the
        // condition for others. Once the limit is reached, further identifiers are not read, but
        // the frameworks' names are already in the set from the loop above.
        if (!name.endsWith(QLatin1String(".framework")) || frameworksRead++ >= appleJobsRead)
            continue;
        const PropertyList::Parsed info = PropertyList::readFile(
            frameworks + QLatin1Char('/') + name + QStringLiteral("/Resources/Info.plist"), appleJobLimit,
            UntrustedFile::Links::Follow); // Resources is a link into Versions on the system's volume
        const QString identifier =
            PropertyList::string(info.value, QStringLiteral("CFBundleIdentifier")).value_or(QString());
        // Identifiers in Apple's namespace need no entry, since leftovers() recognises that
        // namespace by itself for applications that are not Apple's.
        if (!isInAppleNamespace(identifier) && isUsableIdentifier(identifier))
            addName(names.system, identifier);
    }
    // The system's launch jobs: their labels, the programs they start, and the namespaces of
    // labels outside Apple's.
    for (const char *jobs : {"/System/Library/LaunchDaemons", "/System/Library/LaunchAgents"}) {
        const QString folder = root + QLatin1String(jobs);
        qsizetype read = 0;
        for (const QString &name : listNames(folder)) {
            if (!name.endsWith(QLatin1String(".plist")))
                continue;
            // The file name without its .plist ending, six characters, counts as a label too. That
            // keeps a job protected when its property list is not read or holds no label.
            QStringList labels = {name.chopped(6)};
            const PropertyList::Parsed job = read++ < appleJobsRead
                                                 ? PropertyList::readFile(folder + QLatin1Char('/') + name,
                                                                          appleJobLimit, UntrustedFile::Links::Refuse)
                                                 : PropertyList::Parsed{};
            if (const auto label = PropertyList::string(job.value, QStringLiteral("Label")))
                labels.append(*label);
            // Apple's namespace is Apple's already, and its applications' own names in it are theirs.
            for (const QString &label : labels) {
                if (isInAppleNamespace(label))
                    continue;
                addName(names.system, label);
                // The first two parts of a label become a protected namespace only if something
                // follows them: org.cups.cupsd has three parts and gives org.cups, whereas a label
                // of just two parts is added as a name alone. Without that condition a single
                // short label would protect everything beneath it.
                const QStringList parts = label.toLower().split(QLatin1Char('.'));
                const QString space = parts.mid(0, 2).join(QLatin1Char('.'));
                if (parts.size() > 2 && isUsableIdentifier(space) && !names.namespaces.contains(space))
                    names.namespaces.append(space);
            }
            // A job names its program either directly or as the first of its arguments, so the
            // second is tried when the first is missing or empty. Only the last part of the path
            // is kept: /usr/sbin/cupsd gives cupsd.
            QString program = PropertyList::string(job.value, QStringLiteral("Program")).value_or(QString());
            if (program.isEmpty()) {
                const QVariantList arguments =
                    PropertyList::array(job.value, QStringLiteral("ProgramArguments")).value_or(QVariantList());
                if (!arguments.isEmpty() && arguments.first().typeId() == QMetaType::QString)
                    program = arguments.first().toString();
            }
            addName(names.system, program.section(QLatin1Char('/'), -1));
        }
    }
    return names;
}

// Tells whether an entry, already lower-cased, belongs to Apple. It is tried whole and without its
// last extension, so .globalpreferences.plist is caught by .globalpreferences. The own name lifts
// only the protection of the applications set, not that of system or of the namespaces.
bool AppleNames::owns(const QString &lowerEntry, const QString &own) const
{
    for (const QString &name : {lowerEntry, withoutExtension(lowerEntry)}) {
        if (system.contains(name) || (name != own && applications.contains(name)))
            return true;
    }
    // The dot after the namespace keeps strangers with a similar start out of it:
    // org.cups.printers belongs to org.cups, org.cupsfan does not.
    return std::any_of(namespaces.cbegin(), namespaces.cend(), [&lowerEntry](const QString &space) {
        return lowerEntry == space || lowerEntry.startsWith(space + QLatin1Char('.'));
    });
}

// Applications that apps() leaves out of its list. The comparison there is exact and respects
// case, so an identifier has to be entered in its precise spelling.
const QSet<QString> &protectedIDs()
{
    static const QSet<QString> ids = {QStringLiteral("com.apple.Safari"), QStringLiteral("com.apple.finder"),
                                      QStringLiteral("com.apple.systempreferences")};
    return ids;
}

// Lower-cased names too common to point to one application. leftovers() does not search by such a
// name, as the folder found would often be shared by several programs; the identifier can still
// find items.
const QSet<QString> &genericNames()
{
    static const QSet<QString> names = {
        QStringLiteral("google"),  QStringLiteral("adobe"),  QStringLiteral("microsoft"), QStringLiteral("apple"),
        QStringLiteral("mozilla"), QStringLiteral("update"), QStringLiteral("updater"),   QStringLiteral("helper"),
        QStringLiteral("app"),     QStringLiteral("data"),   QStringLiteral("cache"),     QStringLiteral("caches"),
        QStringLiteral("logs"),    QStringLiteral("temp"),   QStringLiteral("settings"),
    };
    return names;
}

QString ownBundleID()
{
    if (const auto bundle = Bundle::main()) {
        if (const auto identifier = bundle->identifier(); identifier && !identifier->isEmpty())
            return *identifier;
    }
    return fixedOwnID;
}

std::optional<QDateTime> lastUsed(const QString &bundle) { return Spotlight::lastUsedDate(bundle); }

// Lists the applications of this Mac without the running program itself.
QList<RemovableApp> apps() { return apps(MalwareScanner::applicationBundles(), ownBundleID()); }

// Works in two passes: the first filters and fills in what is cheap to read, the second adds sizes
// and checks signatures. The second calls signerOf from several threads at once, so the function
// passed in must allow that. The result keeps the order of the given bundles, however the threads
// finish.
QList<RemovableApp> apps(const QStringList &bundles, const QString &ownID,
                         const std::function<Signer(const QString &)> &signerOf)
{
    // The cheap checks first: a dropped bundle is never measured.
    QList<RemovableApp> found;
    for (const QString &path : bundles) {
        if (path.startsWith(QLatin1String("/System/")))
            continue;
        const auto bundle = Bundle::at(path);
        if (!bundle)
            continue;
        const auto identifier = bundle->identifier();
        // Without an identifier there is nothing reliable to search by, so such a bundle is not
        // listed at all.
        if (!identifier || *identifier == ownID || protectedIDs().contains(*identifier))
            continue;
        RemovableApp app;
        app.url = path;
        app.name = FileManager::displayName(path).remove(QStringLiteral(".app"));
        app.bundleID = *identifier;
        app.version = bundle->string(QStringLiteral("CFBundleShortVersionString")).value_or(QString());
        app.lastUsed = lastUsed(path);
        // Only a receipt so far: the signature is read with the size.
        app.fromAppStore = exists(path + QStringLiteral("/Contents/_MASReceipt/receipt"));
        found.append(app);
    }

    // Each bundle measured on one thread; several bundles at once, results in place.
    std::atomic<qsizetype> next{0};
    // Each thread draws the next free index from the shared counter, so an element is written by
    // one thread alone and needs no lock. This holds only while the list is neither resized nor
    // copied: writing through found[at] on a shared QList would make it detach, with several
    // threads doing so at once.
    const auto work = [&] {
        for (qsizetype at = next++; at < found.size(); at = next++) {
            RemovableApp &app = found[at];
            app.size = FolderSize::allocated(app.url, 1);
            // Any program can carry Apple's identifier or a receipt file; only the signature
            // tells Apple's and the App Store's own from their look-alikes.
            const bool applesID = isInAppleNamespace(app.bundleID);
            // Reading a signature is skipped when it could change nothing: without Apple's
            // namespace fromApple cannot become true, and without a receipt there is no App Store
            // claim to confirm.
            if (!applesID && !app.fromAppStore)
                continue;
            const Signer signer = signerOf(app.url);
            app.fromApple = applesID && signer.kind == Signer::Kind::Apple;
            app.fromAppStore = app.fromAppStore && signer.isTrusted();
        }
    };
    // hardware_concurrency() may return 0 when the number is unknown; the clamp makes that 1 and
    // stops at 8 on larger machines.
    const int threads = int(std::clamp<qsizetype>(std::thread::hardware_concurrency(), 1, 8));
    std::vector<std::thread> workers;
    // Counts from 1 because the calling thread does a share of the work itself. With 3 bundles and
    // 8 threads allowed, two workers are started and the caller is the third; for an empty list or
    // a single bundle none is started.
    for (int i = 1; i < std::min<qsizetype>(threads, found.size()); ++i)
        workers.emplace_back(work);
    work();
    // The workers hold references to found, next and signerOf, so they must have ended before this
    // function returns.
    for (std::thread &worker : workers)
        worker.join();
    return found;
}

// Checks whether an identifier may serve as a file name and as a search key. Only ASCII letters,
// digits, dot, hyphen and underscore pass, so there can be no slash, and ../Documents fails on
// several counts. leftovers() relies on this when it appends the identifier to the path of the
// containers.
bool isUsableIdentifier(const QString &bundleID)
{
    if (bundleID.isEmpty() || bundleID.size() > 255 || bundleID.contains(QLatin1String("..")))
        return false;
    if (bundleID.startsWith(QLatin1Char('-')) || bundleID.startsWith(QLatin1Char('.'))
        || bundleID.endsWith(QLatin1Char('.')))
        return false;
    return std::all_of(bundleID.cbegin(), bundleID.cend(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.'
               || c == u'-' || c == u'_';
    });
}

bool isInAppleNamespace(const QString &bundleID) { return AppIdentity::isInAppleNamespace(bundleID); }

// An identifier such as com.other.app.plist would be equal to the name of another application's
// settings file and would find it as its own. identifierUse() therefore gives identifiers with
// these endings no reach at all.
bool endsInFileExtension(const QString &bundleID)
{
    // The kinds of file the searched folders hold by name: an identifier ending so spells a file.
    static const QSet<QString> extensions = {
        QStringLiteral("plist"),     QStringLiteral("binarycookies"),
        QStringLiteral("cookies"),   QStringLiteral("savedstate"),
        QStringLiteral("db"),        QStringLiteral("sqlite"),
        QStringLiteral("sqlite3"),   QStringLiteral("sqlitedb"),
        QStringLiteral("storedata"), QStringLiteral("json"),
        QStringLiteral("xml"),       QStringLiteral("log"),
        QStringLiteral("txt"),       QStringLiteral("dat"),
        QStringLiteral("keychain"),  QStringLiteral("keychain-db"),
        QStringLiteral("bom"),       QStringLiteral("lock"),
        QStringLiteral("pid"),       QStringLiteral("wal"),
        QStringLiteral("shm"),
    };
    // Only what follows the last dot is compared, in lower case. An identifier without a dot has
    // no extension, even if it is the word plist itself.
    const qsizetype dot = bundleID.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && extensions.contains(bundleID.mid(dot + 1).toLower());
}

// Reads in two steps: first whether the signature is trusted and whether it is Apple's, then the
// team and the application groups. If the second step fails, the bundle stays trusted but has no
// team and no groups, so nothing can be found through a team prefix or an entitlement.
AppSignature signatureOf(const QString &bundle)
{
    AppSignature signature;
    const Signer signer = CodeCheck::signer(bundle);
    if (!signer.isTrusted())
        return signature;
    signature.trusted = true;
    signature.apple = signer.kind == Signer::Kind::Apple;
    // Team and entitlements from the very signature found trusted, held once read.
    std::optional<CodeSigning::StaticCode> code;
    std::optional<CodeSigning::Requirement> trusted;
    CodeSigning::SigningInformation information;
    // The order matters: the code and the requirement are dereferenced in the validity check,
    // which is reached only when both were created. The requirement asks for a certificate chain
    // that leads to Apple, and the flag leaves the bundle's sealed resources out of this second
    // check.
    if (CodeSigning::createHeldCode(bundle, code) != CodeSigning::errSecSuccess
        || CodeSigning::createRequirement(QStringLiteral("anchor apple generic"), trusted) != CodeSigning::errSecSuccess
        || CodeSigning::checkValidity(*code, CodeSigning::kSecCSDoNotValidateResources, &*trusted)
               != CodeSigning::errSecSuccess
        || CodeSigning::copySigningInformation(*code, information) != CodeSigning::errSecSuccess)
        return signature;
    signature.team = information.teamIdentifier;
    const auto groups = PropertyList::array(information.entitlements.value_or(QVariantMap()),
                                            QStringLiteral("com.apple.security.application-groups"));
    for (const QVariant &group : groups.value_or(QVariantList())) {
        // Entitlements are free-form property list data, so an element that is not text is passed
        // over rather than turned into an empty group name.
        if (group.typeId() == QMetaType::QString)
            signature.groups.append(group.toString());
    }
    return signature;
}

// Decides how far an identifier may reach, by its form. Without a dot, as in Foo, it names only
// its container; with one dot, as in com.foo, only exact entries; with two or more, as in
// com.foo.App, also everything beneath it. An unusable one, one that ends like a file, or one in
// Apple's namespace without Apple's signature gets None.
IdentifierUse identifierUse(const QString &bundleID, bool signedByApple)
{
    if (!isUsableIdentifier(bundleID) || (isInAppleNamespace(bundleID) && !signedByApple)
        || endsInFileExtension(bundleID))
        return IdentifierUse::None;
    if (!bundleID.contains(QLatin1Char('.')))
        return IdentifierUse::Container;
    // One dot usually leaves just a maker's domain. Taken as a prefix, com.foo would reach the
    // data of each application that maker has.
    if (bundleID.count(QLatin1Char('.')) < 2)
        return IdentifierUse::Exact;
    return IdentifierUse::Prefix;
}

// Describes the running Mac for leftovers(). The applications of the system are included in the
// list because they, too, may claim names and identifiers against the one being removed.
Places Places::current()
{
    Places places;
    places.home = QDir::homePath();
    places.signature = &signatureOf;
    places.appleNames = AppleNames::read();
    places.applications = MalwareScanner::applicationBundles(
        {QStringLiteral("/Applications"), places.home + QStringLiteral("/Applications"),
         QStringLiteral("/System/Applications"), QStringLiteral("/System/Library/CoreServices")});
    return places;
}

// Gathers the places anew on each call, which means reading the system's folders again. To search
// for several applications, Places::current() can be called once and passed to the other overload.
QList<Leftover> leftovers(const RemovableApp &app) { return leftovers(app, Places::current()); }

// Builds the search key and the vetoes first, then searches the folder table, the container, the
// group containers and the receipts, and sorts what was found. The key is only ever weakened on
// the way down, so the checks before the search can take reach away but cannot give it back.
// Without a signature function in places the application is treated as unsigned.
QList<Leftover> leftovers(const RemovableApp &app, const Places &places)
{
    // An identity in Apple's namespace that the bundle cannot prove gets nothing, by name neither.
    const AppSignature signature = places.signature ? places.signature(app.url) : AppSignature();
    const bool apple = signature.apple;
    if (isInAppleNamespace(app.bundleID) && !apple)
        return {};
    // Apple's own application keeps what answers to its own name, as its signed Info.plist gives
    // it: a folder's name is anyone's to change. Nothing else of Apple's is anybody's leftover,
    // whichever rule finds it.
    const QString ownName = apple ? signedName(app.url) : QString();
    // For an Apple application whose Info.plist gives no name this is empty, and the search by
    // name is then off; the identifier still works.
    const QString nameKey = apple ? ownName : app.name.toLower();
    // Expects a lower-cased entry. An Apple application may find entries in Apple's namespace, but
    // the system's names and those of Apple's other applications stay closed to it. For others
    // ownName is empty and exempts nothing.
    const auto applesData = [&](const QString &entry) {
        return (!apple && isInAppleNamespace(entry)) || places.appleNames.owns(entry, ownName);
    };
    // The text is lower-cased for comparing, while the use is derived from the identifier as
    // written. The steps below may lower the use to Container or None.
    Key key{app.bundleID.toLower(), identifierUse(app.bundleID, apple)};
    // Anyone may write any identifier into a bundle: without a trusted signature it names only
    // its own container.
    if (key.reaches() && !(apple || signature.trusted))
        key.use = IdentifierUse::Container;
    // One of Apple's names is no identifier of a stranger's: it finds its container at most.
    if (key.reaches() && !apple && places.appleNames.owns(key.text))
        key.use = IdentifierUse::Container;
    const Claims others = claimsOf(places, app, signature);
    // Another bundle with our identifier that is not proven ours keeps all the identifier names.
    if (std::any_of(others.identifiers.cbegin(), others.identifiers.cend(),
                    [&key](const Key &other) { return other.text == key.text; }))
        key.use = IdentifierUse::None;
    // What another application's longer identifier names is its data, not ours: com.x.App's
    // prefix reaches com.x.App.beta's files.
    const auto anotherApps = [&](const QString &entry) {
        // Only identifiers longer than ours count here, as an equal one has already set the key to
        // None above. For the key com.x.app and another application com.x.app.beta,
        // com.x.app.beta.plist is held back and com.x.app.plist remains ours.
        return std::any_of(others.identifiers.cbegin(), others.identifiers.cend(), [&](const Key &other) {
            return other.text.size() > key.text.size() && other.text.startsWith(key.text)
                   && (entry == other.text || entry.startsWith(other.text + QLatin1Char('.'))
                       || entry.startsWith(other.text + QLatin1Char('-')));
        });
    };
    // A name of dots or blanks alone names nothing; nor does one that Apple's data or another
    // application on the Mac would claim.
    const bool usableName =
        characterCount(nameKey) >= 4 && !genericNames().contains(nameKey)
        && std::any_of(nameKey.cbegin(), nameKey.cend(), [](QChar c) { return c.isLetterOrNumber(); })
        && !applesData(nameKey) && !others.claim(nameKey);
    // Our own items are never offered, whatever an application is called.
    const Key own{places.ownID.toLower(), identifierUse(places.ownID, true)};

    QList<Leftover> found;
    // Paths already offered. Caches is searched by two rules, so the same entry may be met twice,
    // and a second listing would count its size double.
    QSet<QString> taken;
    const auto add = [&](const QString &path, const QString &place, Leftover::Kind kind, bool needsAdmin,
                         bool isContainer, bool measure, bool byNameOnly = false) {
        // The first find wins with its place, kind and flags; a later rule does not correct them.
        // The flags must therefore be right at the first match.
        if (taken.contains(path))
            return;
        taken.insert(path);
        Leftover item;
        item.url = path;
        item.place = place;
        // Without measuring, the size stays empty, and the item is sorted like one of size 0.
        item.size = measure ? measured(path) : std::nullopt;
        item.kind = std::move(kind);
        item.needsAdmin = needsAdmin;
        item.isContainer = isContainer;
        item.byNameOnly = byNameOnly;
        found.append(item);
    };

    const QString userLibrary = places.home + QStringLiteral("/Library");
    // The user's Library comes first, then the system's. The same flag selects the root folder,
    // the column of the table and the kind, and marks finds in the system's Library as needing an
    // administrator.
    for (const bool system : {false, true}) {
        const QString root = system ? places.systemLibrary : userLibrary;
        for (const Folder &folder : folders) {
            if (!(system ? folder.system : folder.user))
                continue;
            const QString base = root + QLatin1Char('/') + QLatin1String(folder.path);
            // A folder that does not exist or cannot be read gives an empty list, so it is passed
            // over without a special case.
            for (const QString &name : listNames(base)) {
                const QString entry = name.toLower();
                // The vetoes stand before the matching, so they hold for finds by identifier and
                // by name alike. Adding a rule below keeps this protection; moving the matching
                // above it would lose it.
                if (own.prefix(entry) || applesData(entry) || anotherApps(entry))
                    continue;
                const bool byIdentifier = folder.rule == Rule::Prefix ? key.prefix(entry) : key.exact(entry);
                // A name must be equal to the entry as a whole, never just its start, since names
                // are far less distinctive than identifiers. usableName also requires at least
                // four characters: an application called Abc is not searched by name at all.
                const bool byName = folder.rule == Rule::Name && usableName && entry == nameKey;
                if (!byIdentifier && !byName)
                    continue;
                // The last argument marks a find that rests on the name alone. key.prefix() is
                // asked again because a Name row tests only the bare identifier: an entry equal to
                // the name may also start with the identifier, and the Prefix row for Caches would
                // come too late to say so, as the path is then taken.
                add(base + QLatin1Char('/') + name, QLatin1String(folder.place),
                    Leftover::Kind{system ? folder.systemKind : folder.userKind, {}}, system, false, true,
                    !byIdentifier && !key.prefix(entry));
            }
        }
    }

    // A key at Container is enough to enter here, whereas None, set for instance when an unproven
    // bundle shares the identifier, rules out the container, the groups and the receipts together.
    if (key.use != IdentifierUse::None && !own.prefix(key.text)) {
        const QString container = userLibrary + QStringLiteral("/Containers/") + app.bundleID;
        // A container that holds nothing but the system's metadata is not worth offering and is
        // left out. The path uses the identifier in its original spelling, and None has already
        // excluded any that could not be a file name.
        if (!applesData(key.text) && exists(container) && !isEmptyContainerShell(container))
            add(container, QStringLiteral("App-Container"), Leftover::Kind::file(), false, true, true);

        // A group is shared by whoever its entitlements name: an ending proves nothing. A team
        // prefix is the team's own (macOS lets no other team use it).
        const QString groups = userLibrary + QStringLiteral("/Group Containers");
        // Empty when no team was read. The test for emptiness below is then essential, because
        // every name starts with an empty prefix and each group would pass as the team's own.
        const QString teamPrefix = signature.team ? *signature.team + QLatin1Char('.') : QString();
        for (const QString &name : listNames(groups)) {
            const QString entry = name.toLower();
            if (own.prefix(entry) || applesData(entry))
                continue;
            const bool ownTeam = !teamPrefix.isEmpty() && name.startsWith(teamPrefix);
            // An entitlement alone is not enough: the group must be named in it exactly, case
            // included, and carry either the application's own team prefix or the form group.,
            // unless the application is Apple's.
            const bool entitled =
                signature.groups.contains(name) && (apple || ownTeam || name.startsWith(QLatin1String("group.")));
            // Finds the team's group named after the application even when no entitlement lists
            // it. With the team ABCDE12345 the prefix has 11 characters, so ABCDE12345.com.x.App
            // leaves com.x.app to compare with the key.
            const bool teamAndIdentifier = ownTeam && key.reaches() && entry.mid(teamPrefix.size()) == key.text;
            if (entitled || teamAndIdentifier)
                add(groups + QLatin1Char('/') + name, QStringLiteral("Gemeinsamer App-Container"),
                    Leftover::Kind::file(), false, true, true);
        }

        // Receipts are looked up only for a key that reaches beyond its container. Any other gets
        // an empty list, and the loop does nothing.
        for (const QString &name : key.reaches() ? listNames(places.receipts) : QStringList()) {
            if (!name.endsWith(QLatin1String(".plist")))
                continue;
            // The package identifier is the file name without .plist. It keeps its case for the
            // leftover's kind, while the lower-cased copy is used for matching.
            const QString package = name.chopped(6);
            const QString lower = package.toLower();
            // Tested without Key::prefix(), whose list of file endings makes no sense for package
            // identifiers. A Prefix key com.x.app accepts the package com.x.app.pkg; an Exact key
            // accepts only its own text.
            const bool matches = lower == key.text
                                 || (key.use == IdentifierUse::Prefix
                                     && (lower.startsWith(key.text + QLatin1Char('.'))
                                         || lower.startsWith(key.text + QLatin1Char('-'))));
            // Receipts need an administrator and are not measured, so they have no size and come
            // after the items that have one.
            if (matches && !own.prefix(lower) && !applesData(lower) && !anotherApps(lower))
                add(places.receipts + QLatin1Char('/') + name, QStringLiteral("Installationsbeleg"),
                    Leftover::Kind::receipt(package), true, false, false);
        }
    }

    // Largest first. Items without a size count as 0 and go to the end, and the stable sort keeps
    // the order of the search among equals, so repeated scans do not shuffle them.
    std::stable_sort(found.begin(), found.end(),
                     [](const Leftover &a, const Leftover &b) { return a.size.value_or(0) > b.size.value_or(0); });
    return found;
}

// Returns an empty list when the folder cannot be read, which looks just like an empty folder. A
// caller for whom the difference matters must pass ok, which is true only if the listing was
// reported complete.
QStringList listNames(const QString &folder, bool *ok, bool followLink)
{
    bool complete = false;
    const auto names = FileWalk::names(folder, followLink, nullptr, &complete).value_or(std::vector<std::string>{});
    QStringList result;
    result.reserve(qsizetype(names.size()));
    for (const std::string &name : names)
        result.append(QString::fromStdString(name));
    if (ok)
        *ok = complete;
    return result;
}

bool isEmptyContainerShell(const QString &folder)
{
    // A link in the container's place is not a container: it is never looked through.
    bool ok = false;
    const QStringList names = listNames(folder, &ok, false);
    // An empty folder counts as a shell too, since all_of is true for an empty list. That is why
    // ok is tested first: a failed listing is also empty, and without the test an unreadable
    // container would pass as having no content.
    return ok
           && std::all_of(names.cbegin(), names.cend(), [](const QString &name) { return name == containerMetadata; });
}

} // namespace AppRemoverScan
