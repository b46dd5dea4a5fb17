#include "AdminScripts.h"

#include "PlatformLog.h"
#include "Shell.h"
#include "UntrustedFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QUuid>
#include <QtConcurrent>

#include <QCoroFuture>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include <sys/stat.h>

namespace {

// ".", ".." and repeated slashes resolved, no trailing slash. A ".." at the top stays, so that a
// path climbing above "/" keeps its "/../" and is refused.
QString standardized(const QString &path)
{
    QStringList parts;
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..") && !parts.isEmpty() && parts.last() != QLatin1String("..")) {
            parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

// Walks the path as the kernel will when the script uses it, and fails on the first existing
// component that is a symbolic link. The user's own programs can plant links in folders the user
// may write (~/Applications), and a root "rm -rf" or "mv" through one acts on the link's target
// instead. Components that do not exist cannot be links, and the kernel stops at them too.
bool reachedWithoutLinks(const QString &path, const QString &root)
{
    QByteArray base = QFile::encodeName(root);
    while (base.endsWith('/'))
        base.chop(1);
    QStringList walked; // every entry already checked is a real folder, so ".." is lexical
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!walked.isEmpty())
                walked.removeLast();
            continue;
        }
        walked.append(part);
        const QByteArray at = base + QFile::encodeName(QLatin1Char('/') + walked.join(QLatin1Char('/')));
        struct stat st {};
        if (::lstat(at.constData(), &st) != 0)
            return errno == ENOENT || errno == ENOTDIR; // anything else: cannot tell, refuse
        if (S_ISLNK(st.st_mode))
            return false;
    }
    return true;
}

// ("/Library/Caches", "x") for "/Library/Caches/x/"; an empty name when there is none to act on.
std::pair<QString, QString> parentAndName(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    const QString standard = standardized(path);
    const qsizetype slash = standard.lastIndexOf(QLatin1Char('/'));
    const QString name = standard.mid(slash + 1);
    if (name.isEmpty() || name == QLatin1String(".."))
        return {};
    return {slash == 0 ? QStringLiteral("/") : standard.left(slash), name};
}

} // namespace

// The path as a line of the script's report names it: a line break in a name must not read as
// another line, which could say "removed: " of an item that was not.
QString AdminScripts::reported(const QString &path)
{
    QString text = path;
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"))
        .replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return text;
}

