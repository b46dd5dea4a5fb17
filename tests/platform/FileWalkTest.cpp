/*
 * Tests the folder walk on real trees in temporary folders: what it reports, in which order, what
 * it leaves out and what it tells as unseen. Most tests build a `Tree`, run `walked` for the
 * worker counts in `everyWay` and compare the lines `described` makes of the entries, so the
 * sequential walk and the parallel collect are held to one expected list. Further tests check the
 * package rules, on names and property lists in memory and on application folders written to disk.
 * A `Tree` removes its folder when it goes, so it has to outlive the walks over it.
 */
#include "FileWalk.h"
#include "AsNobody.h"
#include "Packages.h"
#include "PropertyList.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using FileWalk::Entry;
using FileWalk::Kind;
using FileWalk::Options;
using FileWalk::Step;
using Rule = std::function<Step(const Entry &)>;

// The tests keep paths as bytes while the walk takes a QString; decodeName is Qt's conversion for
// file names.
QString q(const std::string &path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// A folder tree in a fresh temporary folder, removed afterwards whatever its modes.
class Tree
{
public:
    Tree()
    {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/filewalk-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable string
        // and `root` is taken from it after the call. The new folder has mode 0700, which is why
        // the mode is widened next.
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        ::chmod(root.c_str(), 0755); // walked as another user too
    }

    ~Tree()
    {
        // The overloads that take an error code report file system errors instead of throwing
        // them, which a destructor must not do.
        std::error_code error;
        // Folders get a usable mode before anything is removed, since remove_all cannot list a
        // folder of mode 000. The iterator yields a folder before it opens it, so the chmod in the
        // loop comes in time for the step down.
        for (auto it = std::filesystem::recursive_directory_iterator(root, error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            // is_directory and chmod both follow links. Without the first check a link to a folder
            // would have its target's mode changed, and that target can lie outside the tree.
            if (!it->is_symlink(error) && it->is_directory(error))
                ::chmod(it->path().c_str(), 0755);
        }
        std::filesystem::remove_all(root, error);
    }

    std::string path(const std::string &relative) const { return root + "/" + relative; }

    // A relative path ending in "/" is a folder, anything else a file of `bytes` bytes.
    void add(const std::vector<std::string> &relatives, std::size_t bytes = 1)
    {
        // mkdir makes a single level, so a list has to name a folder before its contents: "a/",
        // then "a/x/", then "a/x/y". An empty name is not allowed, as back() needs a last
        // character.
        for (const std::string &relative : relatives) {
            if (relative.back() == '/') {
                EXPECT_EQ(::mkdir(path(relative).c_str(), 0755), 0) << relative;
                continue;
            }
            const int fd = ::open(path(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            EXPECT_GE(fd, 0) << relative;
            const std::string data(bytes, 'x');
            // A size of 0 is valid: write then returns 0 and an empty file remains. `generate` can
            // ask for that when it draws 0 at its deepest level.
            EXPECT_EQ(::write(fd, data.data(), data.size()), ssize_t(data.size()));
            ::close(fd);
        }
    }

    void link(const std::string &target, const std::string &relative)
    {
        // The target is stored as text and need not exist. A relative target counts from the
        // folder holding the link, not from `root`.
        EXPECT_EQ(::symlink(target.c_str(), path(relative).c_str()), 0) << relative;
    }

    // Has no "/" at its end; `path` and `described` both add it themselves.
    std::string root;
};

// An entry as the tests compare it: its path below `root`, "/" after a folder, "@" after a link,
// "|" after anything else that is not a regular file, " pkg" after a package.
std::string described(const std::string &root, const Entry &entry)
{
    std::string text(entry.path);
    // For "/" a further slash would give "//", which "/usr" does not start with, and each entry
    // would be taken for one outside the root.
    const std::string prefix = root == "/" ? root : root + "/";
    // A path that does not start with the root is kept whole and marked, so that it fails the
    // comparison instead of passing for an entry of the tree.
    if (text.compare(0, prefix.size(), prefix) == 0)
        text.erase(0, prefix.size());
    else
        text = "outside the root: " + text;
    text += entry.kind == Kind::Folder ? "/" : entry.kind == Kind::Link ? "@" : entry.kind == Kind::Other ? "|" : "";
    if (entry.isPackage)
        text += " pkg";
    return text;
}

// Every entry a walk reports. workers 0: walk(); otherwise collect() with that many workers.
std::vector<std::string> walked(const std::string &root, int workers, Options options = {}, const Rule &rule = {},
                                const std::string &given = {})
{
    // An empty std::function tests as false, so a call without a rule continues into every folder.
    const auto step = [&](const Entry &entry) { return rule ? rule(entry) : Step::Continue; };
    // `given` is another spelling of the start, or another start altogether, while `described`
    // still cuts off `root`. A walk that passed the spelling on into its paths would therefore
    // show up in the result.
    const QString start = q(given.empty() ? root : given);
    std::vector<std::string> seen;
    if (workers == 0) {
        FileWalk::walk(start, options, [&](const Entry &entry) {
            seen.push_back(described(root, entry));
            return step(entry);
        });
        return seen;
    }
    options.workers = workers;
    // The values are compared in the order in which collect returns them. They are deliberately
    // not sorted here, since that order is part of what the tests check.
    const auto values = FileWalk::collect<std::string>(
        start, options, [&](const Entry &entry) -> std::pair<Step, std::optional<std::string>> {
            return {step(entry), described(root, entry)};
        });
    return {values.begin(), values.end()};
}

// 0 stands for walk() on its own, 1 for the collecting walk with a single worker, 2 and 8 for
// walks in which workers run side by side.
constexpr int everyWay[] = {0, 1, 2, 8};

// What the walk tells it did not see, one line per report: the folder below `root` ("." for the
// root) and "unlisted" or "bad name"; sorted, since workers tell in any order.
std::vector<std::string> unseen(const std::string &root, int workers)
{
    // Guards `folders` and `told`, as both callbacks may run on several workers at once.
    std::mutex mutex;
    std::deque<std::string> folders; // a folder's handed value is its place here + 1
    std::vector<std::string> told;
    Options options;
    options.unseen = [&](std::uint64_t handed, FileWalk::Unseen why) {
        std::lock_guard lock(mutex);
        // A report carries the value that the visit of its folder handed down. The root is not
        // visited and so has 0; the first folder is folders[0] and hands down 1, so a report with
        // 1 reads place 0. Without the shift by one the first folder could not be told from the
        // root.
        told.push_back((handed ? folders[handed - 1] : std::string(".")) + " "
                       + (why == FileWalk::Unseen::Unlisted ? "unlisted" : "bad name"));
    };
    const auto visit = [&](const Entry &entry) {
        if (entry.kind == Kind::Folder) {
            std::lock_guard lock(mutex);
            folders.push_back(described(root, entry));
            // Set after the push, so the size is already the place + 1. The field can be written
            // through a const Entry: it is how a visit passes something back to the walk.
            entry.handDown = folders.size();
        }
        return Step::Continue;
    };
    if (workers == 0) {
        FileWalk::walk(q(root), options, visit);
    } else {
        options.workers = workers;
        FileWalk::walkParallel(q(root), options, [&](const Entry &entry, int, bool &) { return visit(entry); });
    }
    std::sort(told.begin(), told.end());
    return told;
}

TEST(FileWalk, PreOrderWithNamesInByteOrder)
{
    Tree tree;
    // The names are chosen around "/", which is 0x2f: space, "-" and "." lie below it, "0" above.
    // Names are compared one level at a time, so "a" comes before "a b" as the shorter one and its
    // contents follow at once. Comparing whole paths as bytes would put "a-b" and "a.b" before
    // "a/x".
    tree.add({"a/", "a/x/", "a/x/y", "a/z", "a-b", "a b", "a.b/", "a.b/c", "B", "é", "a0/"});
    const std::vector<std::string> expected = {"B",   "a/",   "a/x/",  "a/x/y", "a/z", "a b",
                                               "a-b", "a.b/", "a.b/c", "a0/",   "é"};
    // The same tree by other spellings of its root.
    for (const std::string &given : {tree.root, tree.root + "/", tree.root + "//", tree.root + "/./"}) {
        for (int workers : everyWay)
            EXPECT_EQ(walked(tree.root, workers, {}, {}, given), expected) << given << " workers " << workers;
    }
}

TEST(FileWalk, EntryCarriesTheValuesOfLstat)
{
    Tree tree;
    tree.add({"folder/"});
    tree.add({"file"}, 5000);
    tree.link("a/target/of/length/21", "link");
    ASSERT_EQ(::mkfifo(tree.path("fifo").c_str(), 0644), 0);
    // Access and modification time are set alike. In milliseconds the fraction is cut, not
    // rounded: 123456789 ns / 1000000 = 123, so the expected value is 1700000000 * 1000 + 123.
    const timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, tree.path("file").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);

    // Holds copies of the strings, so the checks after the walk do not depend on how long an
    // entry's own data lasts.
    struct Seen {
        std::string path, name;
        Kind kind;
        qint64 allocated, size;
        std::optional<qint64> modifiedMs;
    };
    std::vector<Seen> seen;
    FileWalk::walk(q(tree.root), {}, [&](const Entry &e) {
        seen.push_back({std::string(e.path), std::string(e.name), e.kind, e.allocated, e.size, e.modifiedMs});
        return Step::Continue;
    });
    ASSERT_EQ(seen.size(), 4u);
    for (const Seen &s : seen) {
        struct stat info;
        ASSERT_EQ(::lstat(s.path.c_str(), &info), 0) << s.path;
        EXPECT_EQ(s.path, tree.path(s.name));
        // A folder carries no figures at all: both sizes are 0 and the time is empty, although
        // lstat would have values for it.
        if (s.kind == Kind::Folder) {
            EXPECT_EQ(s.allocated, 0);
            EXPECT_EQ(s.size, 0);
            EXPECT_FALSE(s.modifiedMs);
        } else {
            // st_blocks counts units of 512 bytes, whatever the block size of the file system.
            EXPECT_EQ(s.allocated, qint64(info.st_blocks) * 512) << s.name;
            EXPECT_EQ(s.size, qint64(info.st_size)) << s.name;
            EXPECT_EQ(s.modifiedMs, qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000) << s.name;
        }
    }
    // The indexes rest on the byte order of the names: "fifo", "file", "folder", "link".
    EXPECT_EQ(seen[0].name, "fifo");
    EXPECT_EQ(seen[0].kind, Kind::Other);
    EXPECT_EQ(seen[1].kind, Kind::Regular);
    EXPECT_EQ(seen[1].size, 5000);
    EXPECT_GT(seen[1].allocated, 0);
    EXPECT_EQ(seen[1].modifiedMs, 1700000000123);
    EXPECT_EQ(seen[2].kind, Kind::Folder);
    EXPECT_EQ(seen[3].kind, Kind::Link);
    // The size of a link is the length of the target's text, and "a/target/of/length/21" has 21
    // characters. That the target does not exist makes no difference.
    EXPECT_EQ(seen[3].size, 21);
}

TEST(FileWalk, LinksAreReportedNeverFollowed)
{
    Tree tree;
    tree.add({"d/", "d/f", "file"});
    // Followed, these links would list "d/f" twice, lead back to the root without end, turn in
    // circles of one and two links, or leave the tree through "..". The expected list therefore
    // holds one entry for each link and nothing below it.
    tree.link("d", "to-folder");
    tree.link(tree.root, "to-root");
    tree.link("loop", "loop");
    tree.link("ping", "pong");
    tree.link("pong", "ping");
    tree.link("nowhere", "dangling");
    tree.link("..", "up");
    const std::vector<std::string> expected = {"d/",    "d/f",   "dangling@",  "file",     "loop@",
                                               "ping@", "pong@", "to-folder@", "to-root@", "up@"};
    for (int workers : everyWay) {
        EXPECT_EQ(walked(tree.root, workers), expected) << workers;
        // A root that is a link, or no folder at all, gives nothing.
        for (const char *root : {"to-folder", "to-root", "loop", "dangling", "file", "missing"})
            EXPECT_EQ(walked(tree.root, workers, {}, {}, tree.path(root)), std::vector<std::string>()) << root;
    }
}

TEST(FileWalk, HiddenEntriesAndPackageContents)
{
    Tree tree;
    // "doc.app" is a plain file and "en.lproj" a folder with an extension that is no package's, so
    // neither gets the mark. "Bar.FRAMEWORK" checks that case does not matter.
    tree.add({".h", ".hidden/", ".hidden/f", ".Hidden.app/", ".Hidden.app/f", "Bar.FRAMEWORK/", "Bar.FRAMEWORK/x",
              "Foo.app/", "Foo.app/Contents/", "Foo.app/Contents/Info.plist", "doc.app", "en.lproj/", "en.lproj/s"});
    struct Case {
        // The two options work apart from each other. A hidden folder disappears together with its
        // contents, so ".Hidden.app/f" goes too though its own name has no dot in front. A package
        // whose contents are skipped is itself still reported, and with its contents walked it
        // still carries the mark.
        bool skipHidden, skipPackageContents;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {false,
         false,
         {".Hidden.app/ pkg", ".Hidden.app/f", ".h", ".hidden/", ".hidden/f", "Bar.FRAMEWORK/ pkg", "Bar.FRAMEWORK/x",
          "Foo.app/ pkg", "Foo.app/Contents/", "Foo.app/Contents/Info.plist", "doc.app", "en.lproj/", "en.lproj/s"}},
        {true,
         false,
         {"Bar.FRAMEWORK/ pkg", "Bar.FRAMEWORK/x", "Foo.app/ pkg", "Foo.app/Contents/", "Foo.app/Contents/Info.plist",
          "doc.app", "en.lproj/", "en.lproj/s"}},
        {false,
         true,
         {".Hidden.app/ pkg", ".h", ".hidden/", ".hidden/f", "Bar.FRAMEWORK/ pkg", "Foo.app/ pkg", "doc.app",
          "en.lproj/", "en.lproj/s"}},
        {true, true, {"Bar.FRAMEWORK/ pkg", "Foo.app/ pkg", "doc.app", "en.lproj/", "en.lproj/s"}},
    };
    for (const Case &c : cases) {
        Options options;
        options.skipHidden = c.skipHidden;
        options.skipPackageContents = c.skipPackageContents;
        for (int workers : everyWay)
            EXPECT_EQ(walked(tree.root, workers, options), c.expected)
                << "hidden " << c.skipHidden << " packages " << c.skipPackageContents << " workers " << workers;
    }
}

TEST(FileWalk, PackageNames)
{
    // The name alone decides, by what follows its last dot and without regard to case:
    // "a.b.framework" is a package, "Foo.app.zip" is not. There must be something before the dot
    // (".app" fails) and something after it ("Foo.app." fails), and the whole extension has to
    // match, so neither "ap" nor "appx" will do.
    const std::pair<const char *, bool> cases[] = {
        {"Foo.app", true},
        {"Foo.APP", true},
        {"Thing.dSYM", true},
        {"Thing.dsym", true},
        {"a.b.framework", true},
        {"Movie.imovielibrary", true},
        {"Katalog.lrlibrary", true},
        {"Fx.vst3", true},
        {"Doc.rtfd", true},
        {"Setup.pkg", true},
        {"Model.mlmodelc", true},
        {"Mine.xcodeproj", true},
        {"x.aaxplugin", true},
        {"en.lproj", false},
        {"Foo.appx", false},
        {"Foo.ap", false},
        {"app", false},
        {".app", false},
        {"Foo.app.", false},
        {"Foo.app.zip", false},
        {"", false},
        {"Foo.verylongextension", false},
    };
    for (const auto &[name, package] : cases)
        EXPECT_EQ(Packages::isPackageName(name), package) << name;
}

// Which extensions applications declare as packages, by the form of their Info.plist.
TEST(FileWalk, DeclaredPackageTypes)
{
    using Map = QVariantMap;
    using List = QVariantList;
    // Builds the list of an application with one document type. Invalid `extensions` or `types`
    // leave their key out, whereas `isPackage` is stored as given, even when invalid.
    const auto document = [](const QVariant &isPackage, const QVariant &extensions, const QVariant &types = {}) {
        Map type{{"CFBundleTypeName", "Dokument"}, {"LSTypeIsPackage", isPackage}};
        if (extensions.isValid())
            type.insert("CFBundleTypeExtensions", extensions);
        if (types.isValid())
            type.insert("LSItemContentTypes", types);
        return Map{{"CFBundleDocumentTypes", List{type}}};
    };
    // Builds a list with one type declaration; `list` selects exported or imported. `conformsTo`
    // and `extensions` may be a single string or a list, since the rows use both forms.
    const auto declared = [](const char *list, const QString &identifier, const QVariant &conformsTo,
                             const QVariant &extensions) {
        return Map{{list, List{Map{{"UTTypeIdentifier", identifier},
                                   {"UTTypeConformsTo", conformsTo},
                                   {"UTTypeTagSpecification", Map{{"public.filename-extension", extensions}}}}}}};
    };
    // Joins two lists into one application. Entries under the same key are appended, not replaced:
    // the row with the cycle gets a single export list holding "a.one" and "a.two". A key missing
    // in `a` starts as an empty list.
    const auto both = [](Map a, const Map &b) {
        for (auto it = b.cbegin(); it != b.cend(); ++it)
            a.insert(it.key(), a.value(it.key()).toList() + it.value().toList());
        return a;
    };
    struct Case {
        const char *what;
        // One value per application. They are variants rather than maps so that a row can also
        // hand in something that is no map.
        QList<QVariant> infos;
        std::vector<std::string> expected;
    };
    // A type can conform to a package through others: "org.example.project" names
    // "org.example.base", which another application declares as a bundle, so no type can be
    // decided before all lists are read. A cycle has to end without a result. "com.parallels.vm"
    // conforms to plain data and counts because a package document type names it. Results are
    // folded and sorted: "proj" is declared first, yet "base" leads. Entries of a wrong form are
    // passed over singly, so "single" survives among them.
    const Case cases[] = {
        {"a document type that is a package", {document(true, List{"scriv", "SCRIVX"})}, {"scriv", "scrivx"}},
        {"a document type that is not", {document(false, List{"scriv"})}, {}},
        {"LSTypeIsPackage as older lists write it",
         {document("YES", List{"band"}), document(qint64(1), List{"pvm"})},
         {"band", "pvm"}},
        {"no LSTypeIsPackage", {document(QVariant(), List{"txt"})}, {}},
        {"an exported package type, one extension as a string",
         {declared("UTExportedTypeDeclarations", "com.utmapp.utm", "com.apple.package", "utm")},
         {"utm"}},
        {"an imported one, identifiers in any case",
         {declared("UTImportedTypeDeclarations", "com.vmware.vm-package", List{"public.directory", "COM.APPLE.PACKAGE"},
                   List{"vmwarevm"})},
         {"vmwarevm"}},
        {"a type that is data, not a package",
         {declared("UTExportedTypeDeclarations", "org.example.doc", "public.data", "exd")},
         {}},
        {"a package through another declared type, declared by another application",
         {declared("UTExportedTypeDeclarations", "org.example.project", "org.example.base", "proj"),
          declared("UTImportedTypeDeclarations", "org.example.base", "com.apple.bundle", "base")},
         {"base", "proj"}},
        {"a cycle of types that reaches no package",
         {both(declared("UTExportedTypeDeclarations", "a.one", "a.two", "one"),
               declared("UTExportedTypeDeclarations", "a.two", "a.one", "two"))},
         {}},
        {"a package document type naming its content type",
         {both(document(true, QVariant(), List{"com.parallels.vm"}),
               declared("UTExportedTypeDeclarations", "com.parallels.vm", "public.data", "pvm"))},
         {"pvm"}},
        // Nothing that a folder's last extension could be, nothing of the wrong type.
        {"names no folder ends in",
         {document(true, List{"*", "tar.gz", "", "a/b", 5, List{"x"}}), document(true, "single"),
          declared("UTExportedTypeDeclarations", "", "com.apple.package", "noid"),
          Map{{"CFBundleDocumentTypes", "broken"}}, Map{{"UTExportedTypeDeclarations", List{"broken"}}},
          QVariant(List{document(true, List{"inalist"})}), QVariant()},
         {"single"}},
        {"extensions outside ASCII are folded",
         {document(true, List{QString::fromUtf8("ÄRCHIV")})},
         {QString::fromUtf8("ÄRCHIV").toCaseFolded().toUtf8().toStdString()}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Packages::declaredExtensions(c.infos), c.expected) << c.what;
}

// What a scan's rule makes a package: known and declared extensions, and with the bundle shape,
// any folder holding Contents/Info.plist.
TEST(FileWalk, PackagesByTheScansRule)
{
    Tree tree;
    tree.add({"VM.UTM/",
              "VM.UTM/Images/",
              "VM.UTM/Images/disk.img",
              "Roman.scriv/",
              "Roman.scriv/Files/",
              "Shaped/",
              "Shaped/Contents/",
              "Shaped/Contents/Info.plist",
              "Shaped/Contents/Resources/",
              "Hollow/",
              "Hollow/Contents/",
              "Hollow/Contents/Other.plist",
              "Linked/",
              "Linked/Contents/",
              "Tool.app/",
              "Tool.app/x",
              "en.lproj/",
              "en.lproj/s",
              "Locked/",
              "Locked/Contents/"});
    // The target does not exist. With the bundle shape "Linked/" is expected as a package all the
    // same: the name Info.plist has to be there, it need not lead to a file.
    tree.link("/nonexistent", "Linked/Contents/Info.plist");
    struct Case {
        const char *what;
        // Null means the known extensions alone. A rule adds to them and does not replace them:
        // "Tool.app/" is a package in all three rows, also where the rule lists just "utm".
        std::shared_ptr<const Packages::Rule> rule;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"no rule: the known extensions",
         nullptr,
         {"Hollow/",
          "Hollow/Contents/",
          "Hollow/Contents/Other.plist",
          "Linked/",
          "Linked/Contents/",
          "Linked/Contents/Info.plist@",
          "Locked/",
          "Locked/Contents/",
          "Roman.scriv/",
          "Roman.scriv/Files/",
          "Shaped/",
          "Shaped/Contents/",
          "Shaped/Contents/Info.plist",
          "Shaped/Contents/Resources/",
          "Tool.app/ pkg",
          "VM.UTM/",
          "VM.UTM/Images/",
          "VM.UTM/Images/disk.img",
          "en.lproj/",
          "en.lproj/s"}},
        {"declared extensions",
         std::make_shared<const Packages::Rule>(Packages::Rule{{"scriv", "utm"}, false}),
         {"Hollow/", "Hollow/Contents/", "Hollow/Contents/Other.plist", "Linked/", "Linked/Contents/",
          "Linked/Contents/Info.plist@", "Locked/", "Locked/Contents/", "Roman.scriv/ pkg", "Shaped/",
          "Shaped/Contents/", "Shaped/Contents/Info.plist", "Shaped/Contents/Resources/", "Tool.app/ pkg",
          "VM.UTM/ pkg", "en.lproj/", "en.lproj/s"}},
        // A Contents/Info.plist of any kind makes a bundle; a folder that cannot be searched may be one.
        {"declared extensions and the bundle shape",
         std::make_shared<const Packages::Rule>(Packages::Rule{{"utm"}, true}),
         {"Hollow/", "Hollow/Contents/", "Hollow/Contents/Other.plist", "Linked/ pkg", "Locked/", "Locked/Contents/",
          "Roman.scriv/", "Roman.scriv/Files/", "Shaped/ pkg", "Tool.app/ pkg", "VM.UTM/ pkg", "en.lproj/",
          "en.lproj/s"}},
    };
    for (const Case &c : cases) {
        Options options;
        // With the contents skipped a rule shows twice in the result, by the mark and by the
        // entries that are gone: "Shaped/ pkg" stands without its "Contents/".
        options.skipPackageContents = true;
        options.packages = c.rule;
        for (int workers : everyWay)
            EXPECT_EQ(walked(tree.root, workers, options), c.expected) << c.what << ", workers " << workers;
    }
    // Contents that cannot be searched: whether it holds an Info.plist is unknown, so it may be a bundle.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(tree.path("Locked/Contents").c_str(), 0), 0);
        EXPECT_TRUE(Packages::hasBundleShape(AT_FDCWD, tree.path("Locked").c_str()));
    }
    EXPECT_FALSE(Packages::hasBundleShape(AT_FDCWD, tree.path("Hollow").c_str()));
    // A path to a plain file has no Contents below it and is answered with false, not taken for a
    // folder that cannot be searched.
    EXPECT_FALSE(Packages::hasBundleShape(AT_FDCWD, tree.path("Tool.app/x").c_str()));
}

// The declarations of the applications in their folders, one level of subfolders deep; links and
// Info.plists that are not files read nothing and never wait.
TEST(FileWalk, DeclaredByInstalledApplications)
{
    Tree tree;
    // "UTM.app" lies directly in the folder given and "Scrivener.app" one subfolder down, so both
    // are read. "Deep/er/Hidden.app" lies two down, and its "deep" must be absent from the result.
    tree.add({"Applications/", "Applications/Utilities/", "Applications/UTM.app/", "Applications/UTM.app/Contents/",
              "Applications/Utilities/Scrivener.app/", "Applications/Utilities/Scrivener.app/Contents/",
              "Applications/Deep/", "Applications/Deep/er/", "Applications/Deep/er/Hidden.app/",
              "Applications/Deep/er/Hidden.app/Contents/", "Applications/Pipe.app/", "Applications/Pipe.app/Contents/",
              "Elsewhere.app/", "Elsewhere.app/Contents/", "home/", "home/Applications/", "home/Applications/Band.APP/",
              "home/Applications/Band.APP/Contents/"});
    const auto app = [&](const std::string &bundle, const char *extension) {
        const QVariantMap info{
            {"CFBundleDocumentTypes", QVariantList{QVariantMap{{"LSTypeIsPackage", true},
                                                               {"CFBundleTypeExtensions", QVariantList{extension}}}}}};
        // An ASSERT in a lambda returns from the lambda, not from the test. After a failed write
        // the test goes on and fails again at the comparison.
        ASSERT_TRUE(
            PropertyList::writeFile(q(tree.path(bundle + "/Contents/Info.plist")), info, PropertyList::Format::Binary));
    };
    app("Applications/UTM.app", "utm");
    app("Applications/Utilities/Scrivener.app", "scriv");
    app("Applications/Deep/er/Hidden.app", "deep");
    app("Elsewhere.app", "elsewhere");
    app("home/Applications/Band.APP", "band2");
    // The linked application declares "elsewhere", which the expected list lacks: an application
    // reached through a link is not read.
    tree.link(tree.path("Elsewhere.app"), "Applications/Linked.app");
    // Opening a FIFO for reading waits until someone writes to it. A reader that opened this one
    // in the plain way would hang the test rather than fail it.
    ASSERT_EQ(::mkfifo(tree.path("Applications/Pipe.app/Contents/Info.plist").c_str(), 0644), 0);
    // A folder that does not exist adds nothing and does not spoil the others. The result is
    // sorted over all folders, so "band2" from the last one comes first.
    EXPECT_EQ(Packages::declaredBy(
                  {q(tree.path("Applications")), q(tree.path("home/Applications")), q(tree.path("missing"))}),
              (std::vector<std::string>{"band2", "scriv", "utm"}));
    const Packages::Rule rule = Packages::rule(q(tree.path("home")), true);
    EXPECT_TRUE(rule.bundleShape);
    // The extension is declared as "band2" and found in "Mix.Band2"; the bare name "band2" further
    // down has no dot and so no extension.
    EXPECT_TRUE(rule.isPackageName("Mix.Band2"));
    EXPECT_TRUE(rule.isPackageName("Foo.app"));
    EXPECT_FALSE(rule.isPackageName("band2"));
    EXPECT_FALSE(rule.isPackageName("Foo.utm")); // declared in another folder
    // Folding applies to the declared extension and to the name tested, also outside ASCII:
    // "Ärchiv" matches both "ÄRCHIV" and "ärchiv". It removes differences of case, not the umlaut,
    // so "archiv" stays a different extension.
    const Packages::Rule unicode{
        Packages::declaredExtensions({QVariantMap{
            {"CFBundleDocumentTypes", QVariantList{QVariantMap{{"LSTypeIsPackage", true},
                                                               {"CFBundleTypeExtensions", QVariantList{"Ärchiv"}}}}}}}),
        false};
    EXPECT_TRUE(unicode.isPackageName("Alt.ÄRCHIV"));
    EXPECT_TRUE(unicode.isPackageName("Alt.ärchiv"));
    EXPECT_FALSE(unicode.isPackageName("Alt.archiv"));
}

TEST(FileWalk, SkipDescendantsLeavesOutOnlyThatFolder)
{
    Tree tree;
    tree.add({"a/", "a/skip/", "a/skip/inner/", "a/skip/inner/f", "a/t", "b/", "b/skip", "c/", "c/f"});
    // Looks at the name alone and so gives the same answer for the folder "a/skip/" and the file
    // "b/skip". For a file there is nothing below to leave out, and the walk must still go on to
    // "c/" and "c/f".
    const Rule rule = [](const Entry &e) { return e.name == "skip" ? Step::SkipDescendants : Step::Continue; };
    const std::vector<std::string> expected = {"a/", "a/skip/", "a/t", "b/", "b/skip", "c/", "c/f"};
    for (int workers : everyWay)
        EXPECT_EQ(walked(tree.root, workers, {}, rule), expected) << workers;
}

// Mode 000 stops everyone but root; as root the walk runs in a child process that has dropped its
// privileges.
TEST(FileWalk, UnreadableFolderReportedAndPassedOver)
{
    Tree tree;
    tree.add({"a", "locked/", "locked/f", "locked/deeper/", "m/", "m/f", "unlistable/", "unlistable/f"});
    ASSERT_EQ(::chmod(tree.path("locked").c_str(), 0), 0);
    // 0311 allows passing through but not listing: a path to "unlistable/f" could be opened, yet
    // its name cannot be found out. The walk has to treat this like the folder of mode 000: report
    // the folder, nothing in it, and carry on.
    ASSERT_EQ(::chmod(tree.path("unlistable").c_str(), 0311), 0);
    const std::string expected = "a,locked/,m/,m/f,unlistable/,";
    // All ways go into one string, a line for each, because the result may have to come back from
    // the child process as a whole.
    const auto everyWalk = [&] {
        std::string all;
        for (int workers : everyWay) {
            for (const std::string &seen : walked(tree.root, workers))
                all += seen + ",";
            all += "\n";
        }
        return all;
    };
    // Told, each way: both folders were not seen whole.
    const auto everyTelling = [&] {
        std::string all;
        for (int workers : everyWay) {
            for (const std::string &told : unseen(tree.root, workers))
                all += told + ",";
            all += "\n";
        }
        return all;
    };
    std::string result, told;
    if (::geteuid() != 0) {
        result = everyWalk();
        told = everyTelling();
    } else {
        const auto asUser = asNobody(tree.root, everyWalk);
        const auto toldAsUser = asNobody(tree.root, everyTelling);
        // Both walks need the change of user. If either gives nothing there is nothing to compare,
        // so the test is skipped rather than failed.
        if (!asUser || !toldAsUser)
            GTEST_SKIP()
                << "cannot walk as the user nobody here (no setresuid, or the temporary folder is out of its reach)";
        result = *asUser;
        told = *toldAsUser;
    }
    std::string expectedAll, expectedTold;
    for ([[maybe_unused]] int workers : everyWay) {
        expectedAll += expected + "\n";
        // `unseen` sorts its reports, so "locked/" stands first whichever worker met it.
        // "locked/deeper/" does not occur: the walk cannot learn of a folder inside one it could
        // not list.
        expectedTold += "locked/ unlisted,unlistable/ unlisted,\n";
    }
    EXPECT_EQ(result, expectedAll);
    EXPECT_EQ(told, expectedTold);
}

TEST(FileWalk, NamesThatAreNotUtf8ArePassedOver)
{
    Tree tree;
    // A folder with such a name is neither reported nor entered, so "f" below it does not count.
    // The root holds three bad names and still gives a single report; the folder with a valid name
    // gives one of its own.
    tree.add({"bad\xff/", "bad\xff/f", "over\xc0\xaf", "cut\xc3", "ok", "ok\xc3\xa9/", "ok\xc3\xa9/\xed\xa0\x80"});
    for (int workers : everyWay) {
        EXPECT_EQ(walked(tree.root, workers), (std::vector<std::string>{"ok", "ok\xc3\xa9/"})) << workers;
        // Told of the folders that held them, once each.
        EXPECT_EQ(unseen(tree.root, workers), (std::vector<std::string>{". bad name", "ok\xc3\xa9/ bad name"}))
            << workers;
    }
    Tree clean;
    clean.add({"a/", "a/b", "c"});
    EXPECT_TRUE(unseen(clean.root, 1).empty());

    // The last row states its length because its second byte is zero, which would end the text if
    // it were read as a C string.
    const std::pair<std::string_view, bool> names[] = {
        {"plain", true},
        {"\xc3\xa9", true},
        {"\xe2\x80\x9e", true},
        {"\xf0\x9f\x98\x80", true},
        {"\xff", false},
        {"\xc0\xaf", false},
        {"\xe0\x80\xaf", false},
        {"\xc3", false},
        {"\xe2\x80", false},
        {"\xed\xa0\x80", false},
        {"\xf4\x90\x80\x80", false},
        {"a\x80", false},
        {std::string_view("\xc3\0", 2), false},
    };
    for (const auto &[name, valid] : names)
        EXPECT_EQ(FileWalk::isValidName(name), valid) << testing::PrintToString(std::string(name));
}

// What a visitor does to the tree during the walk: entries already listed may be gone when the walk
// reaches them, and a folder may have become a link.
TEST(FileWalk, ChangesDuringTheWalkDoNotStopIt)
{
    struct Case {
        const char *visited;
        std::function<void(const Tree &)> change;
        std::vector<std::string> expected;
        bool orderedChange; // the change hits a folder no worker can have listed yet
    };
    // Returns a function that keeps the pointer, not a copy of the text. This works because the
    // callers pass string literals.
    const auto removed = [](const char *relative) {
        return [relative](const Tree &tree) { std::filesystem::remove_all(tree.path(relative)); };
    };
    // "b/" and "c/" are expected even where they are already gone, since the root was listed
    // before the change; only their contents are missing. The row for "a/f" acts when the walk is
    // already below the root, where a second worker may have read "c/" before it is removed. Its
    // result is fixed for one worker alone.
    const Case cases[] = {
        {"a", removed("b"), {"a/", "a/f", "a/g/", "b/", "c/", "c/f"}, true},
        {"b", removed("b"), {"a/", "a/f", "a/g/", "b/", "c/", "c/f"}, true},
        {"a/f", removed("c"), {"a/", "a/f", "a/g/", "b/", "b/f", "c/"}, false},
        // The folder listed as "b" is a link to "c" when the walk comes to open it.
        {"b",
         [](const Tree &tree) {
             // Were the link followed on opening, the contents of "c" would appear as "b/f". The
             // expected list has "c/f" once, in its own place.
             std::filesystem::remove_all(tree.path("b"));
             EXPECT_EQ(::symlink("c", tree.path("b").c_str()), 0);
         },
         {"a/", "a/f", "a/g/", "b/", "c/", "c/f"},
         true},
    };
    for (const Case &c : cases) {
        for (int workers : everyWay) {
            if (workers > 1 && !c.orderedChange)
                continue;
            // Made anew for each run, since the change destroys it.
            Tree tree;
            tree.add({"a/", "a/f", "a/g/", "b/", "b/f", "c/", "c/f"});
            const Rule rule = [&](const Entry &e) {
                // Runs inside the visit, before the walk is told to continue. In the rows for "b"
                // the folder is therefore changed after it was listed and before it is opened.
                if (e.path == tree.path(c.visited))
                    c.change(tree);
                return Step::Continue;
            };
            EXPECT_EQ(walked(tree.root, workers, {}, rule), c.expected) << c.visited << " workers " << workers;
        }
    }
}

// Deep chains are walked whole, each folder opened from one listed above it; a folder on the way
// that becomes a link while the walk is below it leads nowhere else.
TEST(FileWalk, DeepChains)
{
    constexpr int depth = 64;
    // Makes "c", "c/d", "c/d/d" and so on, with a file in each level: 64 folders and 64 files.
    const auto chain = [](Tree &tree, const std::string &top, const char *file) {
        std::string at = top;
        for (int level = 0; level < depth; ++level, at += "/d")
            tree.add({at + "/", at + "/" + file});
    };
    for (int workers : everyWay) {
        Tree tree;
        chain(tree, "c", "f");
        std::vector<std::string> expected;
        for (std::string at = "c"; expected.size() < 2 * depth; at += "/d")
            expected.insert(expected.end(), {at + "/", at + "/f"});
        // The list is built level by level, but the walk meets the folder "d" before the file "f"
        // beside it. It thus goes down all 64 folders first and gives the files from the deepest
        // up; meetsBefore puts the list in that order.
        std::sort(expected.begin(), expected.end(), FileWalk::meetsBefore);
        EXPECT_EQ(walked(tree.root, workers), expected) << "workers " << workers;
    }
    for (int workers : everyWay) {
        Tree tree;
        chain(tree, "c", "mine");
        chain(tree, "other", "theirs");
        std::string ancestor = "c", visited;
        for (int level = 0; level < 40; ++level)
            ancestor += "/d";
        // The visited folder lies five levels below the one that is moved, so the walk stands well
        // inside the moved part when the path to it begins to lead into "other". Opening the next
        // folder by its full path would then find files named "theirs".
        visited = ancestor;
        for (int level = 0; level < 5; ++level)
            visited += "/d";
        const Rule rule = [&](const Entry &e) {
            if (e.path == tree.path(visited)) {
                EXPECT_EQ(::rename(tree.path(ancestor).c_str(), tree.path("moved").c_str()), 0);
                tree.link(tree.path("other/d/d"), ancestor);
            }
            return Step::Continue;
        };
        const auto seen = walked(tree.root, workers, {}, rule);
        // "other" is walked too and holds "theirs" by right, so only finds below "c/" count as
        // wrong.
        EXPECT_TRUE(std::none_of(
            seen.begin(), seen.end(),
            [](const std::string &entry) { return entry.ends_with("/theirs") && entry.starts_with("c/"); }))
            << "workers " << workers;
    }
}

// The whole host is never walked here: the rule stops at the first level.
TEST(FileWalk, ProcAndSysAreNeverEntered)
{
    // The spellings with ".." and a doubled slash, and the starts inside the two trees, show that
    // comparing the given text with "/proc" and "/sys" would not be enough.
    for (const char *root : {"/proc", "/sys", "/proc/1", "/sys/kernel", "/tmp/../proc", "//sys"}) {
        for (int workers : everyWay)
            EXPECT_EQ(walked("/", workers, {}, {}, root), std::vector<std::string>()) << root;
    }
    const Rule firstLevel = [](const Entry &) { return Step::SkipDescendants; };
    for (const char *root : {"/", "//", "/."}) {
        for (int workers : {0, 8}) {
            const auto seen = walked("/", workers, {}, firstLevel, root);
            // "usr/" proves that the root was really listed; without it an empty result would pass
            // the two checks below. These find that "proc/" and "sys/" are not even reported as
            // folders.
            EXPECT_NE(std::find(seen.begin(), seen.end(), "usr/"), seen.end()) << root;
            EXPECT_EQ(std::find(seen.begin(), seen.end(), "proc/"), seen.end()) << root;
            EXPECT_EQ(std::find(seen.begin(), seen.end(), "sys/"), seen.end()) << root;
        }
    }
}

// A generated tree with names whose order needs '/' below every other byte, hidden entries,
// packages and folders whose contents are skipped.
void generate(Tree &tree, const std::string &folder, int depth, std::minstd_rand &random)
{
    static const char *const names[] = {"a", "a-b", "a b", "a.b", "a0", "B", "\xc3\xa9", "skip", "P.app", ".h", "z"};
    for (const char *name : names) {
        const std::string relative = folder + name;
        const auto roll = random() % 100;
        // Of 100 draws, 0 to 35 make a folder, 36 to 84 a file, and the rest leave the name out.
        // From depth 5 on the low draws make files too, which ends the recursion.
        if (depth < 5 && roll < 36) {
            tree.add({relative + "/"});
            generate(tree, relative + "/", depth + 1, random);
        } else if (roll < 85) {
            // The size follows from the draw, up to 84 * 50 = 4200 bytes, so entries of the same
            // name mostly differ in size and a mix-up shows where sizes are compared.
            tree.add({relative}, roll * 50);
        }
    }
}

// Each entry receives what its own folder's visit handed down, in every way of walking: a folder
// that hands down nothing gives its entries 0, and nothing leaks into a sibling's entries.
TEST(FileWalk, FolderHandsAValueToItsEntries)
{
    Tree tree;
    std::minstd_rand random(11);
    generate(tree, "", 0, random);
    // No generated name begins with "n", so these are the folders that hand nothing down. "n/f"
    // and "n/m/" must receive 0, while "n/m/g" receives the value of "m".
    tree.add({"n/", "n/f", "n/m/", "n/m/g"});
    // The lowest bit is set so that an id cannot be 0, the value that means nothing was handed
    // down.
    const auto id = [](std::string_view path) { return std::uint64_t(std::hash<std::string_view>()(path) | 1); };
    // Works out the expected value from the path alone: cut off the last name, then 0 if the rest
    // is the root or a folder beginning with "n", otherwise that folder's id. The condition must
    // match the one in the rule below.
    const auto parentOf = [&](std::string_view path) -> std::uint64_t {
        const std::string_view parent = path.substr(0, path.rfind('/'));
        if (parent == tree.root || parent.substr(parent.rfind('/') + 1).starts_with('n'))
            return 0;
        return id(parent);
    };
    for (int workers : everyWay) {
        std::vector<std::string> wrong;
        std::size_t folders = 0;
        const Rule rule = [&](const Entry &e) {
            // Collected instead of checked on the spot, so a failure lists all wrong paths of one
            // run together.
            if (e.fromFolder != parentOf(e.path))
                wrong.push_back(std::string(e.path));
            if (e.kind == Kind::Folder && !e.name.starts_with('n')) {
                e.handDown = id(e.path);
                ++folders;
            }
            return e.name == "skip" ? Step::SkipDescendants : Step::Continue;
        };
        if (workers == 0) {
            FileWalk::walk(q(tree.root), {}, rule);
        } else {
            Options options;
            options.workers = workers;
            std::mutex mutex; // the rule's records are shared between workers here
            FileWalk::walkParallel(q(tree.root), options, [&](const Entry &e, int, bool &) {
                std::lock_guard lock(mutex);
                return rule(e);
            });
        }
        // Makes sure the tree was large enough for the empty list below to mean something.
        EXPECT_GT(folders, 100u);
        EXPECT_EQ(wrong, std::vector<std::string>()) << "workers " << workers;
    }
}

TEST(FileWalk, ParallelCollectGivesTheSequentialOrder)
{
    Tree tree;
    std::minstd_rand random(7);
    generate(tree, "", 0, random);
    const Rule rule = [](const Entry &e) { return e.name == "skip" ? Step::SkipDescendants : Step::Continue; };
    for (const bool skipping : {false, true}) {
        Options options;
        options.skipHidden = skipping;
        options.skipPackageContents = skipping;
        std::vector<std::string> sequential;
        FileWalk::walk(q(tree.root), options, [&](const Entry &e) {
            // Names ending in "0" are left out here and give no value in collect below, so a gap
            // must not upset the order of the rest. The rule still runs for them, and a folder
            // "a0" is entered as usual.
            if (!e.name.ends_with('0'))
                sequential.push_back(described(tree.root, e) + " " + std::to_string(e.size));
            return rule(e);
        });
        ASSERT_GT(sequential.size(), 2000u); // enough to spread over the workers
        for (int workers : {1, 2, 8}) {
            options.workers = workers;
            const auto values = FileWalk::collect<std::string>(
                q(tree.root), options, [&](const Entry &e) -> std::pair<Step, std::optional<std::string>> {
                    if (e.name.ends_with('0'))
                        return {rule(e), std::nullopt};
                    return {rule(e), described(tree.root, e) + " " + std::to_string(e.size)};
                });
            // Compared as a plain truth value, so a failure names the two settings and does not
            // print thousands of entries.
            EXPECT_TRUE(std::vector<std::string>(values.begin(), values.end()) == sequential)
                << "skipping " << skipping << " workers " << workers;
        }
    }
}

// Once the cancel flag is set, every way of walking reports at most one more entry per worker.
TEST(FileWalk, CancelFlagEndsTheWalk)
{
    Tree tree;
    std::minstd_rand random(7);
    generate(tree, "", 0, random);
    // The size of the full walk, against which the cancelled ones have to fall short.
    const std::size_t all = walked(tree.root, 0).size();
    for (int workers : everyWay) {
        std::atomic<bool> cancel = false;
        std::atomic<int> after = 0; // entries reported after the flag was set
        Options options;
        // The walk gets the address, so the flag has to live until `walked` returns.
        options.cancel = &cancel;
        const auto seen = walked(tree.root, workers, options, [&](const Entry &) {
            // Read before it is set, so the entry that raises the flag is not counted itself.
            if (cancel.load())
                ++after;
            cancel = true;
            return Step::Continue;
        });
        EXPECT_LT(seen.size(), all) << "workers " << workers;
        // While one worker sets the flag, each of the others may be in the middle of one more
        // entry: at most 7 with 8 workers, and none with one. walk() has 0 workers here but runs
        // like one, hence the max.
        EXPECT_LT(after.load(), std::max(workers, 1)) << "workers " << workers;
    }
}

TEST(FileWalk, ParallelVisitorFailureReachesTheCaller)
{
    Tree tree;
    std::minstd_rand random(7);
    generate(tree, "", 0, random);
    Options options;
    options.workers = 8;
    const auto throwing = [](const Entry &e) -> std::pair<Step, std::optional<int>> {
        // Many folders hold a file "z", so several workers can fail at about the same time; the
        // caller still gets one exception.
        if (e.name == "z" && e.kind == Kind::Regular)
            throw std::runtime_error("visitor failed");
        return {Step::Continue, 1};
    };
    // An exception that leaves a thread's function ends the whole program. For this to pass, the
    // failure has to be caught in the worker and thrown again in the calling thread.
    EXPECT_THROW(FileWalk::collect<int>(q(tree.root), options, throwing), std::runtime_error);
}

} // namespace