namespace {

// One guarded line: `action` runs inside `folder` only if `folder` is still the folder written,
// and the line reports what came of it; "removed: ITEM" (or `done`) only when the action did it.
QString guardedLine(const QString &folder, const QString &action, const QString &item, const char *done)
{
    const QString skipped = QStringLiteral("printf '%s\\n' %1 >&2; rc=1")
                                .arg(AdminScripts::quote(QStringLiteral("skipped: ") + AdminScripts::reported(item)));
    if (folder.isEmpty())
        return skipped;
    const QString q = AdminScripts::quote(folder);
    // Status 4: nothing is there any more, as the user wanted; 3: the entry was not the one
    // scanned. A refused entry not back under its name says where it is ($p).
    return QStringLiteral("if cd -P -- %1 2>/dev/null && [ \"$(pwd -P)\" = %1 ]; then %2; s=$?; if [ $s -eq 0 ]; then "
                          "said %6; elif [ $s -eq 4 ]; then said %7; elif [ $s -eq 3 ]; then printf '%s\\n' %3 >&2; "
                          "rc=1; else printf '%s\\n' %4 >&2; rc=1; fi; [ -z \"$p\" ] || printf '%s: %s\\n' \"$p\" %8 "
                          ">&2; else %5; fi")
        .arg(q, action, AdminScripts::quote(QStringLiteral("changed: ") + AdminScripts::reported(item)),
             AdminScripts::quote(QStringLiteral("failed: ") + AdminScripts::reported(item)), skipped,
             AdminScripts::quote(QLatin1String(done) + AdminScripts::reported(item)),
             AdminScripts::quote(QStringLiteral("gone: ") + AdminScripts::reported(item)),
             AdminScripts::quote(AdminScripts::reported(item)));
}

// What `stat -f` shows of an entry with the identity `seen`, with the format that shows it: the
// whole identity before the entry is moved, and after the move (which sets a new change time) all
// but the change time. Empty when the scan kept too little to tell the entry from another.
struct StatCheck {
    QString format;
    QString seen;
    QString movedFormat;
    QString moved;
    QString contents; // a folder's: "SECONDS NANOSECONDS BYTES" for the function `held`; empty: none
};
std::optional<StatCheck> statCheck(const FileManager::Identity &seen)
{
    using Kind = FileManager::Identity::Kind;
    if (seen.inode == 0)
        return std::nullopt;
    QString kind;
    switch (seen.kind) {
    case Kind::File:
        kind = QStringLiteral("10");
        break;
    case Kind::Folder:
        kind = QStringLiteral("4");
        break;
    case Kind::Link:
        kind = QStringLiteral("12");
        break;
    case Kind::Unknown:
    case Kind::Other:
        return std::nullopt;
    }
    StatCheck check{
        QStringLiteral("%d %i %Hp"), QStringLiteral("%1 %2 %3").arg(seen.device).arg(seen.inode).arg(kind), {}, {}, {}};
    if (seen.checksContents()) {
        const std::int64_t scanned = std::max<std::int64_t>(seen.scanned, -1);
        check.contents = QStringLiteral("%1 %2 %3")
                             .arg(scanned < 0 ? -1 : scanned / 1'000'000'000)
                             .arg(scanned < 0 ? 0 : scanned % 1'000'000'000)
                             .arg(std::max<std::int64_t>(seen.held, -1));
    }
    if (seen.kind == Kind::File) {
        if (seen.size < 0 || seen.changed < 0)
            return std::nullopt;
        check.format += QStringLiteral(" %z");
        check.seen += QLatin1Char(' ') + QString::number(seen.size);
    }
    check.movedFormat = check.format;
    check.moved = check.seen;
    if (seen.kind == Kind::File) {
        check.format += QStringLiteral(" %.9Fc");
        check.seen += QStringLiteral(" %1.%2")
                          .arg(seen.changed / 1'000'000'000)
                          .arg(seen.changed % 1'000'000'000, 9, 10, QLatin1Char('0'));
    }
    return check;
}

// The call of the script's function `aside` that runs `action` on the entry `name` of the working
// folder as "./item" only while it is the entry seen.
QString asideCall(const QString &name, const StatCheck &check, const QString &action)
{
    return QStringLiteral("aside %1 %2 %3 %4 %5 %6 %7")
        .arg(AdminScripts::quote(name), AdminScripts::quote(check.seen), AdminScripts::quote(check.format),
             AdminScripts::quote(check.moved), AdminScripts::quote(check.movedFormat), AdminScripts::quote(action),
             AdminScripts::quote(check.contents));
}

// The script's functions. `said TEXT` notes a line's outcome, reported when the script ends;
// `step NAME` runs the test's lines ($w) at the step $ws.
//
// aside NAME SEEN FORMAT MOVED MOVEDFORMAT ACTION CONTENTS. The entry NAME of the working folder,
// when `stat -f FORMAT` shows SEEN, is renamed into a new folder of root's beside it (others may
// only pass through it), where no one else can rename it; there its folders lose every write right
// but root's (`lock`), so that no program that holds one of them open can move anything in; when
// the moved entry then shows MOVED, and a folder holds what CONTENTS says the scan saw (`held`),
// ACTION runs on it as "./item" inside that folder. Whatever is not done gets its rights back and
// goes back under its name, or beside it under the first free name "NAME (nicht entfernt)",
// "NAME (nicht entfernt 2)" … (before ".app" for a bundle), owned as it was (`putback`; $p says
// where: empty, "beside K", "within K" when a folder of that name was made in the instant of the
// move, or "aside" when it could not be moved). The folder notes the name in "name" and is listed
// in the record, so that what a script cut short left there is put back later (`restore`). 0 when
// done, 4 when nothing is there any more, 3 when it was not the entry seen, else 1.
//
// held ITEM SECONDS NANOSECONDS BYTES: 0 when no entry below ITEM changed after that time (-1: not
// kept; a locked folder counts with the change time it had before) and its files take no more
// than BYTES (-1: not measured), a file with several names once, as du counts it; an entry that
// cannot be looked at fails it.
//
// restore [tell]: puts every entry that an earlier script left aside back under its name, or
// beside it; the record keeps what it could not. With an argument it says where each went.
const char *const asideFunction = R"sh(said() { o="$o$1
"; }
step() { [ "$1" != "$ws" ] || eval "$w"; }
held() {
  { find "$1" -mindepth 1 -exec stat -f '%.9Fc %Hp %b %i' -- {} + || echo x; } 2>/dev/null |
    awk -v s="$2" -v n="$3" -v h="$4" '$1 == "L" { l[$2] = $3; next }
      $0 == "x" { bad = 1; next }
      { t = ($4 in l) ? l[$4] : $1; split(t, c, ".")
        if (s >= 0 && (c[1] + 0 > s + 0 || (c[1] + 0 == s + 0 && c[2] + 0 > n + 0))) bad = 1
        if ($2 == "10" && !($4 in f)) { f[$4] = 1; b += $3 * 512 } }
      END { exit (bad || (h >= 0 && b > h + 0)) ? 1 : 0 }' ./locks -
}
lock() {
  : > ./locks || return 1
  find ./item -type d \( ! -user 0 -o -perm -020 -o -perm -002 \) -exec sh -c 'i=$(stat -f "%i %.9Fc %u %g %Mp%03Lp" -- "$1") &&
    printf "L %s\n" "$i" >> ./locks && chown -h 0 -- "$1" && chmod go-w -- "$1"' sh {} \; 2>/dev/null
  u=$(find ./item -type d \( ! -user 0 -o -perm -020 -o -perm -002 \) -print 2>/dev/null | head -n 1) && [ -z "$u" ]
}
unlock() {
  [ -s ./locks ] || { rm -f ./locks; return 0; }
  find ./item -depth -type d -exec sh -c 'stat -f %i -- "$@" | awk "$0" ./locks - > ./todo || exit 1
    for d; do read -r o m <&3 || exit 1; [ "$o" = - ] || { chown -h "$o" -- "$d" && chmod "$m" -- "$d"; } || exit 1
    done 3< ./todo' '$1 == "L" { m[$2] = $4 ":" $5 " " $6; next } { print (($1 in m) ? m[$1] : "-") }' {} + || return 1
  rm -f ./locks ./todo
}
putback() {
  p=aside
  pi=$(stat -f %i -- "$1/item") || return 1
  ( cd -P -- "$1" && unlock ) || return 1
  px=; case "$2" in *?.app) px=.app ;; esac; pr=${2%"$px"}; pk=0; pf=$2
  while [ -e "./$pf" ] || [ -L "./$pf" ]; do
    pk=$((pk + 1))
    if [ "$pk" -eq 1 ]; then pf="$pr (nicht entfernt)$px"; else pf="$pr (nicht entfernt $pk)$px"; fi
  done
  mv -n -- "$1/item" "./$pf" 2>/dev/null
  if [ -e "$1/item" ] || [ -L "$1/item" ]; then return 1; fi
  if [ "$(stat -f %i -- "./$pf" 2>/dev/null)" = "$pi" ]; then
    if [ "$pk" -eq 0 ]; then p=; else p="beside $pk"; fi
  else
    p="within $pk"
  fi
}
aside() {
  p=
  if [ "$(stat -f "$3" -- "./$1" 2>/dev/null)" != "$2" ]; then
    [ -e "./$1" ] || [ -L "./$1" ] || return 4
    return 3
  fi
  a=$(mktemp -d ./.clearnook.XXXXXX) || return 1
  if ! chmod 711 "$a" || ! printf '%s' "$1" > "$a/name" || ! chmod 644 "$a/name" ||
    ! printf '%s\n' "$(pwd -P)/${a#./}" >> /private/var/db/de.clearnook.set-aside ||
    ! chmod 644 /private/var/db/de.clearnook.set-aside || ! mv -- "./$1" "$a/item"; then
    rm -f -- "$a/name"; rmdir -- "$a"; return 1
  fi
  step aside
  ( cd -P -- "$a" && [ "$(stat -f '%u %Lp %Hp' .)" = '0 711 4' ] || exit 1
    [ "$(stat -f "$5" -- ./item 2>/dev/null)" = "$4" ] || exit 3
    lock || exit 1
    step locked
    [ -z "$7" ] || held ./item $7 || exit 3
    step checked
    eval "$6" || exit 1 )
  s=$?
  if [ "$s" -ne 0 ] && { [ -e "$a/item" ] || [ -L "$a/item" ]; }; then putback "$a" "$1"; fi
  if [ ! -e "$a/item" ] && [ ! -L "$a/item" ]; then rm -f -- "$a/name" "$a/locks" "$a/todo"; rmdir -- "$a" 2>/dev/null; fi
  return "$s"
}
restore() (
  r=/private/var/db/de.clearnook.set-aside
  [ -f "$r" ] && [ ! -L "$r" ] || exit 0
  k=
  while IFS= read -r e; do
    d=${e%/*}; n=${e##*/}
    case "$n" in .clearnook.??????) ;; *) continue ;; esac
    cd -P -- "$d" 2>/dev/null || continue
    [ "$(pwd -P)" = "$d" ] || { k="$k$e
"; continue; }
    [ -d "./$n" ] && [ ! -L "./$n" ] || continue
    case "$(stat -f '%u %Lp %Hp' "./$n")" in '0 700 4' | '0 711 4') ;; *) continue ;; esac
    m=$(cat -- "./$n/name" 2>/dev/null)
    case "$m" in '' | . | .. | */*) k="$k$e
"; continue ;; esac
    if [ -e "./$n/item" ] || [ -L "./$n/item" ]; then
      if ! putback "./$n" "$m"; then k="$k$e
"; [ -z "$1" ] || printf 'aside: %s\n' "$d/$m"; continue; fi
      [ -z "$1" ] || printf '%s\n' "${p:-back}: $d/$m"
    fi
    rm -f -- "./$n/name" "./$n/locks" "./$n/todo"; rmdir -- "./$n" 2>/dev/null || k="$k$e
"
  done < "$r"
  printf '%s' "$k" > "$r"
))sh";

const char *outcomeName(AdminOutcome outcome)
{
    switch (outcome) {
    case AdminOutcome::Done:
        return "done";
    case AdminOutcome::Failed:
        return "failed";
    case AdminOutcome::Cancelled:
        return "cancelled";
    case AdminOutcome::TimedOut:
        return "timed out";
    case AdminOutcome::NotStarted:
        return "not started";
    }
    return "";
}

} // namespace

QString AdminScripts::removalPrompt()
{
    return QStringLiteral("Clearnook möchte Programmreste außerhalb deines Benutzerordners entfernen.");
}

QString AdminScripts::appleScript(const QString &prompt)
{
    QString quoted = prompt;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QStringLiteral("on run argv\n    do shell script (item 1 of argv) with prompt \"") + quoted
           + QStringLiteral("\" with administrator privileges\nend run");
}

AdminRun AdminScripts::outcomeOf(const Shell::Result &result)
{
    AdminRun run;
    if (result.status == 0) {
        run.outcome = AdminOutcome::Done;
        return run;
    }
    run.message = result.err;
    if (result.status < 0) {
        run.outcome = AdminOutcome::NotStarted;
        return run;
    }
    // osascript itself ends with 0 or 1: any other status is the signal that ended it (the time
    // limit's SIGTERM, or a kill), which cuts the script short.
    if (result.status > 1) {
        run.outcome = AdminOutcome::TimedOut;
        return run;
    }
    // "12:80: execution error: TEXT (NUMBER)": the script's standard error, its lines joined by
    // carriage returns, and its status; -128 when the dialog was cancelled.
    static const QRegularExpression error(QStringLiteral("^\\d+:\\d+: execution error: (.*) \\((-?\\d+)\\)\n?$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = error.match(result.err);
    if (match.hasMatch() && match.captured(2) == QLatin1String("-128")) {
        run.outcome = AdminOutcome::Cancelled;
        return run;
    }
    run.outcome = AdminOutcome::Failed;
    if (match.hasMatch())
        run.message = match.captured(1).replace(QLatin1Char('\r'), QLatin1Char('\n')) + QLatin1Char('\n');
    return run;
}

QCoro::Task<AdminRun> AdminScripts::run(QString script)
{
    return run(std::move(script), removalPrompt(), timeLimit.load());
}

QCoro::Task<AdminRun> AdminScripts::run(QString script, QString prompt, double seconds)
{
    AdminRun outcome;
    if (script.isEmpty()) {
        outcome.outcome = AdminOutcome::Done;
        co_return outcome;
    }
    // An argument ends at its first NUL: the part before it would run alone.
    if (script.contains(QChar(0))) {
        outcome.message = QStringLiteral("the script holds a NUL");
        qCWarning(lcPlatform).noquote() << "administrator script not started:" << outcome.message;
        co_return outcome;
    }
    // Named, not braced in the call: g++ 12 miscompiles initializer lists inside co_await.
    QStringList args(script);
    const Shell::Result result = co_await Shell::osascript(appleScript(prompt), std::move(args), seconds);
    outcome = outcomeOf(result);
    if (outcome.outcome == AdminOutcome::Done)
        outcome.output = result.out;
    if (outcome.outcome != AdminOutcome::Done) {
        qCWarning(lcPlatform).noquote() << QStringLiteral("administrator script %1 (status %2): %3")
                                               .arg(QLatin1String(outcomeName(outcome.outcome)))
                                               .arg(result.status)
                                               .arg(outcome.message.trimmed());
    }
    co_return outcome;
}

QCoro::Task<bool> AdminScripts::runAsAdmin(QString script)
{
    const AdminRun outcome = co_await run(std::move(script));
    co_return outcome.outcome == AdminOutcome::Done;
}

QString AdminScripts::guardedRemove(const QString &path, const FileManager::Identity &seen)
{
    const auto [parent, name] = parentAndName(path);
    const auto check = statCheck(seen);
    if (!check)
        return guardedLine(QString(), QString(), path, "");
    return guardedLine(parent, asideCall(name, *check, QStringLiteral("rm -rf -- ./item")), path, "removed: ");
}

QString AdminScripts::guardedMove(const QString &path, const QString &folder, const FileManager::Identity &seen)
{
    const auto [parent, name] = parentAndName(path);
    return guardedMove(path, folder, name, -1, seen);
}

QString AdminScripts::guardedMove(const QString &path, const QString &folder, const QString &name, int owner,
                                  const FileManager::Identity &seen)
{
    const auto [parent, ownName] = parentAndName(path);
    const auto check = statCheck(seen);
    if (!folder.startsWith(QLatin1Char('/')) || name.isEmpty() || name.contains(QLatin1Char('/'))
        || name == QLatin1String(".") || name == QLatin1String("..") || ownName.isEmpty() || !check)
        return guardedLine(QString(), QString(), path, "");
    const QString destination = quote(standardized(folder));
    const QString target = quote(standardized(folder) + QLatin1Char('/') + name);
    // The destination is checked too; a name taken there would make mv move into it.
    QString action = QStringLiteral("[ \"$(cd -P -- %1 2>/dev/null && pwd -P)\" = %1 ] && [ ! -e %2 ] && [ ! -L %2 ] "
                                    "&& mv -- ./item %2")
                         .arg(destination, target);
    if (owner >= 0) {
        action += QStringLiteral(" && cd -P -- %1 && [ \"$(pwd -P)\" = %1 ] && find %2 \\( -type d -o -links 1 \\) "
                                 "! -type l -exec chown -h %3 {} +")
                      .arg(destination, quote(QStringLiteral("./") + name), QString::number(owner));
    }
    return guardedLine(parent, asideCall(ownName, *check, action), path, "moved: ");
}

QString AdminScripts::guardedScript(const QStringList &lines)
{
    // The outcomes go where osascript passes them on: standard output when the script succeeds,
    // standard error after the failures when it does not.
    // The first line tells a run cut short after the password was given from one that never
    // started (started()).
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return QStringLiteral("{ printf '%s' %1 > %2 && chmod 644 %2; } 2>/dev/null\nrc=0\no=\np=\nw=%3\nws=%4\n")
               .arg(token, startedPath(), quote(afterAside), quote(testStep))
           + QLatin1String(asideFunction) + QStringLiteral("\nrestore\n") + lines.join(QLatin1Char('\n'))
           + QStringLiteral("\nrestore\nif [ \"$rc\" -eq 0 ]; then printf '%s' \"$o\"; else printf '%s' \"$o\" >&2; "
                            "fi\nexit $rc");
}

QString AdminScripts::restoreStep()
{
    return QStringLiteral("p=\nws=\n") + QLatin1String(asideFunction) + QStringLiteral("\nrestore");
}

namespace {

// The report of a run, its lines ended by line feeds, with one in front.
QString reportOf(const AdminRun &run)
{
    QString text = run.outcome == AdminOutcome::Done     ? run.output
                   : run.outcome == AdminOutcome::Failed ? run.message
                                                         : QString();
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return QLatin1Char('\n') + text + QLatin1Char('\n');
}

} // namespace

bool AdminScripts::confirms(const AdminRun &run, const QString &path, bool goneCounts)
{
    const QString text = reportOf(run);
    for (const char *what : {"removed: ", "moved: ", "gone: "}) {
        if (!goneCounts && what == std::string_view("gone: "))
            continue;
        if (text.contains(QLatin1Char('\n') + QLatin1String(what) + reported(path) + QLatin1Char('\n')))
            return true;
    }
    return false;
}

QString AdminScripts::besideName(const QString &name, int number)
{
    if (number <= 0)
        return name;
    const bool bundle = name.size() > 4 && name.endsWith(QLatin1String(".app"));
    const QString stem = bundle ? name.chopped(4) : name;
    const QString mark =
        number == 1 ? QStringLiteral(" (nicht entfernt)") : QStringLiteral(" (nicht entfernt %1)").arg(number);
    return stem + mark + (bundle ? QStringLiteral(".app") : QString());
}

std::optional<QString> AdminScripts::keptAt(const AdminRun &run, const QString &path)
{
    if (run.outcome != AdminOutcome::Failed)
        return std::nullopt;
    const QString text = reportOf(run);
    const QString end = QStringLiteral(": ") + reported(path) + QLatin1Char('\n');
    if (text.contains(QStringLiteral("\naside") + end))
        return QString();
    static const QRegularExpression line(QStringLiteral("\n(beside|within) (\\d+)$"));
    for (qsizetype at = text.indexOf(end); at >= 0; at = text.indexOf(end, at + 1)) {
        const QRegularExpressionMatch match = line.match(text.left(at));
        if (!match.hasMatch())
            continue;
        const auto [parent, name] = parentAndName(path);
        const QString placed = (parent == QLatin1String("/") ? QString() : parent) + QLatin1Char('/')
                               + besideName(name, match.captured(2).toInt());
        return match.captured(1) == QLatin1String("within") ? placed + QStringLiteral("/item") : placed;
    }
    return std::nullopt;
}

QString AdminScripts::startedPath() { return QStringLiteral("/private/var/db/de.clearnook.started"); }

bool AdminScripts::started(const QString &script)
{
    static const QRegularExpression first(QStringLiteral("^\\{ printf '%s' ([0-9a-f-]{36}) > "));
    const QRegularExpressionMatch match = first.match(script);
    if (!match.hasMatch())
        return false;
    const UntrustedFile::Result read = UntrustedFile::read(startedPath(), 64, UntrustedFile::Links::Refuse);
    return read.ok() && read.bytes == match.captured(1).toLatin1();
}

QString AdminScripts::recordPath() { return QStringLiteral("/private/var/db/de.clearnook.set-aside"); }

QStringList AdminScripts::setAsideFolders(const QString &record)
{
    const UntrustedFile::Result read = UntrustedFile::read(record, 1 << 20, UntrustedFile::Links::Refuse);
    QStringList folders;
    if (!read.ok())
        return folders;
    static const QRegularExpression form(QStringLiteral("^/.*/\\.clearnook\\.[^/]{6}$"));
    for (const QByteArray &line : read.bytes.split('\n')) {
        const QString folder = QFile::decodeName(line);
        struct stat info {};
        if (form.match(folder).hasMatch() && !folders.contains(folder) && ::lstat(line.constData(), &info) == 0
            && S_ISDIR(info.st_mode))
            folders.append(folder);
    }
    return folders;
}

std::optional<QString> AdminScripts::setAsideName(const QString &folder)
{
    const UntrustedFile::Result read =
        UntrustedFile::read(folder + QStringLiteral("/name"), 4096, UntrustedFile::Links::Refuse);
    const QString name = read.ok() ? QString::fromUtf8(read.bytes) : QString();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')))
        return std::nullopt;
    return name;
}

QString AdminScripts::putBackPrompt()
{
    return QStringLiteral("Clearnook möchte zurücklegen, was eine unterbrochene Entfernung beiseitegelegt hat.");
}

QCoro::Task<AdminRun> AdminScripts::putBackSetAside()
{
    auto looking = QtConcurrent::run([] { return setAsideFolders(); });
    if ((co_await looking).isEmpty())
        co_return AdminRun{AdminOutcome::Done, {}, {}};
    QString script = restoreStep() + QStringLiteral(" tell");
    const AdminRun run = co_await AdminScripts::run(std::move(script), putBackPrompt(), timeLimit.load());
    if (run.outcome == AdminOutcome::Done)
        qCInfo(lcPlatform).noquote() << "put back what an earlier removal left aside:" << run.output.trimmed();
    co_return run;
}

QString AdminScripts::identityFormat() { return QStringLiteral("%d %i %Hp %z %.9Fc"); }

std::optional<FileManager::Identity> AdminScripts::identityFromStat(const QString &text)
{
    using Kind = FileManager::Identity::Kind;
    static const QRegularExpression form(QStringLiteral("^(\\d+) (\\d+) (\\d+) (\\d+) (\\d+)\\.(\\d{9})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok[5] = {};
    FileManager::Identity identity;
    identity.device = match.captured(1).toULongLong(&ok[0]);
    identity.inode = match.captured(2).toULongLong(&ok[1]);
    const QString kind = match.captured(3);
    identity.kind = kind == QLatin1String("10")   ? Kind::File
                    : kind == QLatin1String("4")  ? Kind::Folder
                    : kind == QLatin1String("12") ? Kind::Link
                                                  : Kind::Other;
    const qint64 size = match.captured(4).toLongLong(&ok[2]);
    const qint64 seconds = match.captured(5).toLongLong(&ok[3]);
    const qint64 nanoseconds = match.captured(6).toLongLong(&ok[4]);
    if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) || identity.inode == 0
        || seconds > std::numeric_limits<qint64>::max() / 1'000'000'000 - 1)
        return std::nullopt;
    if (identity.kind == Kind::File) {
        identity.size = size;
        identity.changed = seconds * 1'000'000'000 + nanoseconds;
    }
    return identity;
}

bool AdminScripts::isSafeAdminPath(const QString &path) { return isSafeAdminPathAt(path, QDir::homePath(), QString()); }

bool AdminScripts::isSafeAdminPathAt(const QString &path, const QString &home, const QString &root)
{
    // A relative path would be tested against this process's working folder but used from the
    // script's; a NUL would cut the path the script gets short of the one tested.
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return false;
    const QString standard = standardized(path);
    if (standard.contains(QLatin1String("/../")))
        return false;
    for (const char *protectedArea : {"/System", "/Library/Apple", "/usr", "/bin", "/sbin"}) {
        if (standard.startsWith(QLatin1String(protectedArea)))
            return false;
    }

    QStringList allowed = {
        QStringLiteral("/Library/Application Support/"),   QStringLiteral("/Library/Caches/"),
        QStringLiteral("/Library/Preferences/"),           QStringLiteral("/Library/Logs/"),
        QStringLiteral("/Library/LaunchAgents/"),          QStringLiteral("/Library/LaunchDaemons/"),
        QStringLiteral("/Library/PrivilegedHelperTools/"), QStringLiteral("/Applications/"),
    };
    if (home.startsWith(QLatin1Char('/'))) {
        const QString homeFolder = standardized(home);
        allowed.append(homeFolder == QLatin1String("/") ? QStringLiteral("/Applications/")
                                                        : homeFolder + QStringLiteral("/Applications/"));
    }
    bool inside = false;
    for (const QString &folder : allowed) {
        if (standard.startsWith(folder) && standard.size() > folder.size()) {
            inside = true;
            break;
        }
    }
    return inside && reachedWithoutLinks(path, root);
}

QString AdminScripts::quote(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
