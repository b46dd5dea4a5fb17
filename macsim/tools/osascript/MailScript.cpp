// The Mail part of the osascript stand-in: a small AppleScript interpreter (on run argv, set, if,
// repeat, try/on error, error … number, tell application "Mail", count, every message of a
// mailbox whose a property compares to a value, message properties, delete, current date, date
// arithmetic, coercions, &, text item delimiters) over the mailbox store in ~/Library/Mail/V10.
// Anything else fails loudly. The state files mail/… and automation/com.apple.mail steer Mail's
// failures; see macsim/README.md.

#include "MailScript.h"

#include "MacsimTool.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Shown with each refusal by notUnderstood(), so it has to keep up with what Parser accepts.
constexpr std::string_view usage =
    "The macsim stand-in runs scripts to Mail made of: on run argv, set, if, repeat,\n"
    "try/on error, error … number, tell application \"Mail\", count, every message of\n"
    "inbox / sent mailbox / junk mailbox / trash mailbox [whose <property> <op> <value>],\n"
    "id, message size, sender, subject, date received, delete, current date, as, &,\n"
    "AppleScript's text item delimiters, text items of.\n";

const std::string mailApp = "/System/Applications/Mail.app";
// Both the program that launchMail() starts and the path that mailRunning() compares with the
// running processes, so the two cannot drift apart.
const std::string mailExecutable = mailApp + "/Contents/MacOS/Mail";

// Ends the process. Unlike a ScriptError it cannot be caught by a try block of the script, so a
// construct the interpreter lacks does not pass for a failure of Mail.
[[noreturn]] void notUnderstood(const std::string &what) { macsim::failLoudly("script " + what, usage); }

// ---- tokens

struct Token {
    // Possessive is the 's directly after a word, as in AppleScript's. Newline is a token of its
    // own because it ends a statement.
    enum Kind { Word, Integer, Real, String, Symbol, Possessive, Newline, End };
    Kind kind;
    std::string text; // words in lower case; strings unescaped; symbols as written
    // Byte offsets into the script, end exclusive. Statements take their range from them, and
    // runMailScript() turns that range into the character positions of an error message.
    size_t begin;
    size_t end;
};

// Splits the script in one pass. The result ends with an End token whose text is empty, and Parser
// relies on it to look one token ahead without a bounds check.
std::vector<Token> tokenize(const std::string &s)
{
    std::vector<Token> out;
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t begin = i;
        if (c == ' ' || c == '\t') {
            ++i;
        } else if (c == '\n' || c == '\r') {
            ++i;
            out.push_back({Token::Newline, {}, begin, i});
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            // The line break itself stays, so a comment behind a statement does not swallow the
            // Newline that ends it. This test has to come before the symbols, where "-" would
            // match.
            while (i < s.size() && s[i] != '\n' && s[i] != '\r')
                ++i;
        } else if (c == '"') {
            std::string text;
            ++i;
            for (;;) {
                if (i >= s.size())
                    notUnderstood("has an unterminated string");
                const char d = s[i++];
                if (d == '"')
                    break;
                if (d != '\\') {
                    text += d;
                    continue;
                }
                if (i >= s.size())
                    notUnderstood("has an unterminated string");
                const char e = s[i++];
                if (e == '"' || e == '\\')
                    text += e;
                else if (e == 'n')
                    text += '\n';
                else if (e == 'r')
                    text += '\r';
                else if (e == 't')
                    text += '\t';
                else
                    notUnderstood(std::string("has the unknown escape \\") + e);
            }
            out.push_back({Token::String, text, begin, i});
        } else if (std::isdigit(c)) {
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
                ++i;
            bool real = false;
            // The dot belongs to the number if a digit follows it: "12.5" is one Real. In "12."
            // the number ends at 12 and the dot is then refused as an unknown character.
            if (i + 1 < s.size() && s[i] == '.' && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
                real = true;
                ++i;
                while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
                    ++i;
            }
            out.push_back({real ? Token::Real : Token::Integer, s.substr(begin, i - begin), begin, i});
        } else if (std::isalpha(c) || c == '_') {
            std::string word;
            // Lower case makes keywords and variable names independent of case, as AppleScript's
            // are: "Set Total" and "set total" give the same tokens. Strings keep their case.
            while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_'))
                word += char(std::tolower(static_cast<unsigned char>(s[i++])));
            out.push_back({Token::Word, word, begin, i});
            // Looked for right behind a word, without a blank between. Anywhere else an apostrophe
            // is refused as an unknown character.
            if (i + 1 < s.size() && s[i] == '\'' && s[i + 1] == 's') {
                out.push_back({Token::Possessive, "'s", i, i + 2});
                i += 2;
            }
        } else if (std::strchr("(){},&=<>+-*/", c) != nullptr) {
            ++i;
            out.push_back({Token::Symbol, std::string(1, char(c)), begin, i});
        } else {
            notUnderstood("has the character '" + std::string(1, char(c)) + "' at byte " + std::to_string(begin));
        }
    }
    // Placed at the end of the script, so an error about a missing word is described as "its end".
    out.push_back({Token::End, {}, s.size(), s.size()});
    return out;
}

// ---- values

enum class Box { Inbox, Sent, Junk, Trash };

// Names a message without holding its content: each property is read from path when asked for, so
// a file that has moved since the listing gives error -1728 at that point.
struct MessageRef {
    std::string path; // the .emlx file, or the .partial.emlx of a message whose attachments lie apart
    std::string account;
    Box box = Box::Inbox;
    long long id = 0;
};

// Copies of a list value share one vector. This works because a filled vector is not changed
// afterwards: SetEnd builds a new one, and other code copies the items out first.
struct Value;
using ListPtr = std::shared_ptr<std::vector<Value>>;

// A tagged value in which kind says which fields count: i for Int and Bool, r for Real and for
// Date (seconds since 1970), s for Text, list for List, box for Mailbox, message for Message. A
// default-constructed one is "missing value".
struct Value {
    enum Kind { Missing, Bool, Int, Real, Text, List, Date, Mailbox, Message } kind = Missing;
    long long i = 0;
    double r = 0;
    std::string s;
    ListPtr list;
    Box box = Box::Inbox;
    MessageRef message;

    static Value integer(long long v)
    {
        Value x;
        x.kind = Int;
        x.i = v;
        return x;
    }
    static Value real(double v)
    {
        Value x;
        x.kind = Real;
        x.r = v;
        return x;
    }
    static Value text(std::string v)
    {
        Value x;
        x.kind = Text;
        x.s = std::move(v);
        return x;
    }
    static Value boolean(bool v)
    {
        Value x;
        x.kind = Bool;
        x.i = v;
        return x;
    }
    static Value date(double v)
    {
        Value x;
        x.kind = Date;
        x.r = v;
        return x;
    }
    // Creates the vector here, so a List value made through this function has a non-null list
    // pointer, which the code that walks lists takes for granted.
    static Value items(std::vector<Value> v)
    {
        Value x;
        x.kind = List;
        x.list = std::make_shared<std::vector<Value>>(std::move(v));
        return x;
    }
};

// An AppleScript error on its way out: number and text.
struct ScriptError {
    long number;
    std::string text;
};

// Control flow travels as C++ exceptions of separate types. A script's try block catches
// ScriptError alone, so "exit repeat" and "return" pass through it to the loop or to run().
struct ExitRepeat {};
struct Returned {
    Value value;
};

// ---- Mail: the store and its failures

const char *boxFolder(Box box)
{
    switch (box) {
    case Box::Inbox:
        return "INBOX.mbox";
    case Box::Sent:
        return "Sent Messages.mbox";
    case Box::Junk:
        return "Junk.mbox";
    case Box::Trash:
        return "Deleted Messages.mbox";
    }
    return "";
}

// The word for a mailbox in the comma lists of the mail state files, looked up by listed().
// Changing it changes what those files must contain.
const char *boxKey(Box box)
{
    switch (box) {
    case Box::Inbox:
        return "inbox";
    case Box::Sent:
        return "sent";
    case Box::Junk:
        return "junk";
    case Box::Trash:
        return "trash";
    }
    return "";
}

// The mailbox as AppleScript writes it, used in error texts.
const char *boxTerm(Box box)
{
    switch (box) {
    case Box::Inbox:
        return "inbox";
    case Box::Sent:
        return "sent mailbox";
    case Box::Junk:
        return "junk mailbox";
    case Box::Trash:
        return "trash mailbox";
    }
    return "";
}

std::string homeFolder()
{
    // Takes the home from the account database rather than from $HOME, so the environment cannot
    // point the store elsewhere.
    const passwd *entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "/";
}

std::string storeFolder() { return homeFolder() + "/Library/Mail/V10"; }

// Whether a comma list of a state file names this word, or "all".
bool listed(const char *key, const std::string &word)
{
    const auto value = macsim::state("mail", key);
    if (!value)
        return false;
    size_t start = 0;
    // Runs once more when start equals the length, which handles an empty item after a last comma.
    // With "inbox, 42" the items are "inbox" and "42"; after the last one start is length + 1 and
    // the loop ends.
    while (start <= value->size()) {
        size_t comma = value->find(',', start);
        if (comma == std::string::npos)
            comma = value->size();
        std::string item = value->substr(start, comma - start);
        // If the item is nothing but blanks, npos erases all of it here, and npos + 1 wraps to 0
        // on the next line, which is harmless on an empty string.
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (item == "all" || item == word)
            return true;
        start = comma + 1;
    }
    return false;
}

// Looks through /proc for a process whose exe link is Mail's executable. Links that cannot be
// read, such as those of processes that have just ended, are passed over.
bool mailRunning()
{
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (const dirent *entry = ::readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0])))
            continue;
        // readlink() does not add a terminating NUL, so the string is built from the returned
        // length.
        char link[PATH_MAX];
        const std::string exe = std::string("/proc/") + entry->d_name + "/exe";
        const ssize_t n = ::readlink(exe.c_str(), link, sizeof link - 1);
        if (n > 0 && std::string(link, size_t(n)) == mailExecutable) {
            found = true;
            break;
        }
    }
    ::closedir(proc);
    return found;
}

void waitSeconds(double seconds)
{
    // Splits the seconds for nanosleep(): 1.5 becomes 1 second and 500,000,000 nanoseconds. After
    // a signal the same struct holds the time that is left, so the loop does not start the wait
    // again from the beginning.
    timespec rest{static_cast<time_t>(seconds), static_cast<long>((seconds - std::floor(seconds)) * 1e9)};
    while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

// Whether the events log holds, after `offset`, the line of Mail's start.
bool startLogged(off_t offset)
{
    const int fd = ::open(macsim::eventsPath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string text;
    char buffer[65536];
    ssize_t n;
    // Reads to the end of the file in pieces, each starting behind what is already held. Several
    // events may have been logged since the offset, so Mail's line need not be the first.
    while ((n = ::pread(fd, buffer, sizeof buffer, offset + off_t(text.size()))) > 0)
        text.append(buffer, size_t(n));
    ::close(fd);
    // The leading tab and the closing newline tie the match to whole fields: the line must end
    // right after the identifier.
    return text.find("\tapp\tstarted\tcom.apple.mail\n") != std::string::npos;
}

// Starts Mail, detached from this process. As an Apple event waits for the application to finish
// launching, this waits until Mail has logged its start, and then the launch delay.
void launchMail()
{
    struct stat log {};
    // The size of the log is taken before the fork. Taken later, it could already include Mail's
    // start line, and the wait below would run to its limit. It also leaves out starts from
    // earlier runs.
    const off_t offset = ::stat(macsim::eventsPath().c_str(), &log) == 0 ? log.st_size : 0;
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        // The second fork leaves Mail without this process as its parent. The middle child ends at
        // once and is reaped by the waitpid() below, so no zombie remains and this process does
        // not have to wait for Mail itself.
        if (::fork() == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(mailExecutable.c_str(), "Mail", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::_exit(0);
    }
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    // Looks every 0.05 seconds, at most 200 times, so for about 10 seconds. If no start is logged
    // by then, the script goes on anyway.
    for (int i = 0; i < 200 && !startLogged(offset); ++i)
        waitSeconds(0.05);
    if (const auto delay = macsim::state("mail", "launch-delay"); delay && !delay->empty()) {
        char *end = nullptr;
        const double seconds = std::strtod(delay->c_str(), &end);
        // The whole content has to be a number: "1.5" is accepted, "1.5s" and "inf" end the tool
        // with a message. An empty state file means no delay.
        if (*end || !std::isfinite(seconds) || seconds < 0)
            macsim::fail(macsim::toolName() + ": the state mail/launch-delay is not a number of seconds: " + *delay);
        // Limited to one hour.
        waitSeconds(std::min(seconds, 3600.0));
    }
}

// Bytes in a charset as UTF-8, through the C library's converters (every charset Mail reads:
// ISO-2022-JP, Shift_JIS, GB18030, Big5, KOI8-R, the ISO and Windows sets …); a byte that is not
// of the charset becomes U+FFFD. None when the charset is unknown.
std::optional<std::string> toUtf8(const std::string &charset, const std::string &bytes)
{
    const iconv_t converter = ::iconv_open("UTF-8", charset.c_str());
    if (converter == iconv_t(-1))
        return std::nullopt;
    std::string out;
    std::string buffer(4096, '\0');
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = bytes.size();
    // Once the input is used up, one more call with a null input flushes what a stateful converter
    // still holds. Only when that call succeeds is the text complete.
    bool finishing = false;
    for (;;) {
        char *to = buffer.data();
        size_t toLeft = buffer.size();
        const size_t done = finishing ? ::iconv(converter, nullptr, nullptr, &to, &toLeft)
                                      : ::iconv(converter, &in, &inLeft, &to, &toLeft);
        // Appended before the result is looked at, since iconv() may have written some output
        // before it stopped with an error.
        out.append(buffer.data(), buffer.size() - toLeft);
        if (done != size_t(-1)) {
            if (finishing)
                break;
            finishing = true;
            continue;
        }
        // The 4096-byte buffer was full. iconv() has already moved in and inLeft past what it
        // converted, so the next turn carries on from there with an empty buffer.
        if (errno == E2BIG)
            continue;
        // A byte not of the charset, or a sequence cut off at the end.
        out += "\xEF\xBF\xBD";
        // EINVAL is a sequence cut off by the end of the input. It yields one replacement
        // character and the rest is dropped, since skipping byte by byte would yield several.
        if (inLeft == 0 || errno == EINVAL) {
            finishing = true;
            inLeft = 0;
            continue;
        }
        // Steps over a single bad byte and tries again from the next one, so the valid text behind
        // it survives.
        ++in;
        --inLeft;
    }
    ::iconv_close(converter);
    return out;
}

// RFC 2047 encoded words, B or Q, in any charset the C library converts (RFC 2231's "*language"
// after it ignored); blanks between two words dropped, and adjacent words of one charset decoded
// together, since a writer may split a character between them. A word in an unknown charset stays
// as written.
std::string decodeWords(const std::string &text)
{
    std::string out;
    size_t i = 0;
    bool lastWasWord = false;
    std::string pendingBlank;
    // The open run of adjacent encoded words: their shared charset, their decoded bytes joined,
    // and the same words as written, in case the charset is unknown. A non-empty runWritten also
    // marks the run as open.
    std::string runCharset, runBytes, runWritten;
    const auto endRun = [&] {
        if (!runWritten.empty()) {
            const std::optional<std::string> decoded = toUtf8(runCharset, runBytes);
            out += decoded ? *decoded : runWritten;
        }
        runCharset.clear();
        runBytes.clear();
        runWritten.clear();
    };
    while (i < text.size()) {
        if (text.compare(i, 2, "=?") == 0) {
            const size_t q1 = text.find('?', i + 2);
            const size_t q2 = q1 == std::string::npos ? q1 : text.find('?', q1 + 1);
            // The search starts behind the second question mark. In "=?utf-8?Q?=41?=" that mark
            // and the "=" after it would otherwise be taken for the closing "?=".
            const size_t close = q2 == std::string::npos ? q2 : text.find("?=", q2 + 1);
            // Exactly one character may stand between the first two question marks, the B or Q.
            // Anything else is copied as plain text.
            if (close != std::string::npos && q2 == q1 + 2) {
                std::string charset = text.substr(i + 2, q1 - i - 2);
                charset = charset.substr(0, charset.find('*'));
                std::transform(charset.begin(), charset.end(), charset.begin(),
                               [](unsigned char c) { return std::tolower(c); });
                const char encoding = char(std::toupper(static_cast<unsigned char>(text[q1 + 1])));
                const std::string data = text.substr(q2 + 1, close - q2 - 1);
                std::string bytes;
                if (encoding == 'Q') {
                    for (size_t k = 0; k < data.size(); ++k) {
                        if (data[k] == '_') {
                            bytes += ' ';
                        } else if (data[k] == '=' && k + 2 < data.size()) {
                            bytes += char(std::strtol(data.substr(k + 1, 2).c_str(), nullptr, 16));
                            k += 2;
                        } else {
                            bytes += data[k];
                        }
                    }
                } else if (encoding == 'B') {
                    static const std::string alphabet =
                        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
                    unsigned buffer = 0;
                    int bits = 0;
                    for (const char c : data) {
                        const size_t v = alphabet.find(c);
                        if (v == std::string::npos)
                            continue;
                        // Six bits come in for each letter and a byte goes out once eight are
                        // there. "QUI=" holds 16, 20 and 8: after the second there are 12 bits,
                        // giving "A" with 4 left, after the third 10, giving "B". The "=" is not
                        // in the alphabet and is skipped, and the last 2 bits are dropped.
                        buffer = (buffer << 6) | unsigned(v);
                        bits += 6;
                        if (bits >= 8) {
                            bits -= 8;
                            bytes += char((buffer >> bits) & 0xFF);
                        }
                    }
                }
                if (encoding == 'Q' || encoding == 'B') {
                    // Blanks before the first word of a run belong to the text. Between two
                    // encoded words they are only separators, so they are cleared without being
                    // written: "=?utf-8?Q?a?= =?utf-8?Q?b?=" gives "ab".
                    if (!lastWasWord)
                        out += pendingBlank;
                    pendingBlank.clear();
                    // A change of charset closes the run, because the joined bytes go through a
                    // single converter.
                    if (lastWasWord && charset != runCharset)
                        endRun();
                    runCharset = charset;
                    runBytes += bytes;
                    runWritten += text.substr(i, close + 2 - i);
                    lastWasWord = true;
                    i = close + 2;
                    continue;
                }
            }
        }
        if (text[i] == ' ' || text[i] == '\t') {
            pendingBlank += text[i++];
            continue;
        }
        // The order matters: first the decoded run, then the blanks that followed it, then this
        // character. Blanks alone do not end a run, since another encoded word may still come.
        endRun();
        out += pendingBlank;
        pendingBlank.clear();
        out += text[i++];
        lastWasWord = false;
    }
    endRun();
    return out + pendingBlank;
}

// The lengths Mail notes in a partial message's parts whose bodies it keeps apart
// ("X-Apple-Content-Length: 123"), in the first 16 MiB of its `size` bytes from `offset`.
long long partsKeptApart(int fd, off_t offset, long long size)
{
    // The leading newline ties the match to the start of a line, and the lower case goes with the
    // lowering of the text below.
    static const std::string field = "\nx-apple-content-length:";
    // A negative size counts as 0 and a larger one is cut to 16 MiB, which bounds the memory used
    // whatever the first line of the file claims.
    std::string text(size_t(std::clamp(size, 0LL, 16LL << 20)), '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, offset + off_t(got));
        if (n <= 0)
            break;
        got += size_t(n);
    }
    text.resize(got);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    long long total = 0;
    for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + 1)) {
        const long long length = std::strtoll(text.c_str() + at + field.size(), nullptr, 10);
        // Zero, negative and implausibly large lengths (2^40 bytes and up) are left out of the
        // sum, so one damaged field does not spoil the total.
        if (length > 0 && length < (1LL << 40))
            total += length;
    }
    return total;
}

// Header fields in lower case, unfolded, their encoded words decoded; the first of a name.
void parseMessageHeaders(const std::string &body, std::map<std::string, std::string> &headers)
{
    std::string name, value;
    auto flush = [&] {
        // A field whose value starts on the line below ("Subject:" and a folded line) starts there.
        value.erase(0, value.find_first_not_of(" \t"));
        // A name that is already there keeps its first value. Words are decoded after unfolding,
        // so encoded words split over two lines are joined.
        if (!name.empty() && !headers.count(name))
            headers[name] = decodeWords(value);
        name.clear();
        value.clear();
    };
    size_t start = 0;
    while (start < body.size()) {
        size_t end = body.find('\n', start);
        if (end == std::string::npos)
            end = body.size();
        std::string line = body.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The first empty line separates the headers from the message text, where lines such as
        // "From: x" must not count.
        if (line.empty())
            break;
        // The blank at the start of the line is kept and becomes the separator: "a" followed by
        // the line " b" gives "a b".
        if ((line[0] == ' ' || line[0] == '\t') && !name.empty()) {
            value += line;
            continue;
        }
        flush();
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
    }
    // Stores the last field, which has no following field to trigger it.
    flush();
}

} // namespace

// One message file of the store as Mail lists it: the byte count on its first line, the message,
// then a property list whose date-received is seconds since 1970. A partial message (its
// attachments kept apart) holds fewer bytes than the message had: its property list follows the
// bytes the file holds, and its size is the whole message's.
std::optional<MessageReading> readMessageFile(const std::string &path)
{
    // O_NOFOLLOW refuses a symlink in place of the file, and O_NONBLOCK keeps the open from
    // waiting on a FIFO. The fstat() then accepts regular files only, judging the very file that
    // was opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        return std::nullopt;
    }
    std::string head(65536, '\0');
    const ssize_t n = ::pread(fd, head.data(), head.size(), 0);
    head.resize(n > 0 ? size_t(n) : 0);
    MessageReading out;
    const size_t lineEnd = head.find('\n');
    // The byte count has to be on a first line of 1 to 19 characters. Otherwise this is not a
    // message file and the caller gets nothing.
    if (lineEnd == std::string::npos || lineEnd == 0 || lineEnd > 19) {
        ::close(fd);
        return std::nullopt;
    }
    const long long held = std::max(0LL, std::atoll(head.substr(0, lineEnd).c_str()));
    out.size = held;
    // Headers are taken from the first 64 KiB of the file at most. The limit by held keeps the
    // property list behind a short message from being read as headers.
    const std::string body = head.substr(lineEnd + 1, size_t(std::min<long long>(held, 65536)));
    parseMessageHeaders(body, out.headers);
    // 13 is the length of ".partial.emlx". The parts kept apart are added to the bytes held: a
    // file holding 2,000 bytes with one part noted as 5,000 has a size of 7,000.
    if (path.size() >= 13 && path.compare(path.size() - 13, 13, ".partial.emlx") == 0)
        out.size += partsKeptApart(fd, off_t(lineEnd + 1), held);
    std::string tail(16384, '\0');
    // The property list starts right behind the message. With "120" on the first line, the message
    // begins at byte 4 and the list at byte 124. Its first 16 KiB are searched.
    const ssize_t t = ::pread(fd, tail.data(), tail.size(), off_t(lineEnd + 1) + off_t(held));
    ::close(fd);
    tail.resize(t > 0 ? size_t(t) : 0);
    const size_t key = tail.find("<key>date-received</key>");
    if (key != std::string::npos) {
        // 24 is the length of the key element just found. The name of the element that follows is
        // not looked at, so the number may be an integer or a real.
        const size_t open = tail.find('>', tail.find('<', key + 24));
        const size_t close = open == std::string::npos ? open : tail.find('<', open);
        if (open != std::string::npos && close != std::string::npos) {
            char *end = nullptr;
            const std::string number = tail.substr(open + 1, close - open - 1);
            const double seconds = std::strtod(number.c_str(), &end);
            // Anything but a complete, finite number leaves received unset, and asking for "date
            // received" then raises -1728.
            if (end && *end == '\0' && !number.empty() && std::isfinite(seconds))
                out.received = seconds;
        }
    }
    return out;
}

namespace {

class Mail
{
public:
    // Every Apple event to Mail passes here first: Automation, Mail's start, its hangs and timeouts.
    void event(std::optional<Box> box)
    {
        // Checked before anything else, so a refused script neither starts Mail nor waits for the
        // lock. It is checked at each event, not just the first.
        if (macsim::state("automation", "com.apple.mail") == "denied")
            throw ScriptError{-1743, "Not authorized to send Apple events to Mail."};
        if (!started_) {
            // Starting Mail and taking the lock happen once in the life of this object, at the
            // first event that is permitted.
            started_ = true;
            if (!mailRunning())
                launchMail();
            lock();
        }
        const std::string key = box ? boxKey(*box) : "application";
        // Tested before "timeout", so a mailbox listed in both hangs. The loop is needed because
        // pause() returns after a handled signal.
        if (listed("hang", key))
            for (;;)
                ::pause();
        if (listed("timeout", key))
            throw ScriptError{-1712, "Mail got an error: AppleEvent timed out."};
    }

    // Lists a mailbox over all accounts, by account name and then by ascending id. Message files
    // are not opened here: id and account come from the names.
    std::vector<MessageRef> messages(Box box)
    {
        event(box);
        if (listed("unreadable", boxKey(box)))
            throw ScriptError{-1728,
                              std::string("Mail got an error: Can\u2019t get every message of ") + boxTerm(box) + "."};
        std::vector<MessageRef> out;
        for (const std::string &account : accounts()) {
            const std::string folder = storeFolder() + "/" + account + "/" + boxFolder(box) + "/Messages";
            DIR *dir = ::opendir(folder.c_str());
            // An account without this mailbox adds nothing and is not an error.
            if (!dir)
                continue;
            std::vector<MessageRef> here;
            while (const dirent *entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                // "123.emlx", or "123.partial.emlx" where Mail keeps the attachments apart.
                const size_t suffix = endsWith(name, ".partial.emlx") ? 13 : endsWith(name, ".emlx") ? 5 : 0;
                // Allows 1 to 18 digits before the suffix, which fit a long long.
                if (suffix == 0 || name.size() < suffix + 1 || name.size() > suffix + 18)
                    continue;
                const std::string digits = name.substr(0, name.size() - suffix);
                if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                    continue;
                struct stat st {};
                const std::string path = folder + "/" + name;
                // lstat() does not follow symlinks, so a link is left out of the listing, in line
                // with readMessageFile(), which would refuse it.
                if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                    continue;
                here.push_back({path, account, box, std::atoll(digits.c_str())});
            }
            ::closedir(dir);
            // One message of an id: the whole one where its partial file is still beside it.
            std::sort(here.begin(), here.end(), [](const MessageRef &a, const MessageRef &b) {
                // For equal ids the shorter path comes first, so "123.emlx" precedes
                // "123.partial.emlx". std::unique() keeps the first of neighbours, and therefore
                // the whole message. Ids are compared within one account, so two accounts may each
                // have a 123.
                return a.id != b.id ? a.id < b.id : a.path.size() < b.path.size();
            });
            here.erase(std::unique(here.begin(), here.end(),
                                   [](const MessageRef &a, const MessageRef &b) { return a.id == b.id; }),
                       here.end());
            out.insert(out.end(), here.begin(), here.end());
        }
        return out;
    }

    using Read = MessageReading;

    // Reads the file anew for each property asked for, with the event checks each time. A file
    // that has moved or cannot be parsed gives the same -1728 as an unreadable mailbox.
    Read read(const MessageRef &message)
    {
        event(message.box);
        if (listed("unreadable", boxKey(message.box)))
            throw gone(message);
        std::optional<Read> out = readMessageFile(message.path);
        if (!out)
            throw gone(message);
        return *out;
    }

    // Deleting means moving the file into the trash mailbox of the same account, under its id and
    // with its kind of suffix.
    void remove(const MessageRef &message)
    {
        event(message.box);
        if (listed("undeletable", std::to_string(message.id)))
            throw ScriptError{-10000, "Mail got an error: AppleEvent handler failed."};
        // Stands before the first mkdir() and rename(), so outside a simulated Mac the process
        // ends before the store is touched.
        macsim::requireSimulatedMac();
        const std::string folder = storeFolder() + "/" + message.account + "/" + boxFolder(Box::Trash) + "/Messages";
        const std::string parent = storeFolder() + "/" + message.account + "/" + boxFolder(Box::Trash);
        ::mkdir(parent.c_str(), 0700);
        ::mkdir(folder.c_str(), 0700);
        const bool partial = endsWith(message.path, ".partial.emlx");
        // Keeps the partial suffix, because readMessageFile() decides by it whether to add the
        // sizes of the parts kept apart.
        const std::string target = folder + "/" + std::to_string(message.id) + (partial ? ".partial.emlx" : ".emlx");
        // The results of the mkdir() calls are not looked at, since the folders usually exist
        // already. If they are really missing, the failure shows here.
        if (::rename(message.path.c_str(), target.c_str()) != 0)
            throw gone(message);
        if (partial) {
            // Its attachments go with it.
            const std::string from = storeFolder() + "/" + message.account + "/" + boxFolder(message.box)
                                     + "/Attachments/" + std::to_string(message.id);
            const std::string attachments = parent + "/Attachments";
            ::mkdir(attachments.c_str(), 0700);
            ::rename(from.c_str(), (attachments + "/" + std::to_string(message.id)).c_str());
        }
    }

private:
    static bool endsWith(const std::string &text, const char *suffix)
    {
        const size_t n = std::strlen(suffix);
        return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
    }

    // Builds the error for a message that cannot be reached. Its number, -1728, is what a whose
    // filter takes as "no longer there".
    static ScriptError gone(const MessageRef &message)
    {
        return {-1728, "Mail got an error: Can\u2019t get message id " + std::to_string(message.id) + " of "
                           + boxTerm(message.box) + "."};
    }

    // One run at a time changes the store.
    void lock()
    {
        // Waits until another run that holds the lock has ended. It is taken at the first event,
        // before the store is listed, so listing, reading and moving all happen under it.
        const int fd = ::open(storeFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
            ::flock(fd, LOCK_EX); // kept open (and locked) until the process ends
    }

    static std::vector<std::string> accounts()
    {
        std::vector<std::string> out;
        DIR *dir = ::opendir(storeFolder().c_str());
        if (!dir)
            return out;
        while (const dirent *entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            struct stat st {};
            // Each remaining real folder of the store counts as an account. Dot entries, MailData
            // and symlinks do not.
            if (name[0] == '.' || name == "MailData" || ::lstat((storeFolder() + "/" + name).c_str(), &st) != 0
                || !S_ISDIR(st.st_mode))
                continue;
            out.push_back(name);
        }
        ::closedir(dir);
        // readdir() promises no order; sorting makes the messages come out the same in each run.
        std::sort(out.begin(), out.end());
        return out;
    }

    bool started_ = false;
};

// ---- syntax

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
    enum Kind {
        Literal,
        Var,
        ListOf,
        Binary,
        Negate,
        Not,
        As,
        ItemOf,
        CountOf,
        ContentsOf,
        TextItemsOf,
        CurrentDate,
        Delimiters,
        MailboxOf,
        MessagesOf,
        PropertyOf
    } kind;
    Value value;      // Literal
    std::string name; // Var; Binary's operator; As's class; PropertyOf's property; MessagesOf's whose property
    std::string op;   // MessagesOf's whose operator
    Box box = Box::Inbox;
    // The operands in the order of the source: left and right for Binary, index and container for
    // ItemOf, mailbox and then the value of the whose clause for MessagesOf.
    std::vector<ExprPtr> args;
};

struct Stmt;
using Block = std::vector<std::unique_ptr<Stmt>>;

// One node for all kinds of statement. begin and end span its source text, a compound one up to
// and including its "end" line.
struct Stmt {
    enum Kind {
        Set,
        SetEnd,
        SetDelimiters,
        If,
        RepeatIn,
        RepeatRange,
        RepeatForever,
        Exit,
        Try,
        Error,
        Tell,
        Return,
        Delete,
        Evaluate
    } kind;
    size_t begin = 0, end = 0;
    // name is the variable that Set and SetEnd change or that a repeat assigns. The other two are
    // the variables of "on error", empty when the script names none.
    std::string name, errText, errNumber;
    std::vector<ExprPtr> exprs;
    // The second block holds the else branch of an If and the error handler of a Try. It is empty
    // when the script has none, and running it then does nothing.
    Block body, otherwise;
};

// Recursive descent over the tokens with at most one token of lookahead. It has no error recovery:
// the first thing it does not know ends the process through notUnderstood(), before any statement
// has run.
class Parser
{
public:
    explicit Parser(std::vector<Token> tokens)
        : t_(std::move(tokens))
    {}

    Block script()
    {
        skipNewlines();
        Block block;
        if (acceptWord("on")) {
            expectWord("run");
            if (!acceptWord("argv"))
                notUnderstood("has a run handler without argv");
            argv_ = true;
            block = statements({"end"});
            expectWord("end");
            acceptWord("run");
        } else {
            block = statements({});
        }
        skipNewlines();
        if (peek().kind != Token::End)
            notUnderstood("has " + describe(peek()) + " where its end belongs");
        return block;
    }

private:
    // Reads statements until one of the stop words, which it leaves for the caller to consume. It
    // also returns at the end of the script; the caller's expectWord("end") then reports what is
    // missing.
    Block statements(const std::vector<std::string> &stops)
    {
        Block block;
        for (;;) {
            skipNewlines();
            if (peek().kind == Token::End)
                return block;
            if (peek().kind == Token::Word && std::find(stops.begin(), stops.end(), peek().text) != stops.end())
                return block;
            block.push_back(statement());
            // Two statements cannot share a line. The last one may end with the script instead of
            // a new line.
            if (peek().kind != Token::End)
                expect(Token::Newline, "a new line");
        }
    }

    std::unique_ptr<Stmt> statement()
    {
        auto s = std::make_unique<Stmt>();
        s->begin = peek().begin;
        if (acceptWord("set")) {
            if (acceptWord("end")) {
                expectWord("of");
                s->kind = Stmt::SetEnd;
                s->name = expectName();
            } else if (peek().text == "applescript") {
                next();
                expect(Token::Possessive, "'s");
                expectWord("text");
                expectWord("item");
                expectWord("delimiters");
                s->kind = Stmt::SetDelimiters;
            } else {
                s->kind = Stmt::Set;
                s->name = expectName();
            }
            expectWord("to");
            s->exprs.push_back(expression());
        } else if (acceptWord("if")) {
            s->kind = Stmt::If;
            s->exprs.push_back(expression());
            expectWord("then");
            // With something behind "then" on the same line, the body is that one statement and no
            // "end if" follows.
            if (peek().kind != Token::Newline) {
                s->body.push_back(statement());
            } else {
                s->body = statements({"else", "end"});
                if (acceptWord("else"))
                    s->otherwise = statements({"end"});
                expectWord("end");
                acceptWord("if");
            }
        } else if (acceptWord("repeat")) {
            if (acceptWord("with")) {
                s->name = expectName();
                if (acceptWord("in")) {
                    s->kind = Stmt::RepeatIn;
                    s->exprs.push_back(expression());
                } else {
                    expectWord("from");
                    s->kind = Stmt::RepeatRange;
                    s->exprs.push_back(expression());
                    expectWord("to");
                    s->exprs.push_back(expression());
                }
            } else {
                s->kind = Stmt::RepeatForever;
            }
            // Counts the repeats around the statement being parsed, so "exit repeat" outside of
            // one is refused here. At run time an ExitRepeat therefore has a loop to catch it.
            ++loops_;
            s->body = statements({"end"});
            --loops_;
            expectWord("end");
            acceptWord("repeat");
        } else if (acceptWord("exit")) {
            expectWord("repeat");
            if (loops_ == 0)
                notUnderstood("exits a repeat outside one");
            s->kind = Stmt::Exit;
        } else if (acceptWord("try")) {
            s->kind = Stmt::Try;
            s->body = statements({"on", "end"});
            if (acceptWord("on")) {
                expectWord("error");
                // Both names are optional: "on error", "on error msg", "on error number n" and "on
                // error msg number n" are accepted. The word "number" therefore cannot be the name
                // of the text variable.
                if (peek().kind == Token::Word && peek().text != "number")
                    s->errText = expectName();
                if (acceptWord("number"))
                    s->errNumber = expectName();
                s->otherwise = statements({"end"});
            }
            expectWord("end");
            acceptWord("try");
        } else if (acceptWord("error")) {
            s->kind = Stmt::Error;
            s->exprs.push_back(expression());
            if (acceptWord("number"))
                s->exprs.push_back(expression());
        } else if (acceptWord("tell")) {
            expectWord("application");
            const Token app = expect(Token::String, "the application's name");
            // Strings keep their case, so the name must be written exactly "Mail", although
            // addressesMail() ignores case.
            if (app.text != "Mail")
                notUnderstood("tells the application \"" + app.text + "\"");
            s->kind = Stmt::Tell;
            s->body = statements({"end"});
            expectWord("end");
            acceptWord("tell");
        } else if (acceptWord("return")) {
            s->kind = Stmt::Return;
            if (peek().kind != Token::Newline && peek().kind != Token::End)
                s->exprs.push_back(expression());
        } else if (acceptWord("delete")) {
            s->kind = Stmt::Delete;
            s->exprs.push_back(expression());
        } else {
            s->kind = Stmt::Evaluate;
            s->exprs.push_back(expression());
        }
        // The token consumed last, without the Newline that follows, ends the range.
        s->end = t_[pos_ - 1].end;
        return s;
    }

    ExprPtr make(Expr::Kind kind)
    {
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        return e;
    }
    ExprPtr binary(const std::string &op, ExprPtr l, ExprPtr r)
    {
        auto e = make(Expr::Binary);
        e->name = op;
        e->args.push_back(std::move(l));
        e->args.push_back(std::move(r));
        return e;
    }

    // Each level calls the next tighter one: or, and, comparison, &, + and -, * / div mod, as,
    // unary. So "a & b = c" compares the joined text with c, and "n as text & s" coerces n before
    // joining. Operators of one level group from the left.
    ExprPtr expression()
    {
        ExprPtr e = conjunction();
        while (acceptWord("or"))
            e = binary("or", std::move(e), conjunction());
        return e;
    }
    ExprPtr conjunction()
    {
        ExprPtr e = comparison();
        while (acceptWord("and"))
            e = binary("and", std::move(e), comparison());
        return e;
    }
    // Reduces the spellings to the operators that compare() knows: "is" becomes "=" and "is not"
    // becomes "!=".
    std::optional<std::string> comparisonOperator()
    {
        if (acceptWord("is"))
            return acceptWord("not") ? "!=" : "=";
        if (acceptWord("contains"))
            return "contains";
        for (const char *op : {"=", "<", ">"}) {
            if (acceptSymbol(op))
                return std::string(op);
        }
        return std::nullopt;
    }
    ExprPtr comparison()
    {
        ExprPtr e = concatenation();
        // Takes at most one operator. In "a = b = c" the second "=" is left over and refused by
        // whoever expects the expression to end.
        if (const auto op = comparisonOperator())
            e = binary(*op, std::move(e), concatenation());
        return e;
    }
    ExprPtr concatenation()
    {
        ExprPtr e = sum();
        while (acceptSymbol("&"))
            e = binary("&", std::move(e), sum());
        return e;
    }
    ExprPtr sum()
    {
        ExprPtr e = product();
        for (;;) {
            if (acceptSymbol("+"))
                e = binary("+", std::move(e), product());
            else if (acceptSymbol("-"))
                e = binary("-", std::move(e), product());
            else
                return e;
        }
    }
    ExprPtr product()
    {
        ExprPtr e = coercion();
        for (;;) {
            if (acceptSymbol("*"))
                e = binary("*", std::move(e), coercion());
            else if (acceptSymbol("/"))
                e = binary("/", std::move(e), coercion());
            else if (acceptWord("div"))
                e = binary("div", std::move(e), coercion());
            else if (acceptWord("mod"))
                e = binary("mod", std::move(e), coercion());
            else
                return e;
        }
    }
    ExprPtr coercion()
    {
        ExprPtr e = unary();
        while (acceptWord("as")) {
            const std::string type = expectName();
            if (type != "integer" && type != "text" && type != "string" && type != "real" && type != "number")
                notUnderstood("coerces to " + type);
            auto as = make(Expr::As);
            // "string" and "text" are the same class, so evaluate() has one name less to handle.
            as->name = type == "string" ? "text" : type;
            as->args.push_back(std::move(e));
            e = std::move(as);
        }
        return e;
    }
    ExprPtr unary()
    {
        if (acceptSymbol("-")) {
            auto e = make(Expr::Negate);
            e->args.push_back(unary());
            return e;
        }
        if (acceptWord("not")) {
            auto e = make(Expr::Not);
            e->args.push_back(unary());
            return e;
        }
        return primary();
    }

    ExprPtr literal(Value v)
    {
        auto e = make(Expr::Literal);
        e->value = std::move(v);
        return e;
    }
    ExprPtr ofPrimary(Expr::Kind kind)
    {
        expectWord("of");
        auto e = make(kind);
        e->args.push_back(primary());
        return e;
    }
    ExprPtr mailbox(Box box)
    {
        auto e = make(Expr::MailboxOf);
        e->box = box;
        return e;
    }
    ExprPtr messagesOf()
    {
        expectWord("of");
        auto e = make(Expr::MessagesOf);
        // The mailbox is a primary, so parsing stops before "whose".
        e->args.push_back(primary());
        if (acceptWord("whose")) {
            // A name that stays empty means there is no whose clause; evaluate() tests exactly
            // that before it reads the second operand.
            e->name = propertyName();
            if (e->name.empty())
                notUnderstood("has \"whose\" without a message property");
            const auto op = comparisonOperator();
            if (!op || *op == "contains")
                notUnderstood("compares a message property in a way the stand-in does not know");
            e->op = *op;
            // Parsed below the level of comparisons, so a following "and" or "=" is not drawn into
            // the value.
            e->args.push_back(concatenation());
        }
        return e;
    }
    std::string propertyName()
    {
        if (acceptWord("id"))
            return "id";
        // Looking one token further is within bounds: the current token has text, so it is not the
        // End token.
        if (peek().text == "message" && t_[pos_ + 1].text == "size") {
            pos_ += 2;
            return "message size";
        }
        if (acceptWord("sender"))
            return "sender";
        if (acceptWord("subject"))
            return "subject";
        if (peek().text == "date" && t_[pos_ + 1].text == "received") {
            pos_ += 2;
            return "date received";
        }
        return {};
    }

    ExprPtr primary()
    {
        const Token &token = peek();
        if (token.kind == Token::Integer) {
            next();
            errno = 0;
            const long long v = std::strtoll(token.text.c_str(), nullptr, 10);
            // An integer literal too large for a long long, such as 9223372036854775808, becomes a
            // real.
            return literal(errno ? Value::real(std::strtod(token.text.c_str(), nullptr)) : Value::integer(v));
        }
        if (token.kind == Token::Real) {
            next();
            return literal(Value::real(std::strtod(token.text.c_str(), nullptr)));
        }
        if (token.kind == Token::String) {
            next();
            return literal(Value::text(token.text));
        }
        if (acceptSymbol("(")) {
            ExprPtr e = expression();
            expectSymbol(")");
            return e;
        }
        if (acceptSymbol("{")) {
            auto e = make(Expr::ListOf);
            if (!acceptSymbol("}")) {
                do
                    e->args.push_back(expression());
                while (acceptSymbol(","));
                expectSymbol("}");
            }
            return e;
        }
        if (token.kind != Token::Word)
            notUnderstood("has " + describe(token) + " where a value belongs");
        const std::string word = token.text;
        if (word == "item") {
            next();
            auto e = make(Expr::ItemOf);
            // The index is a primary, so the "of" that follows is left for the container. A
            // computed index needs parentheses: "item (n + 1) of x".
            e->args.push_back(primary());
            expectWord("of");
            e->args.push_back(primary());
            return e;
        }
        if (word == "count") {
            next();
            auto e = make(Expr::CountOf);
            acceptWord("of");
            e->args.push_back(primary());
            return e;
        }
        if (word == "contents") {
            next();
            return ofPrimary(Expr::ContentsOf);
        }
        if (word == "text" && t_[pos_ + 1].text == "items") {
            pos_ += 2;
            return ofPrimary(Expr::TextItemsOf);
        }
        if (word == "current") {
            next();
            expectWord("date");
            return make(Expr::CurrentDate);
        }
        if (word == "missing") {
            next();
            expectWord("value");
            return literal(Value());
        }
        if (word == "true" || word == "false") {
            next();
            return literal(Value::boolean(word == "true"));
        }
        // "return" at the start of a statement was already taken by statement(). Within an
        // expression it is the carriage return character.
        if (word == "tab" || word == "linefeed" || word == "return" || word == "space") {
            next();
            return literal(Value::text(word == "tab"        ? "\t"
                                       : word == "linefeed" ? "\n"
                                       : word == "return"   ? "\r"
                                                            : " "));
        }
        if (word == "applescript") {
            next();
            expect(Token::Possessive, "'s");
            expectWord("text");
            expectWord("item");
            expectWord("delimiters");
            return make(Expr::Delimiters);
        }
        if (word == "inbox") {
            next();
            return mailbox(Box::Inbox);
        }
        static const std::pair<const char *, Box> boxes[] = {
            {"sent", Box::Sent}, {"junk", Box::Junk}, {"trash", Box::Trash}};
        for (const auto &[name, box] : boxes) {
            // Both words are needed, so a script may still use "sent" or "trash" alone as a
            // variable.
            if (word == name && t_[pos_ + 1].text == "mailbox") {
                pos_ += 2;
                return mailbox(box);
            }
        }
        if (word == "every") {
            next();
            expectWord("message");
            return messagesOf();
        }
        if (word == "messages") {
            next();
            return messagesOf();
        }
        // Remembers the position because a property name may turn out to be a variable. In "set x
        // to subject of m" the "of" makes it a property; in "set x to subject" the parser goes
        // back and reads a variable.
        const size_t at = pos_;
        const std::string property = propertyName();
        if (!property.empty()) {
            if (peek().text == "of") {
                auto e = ofPrimary(Expr::PropertyOf);
                e->name = property;
                return e;
            }
            pos_ = at;
        }
        static const std::vector<std::string> reserved = {"of",   "to",    "then", "end", "else", "on", "from",  "in",
                                                          "with", "whose", "as",   "and", "or",   "is", "number"};
        // Without this list a stray keyword would be taken for a variable and show up later as an
        // undefined one.
        if (std::find(reserved.begin(), reserved.end(), word) != reserved.end())
            notUnderstood("has \"" + word + "\" where a value belongs");
        next();
        auto e = make(Expr::Var);
        e->name = word;
        return e;
    }

    // pos_ stays within t_ because no path consumes the End token: the accept functions step over
    // words and symbols, and next() is called after another kind has been seen.
    const Token &peek() const { return t_[pos_]; }
    Token next() { return t_[std::min(pos_++, t_.size() - 1)]; }
    bool acceptWord(std::string_view w)
    {
        if (peek().kind != Token::Word || peek().text != w)
            return false;
        ++pos_;
        return true;
    }
    bool acceptSymbol(std::string_view s)
    {
        if (peek().kind != Token::Symbol || peek().text != s)
            return false;
        ++pos_;
        return true;
    }
    void expectWord(std::string_view w)
    {
        if (!acceptWord(w))
            notUnderstood("has " + describe(peek()) + " where \"" + std::string(w) + "\" belongs");
    }
    void expectSymbol(std::string_view s)
    {
        if (!acceptSymbol(s))
            notUnderstood("has " + describe(peek()) + " where \"" + std::string(s) + "\" belongs");
    }
    Token expect(Token::Kind kind, const std::string &what)
    {
        if (peek().kind != kind)
            notUnderstood("has " + describe(peek()) + " where " + what + " belongs");
        return next();
    }
    std::string expectName() { return expect(Token::Word, "a name").text; }
    void skipNewlines()
    {
        while (peek().kind == Token::Newline)
            ++pos_;
    }
    static std::string describe(const Token &t)
    {
        switch (t.kind) {
        case Token::Newline:
            return "a new line";
        case Token::End:
            return "its end";
        case Token::String:
            return "a string";
        default:
            return "\"" + t.text + "\"";
        }
    }

    std::vector<Token> t_;
    size_t pos_ = 0;
    int loops_ = 0;
    bool argv_ = false;
};

// ---- evaluation

// How AppleScript writes a real: "12.5", "3.0", and from 10,000 on "1.2345E+7".
std::string realText(double v)
{
    char buffer[64];
    if (std::fabs(v) < 1e4) {
        // Below 10,000 a whole number is written with ".0", so 3 gives "3.0"; others get up to 15
        // significant digits.
        std::snprintf(buffer, sizeof buffer, v == std::floor(v) ? "%.1f" : "%.15G", v);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%.14E", v);
    const std::string text = buffer;
    const size_t e = text.find('E');
    std::string mantissa = text.substr(0, e);
    // Takes the padding zeros off. 12345 is printed as "1.23450000000000E+04" and becomes
    // "1.2345E+4"; 10000 keeps one zero and becomes "1.0E+4".
    while (mantissa.size() > 3 && mantissa.back() == '0')
        mantissa.pop_back();
    const int exponent = std::atoi(text.c_str() + e + 1);
    return mantissa + "E" + (exponent < 0 ? "-" : "+") + std::to_string(std::abs(exponent));
}

// Walks the tree directly. Variables are one flat set without scopes: repeat variables and those
// of "on error" land in it too and keep their last value.
class Interpreter
{
public:
    Interpreter(const std::string &script, std::vector<std::string> args)
        : script_(script)
    {
        std::vector<Value> argv;
        for (auto &a : args)
            argv.push_back(Value::text(std::move(a)));
        // Set even for a script without a run handler, which can then read argv as well.
        vars_["argv"] = Value::items(std::move(argv));
    }

    Value run(const Block &block)
    {
        try {
            // A return statement unwinds to here from any depth of loops and blocks. A script that
            // ends without one yields "missing value", which is printed as an empty line.
            execute(block);
        } catch (Returned &returned) {
            return returned.value;
        }
        return Value();
    }

    // Source range of the innermost statement that failed, as byte offsets. It is public because
    // runMailScript() puts it into the error message. An end of 0 means that nothing has been
    // noted.
    size_t failedBegin = 0, failedEnd = 0;

    std::string text(const Value &v)
    {
        switch (v.kind) {
        case Value::Text:
            return v.s;
        case Value::Int:
            return std::to_string(v.i);
        case Value::Real:
            return realText(v.r);
        case Value::Bool:
            return v.i ? "true" : "false";
        case Value::Missing:
            return "missing value";
        case Value::List: {
            std::string out;
            // Items are joined with the current text item delimiters, so {"a", "b"} as text gives
            // "a, b" after they were set to ", ".
            for (size_t k = 0; k < v.list->size(); ++k)
                out += (k ? delimiters_ : "") + text((*v.list)[k]);
            return out;
        }
        default:
            // Dates, mailboxes and messages arrive here. describe() handles these three itself, so
            // the two functions do not call each other forever.
            throw ScriptError{-1700, "Can\u2019t make " + describe(v) + " into type text."};
        }
    }

private:
    std::string describe(const Value &v)
    {
        switch (v.kind) {
        case Value::Message:
            return "message id " + std::to_string(v.message.id) + " of " + boxTerm(v.message.box);
        case Value::Mailbox:
            return boxTerm(v.box);
        case Value::Date:
            return "date";
        case Value::Text:
            return "\"" + v.s + "\"";
        default:
            return text(v);
        }
    }

    double number(const Value &v)
    {
        if (v.kind == Value::Int)
            return double(v.i);
        if (v.kind == Value::Real)
            return v.r;
        if (v.kind == Value::Text) {
            char *end = nullptr;
            const double d = std::strtod(v.s.c_str(), &end);
            // The whole text has to be a finite number: "12.5" converts, "12 pt" does not.
            if (!v.s.empty() && *end == '\0' && std::isfinite(d))
                return d;
        }
        throw ScriptError{-1700, "Can\u2019t make " + describe(v) + " into type number."};
    }

    Value integer(const Value &v)
    {
        if (v.kind == Value::Int)
            return v;
        if (v.kind == Value::Text) {
            char *end = nullptr;
            errno = 0;
            // Whole numbers in text are read as integers first, because a double cannot hold each
            // integer above 2^53 exactly. Text such as "12.7" goes on to number().
            const long long i = std::strtoll(v.s.c_str(), &end, 10);
            if (!v.s.empty() && *end == '\0' && !errno)
                return Value::integer(i);
        }
        const double d = number(v);
        // The limit lies just below 2^63, so the rounding that follows stays in range.
        if (std::fabs(d) >= 9.2e18)
            throw ScriptError{-1700, "Can\u2019t make " + describe(v) + " into type integer."};
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
        return Value::integer(std::llround(d));
    }

    static std::string lower(std::string s)
    {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    }

    // Integers and reals compare by value, so 2 equals 2.0. Values of other differing kinds are
    // unequal rather than an error: "5" is not 5. Texts compare without regard to case, lists item
    // by item.
    bool equal(const Value &a, const Value &b)
    {
        const bool an = a.kind == Value::Int || a.kind == Value::Real;
        const bool bn = b.kind == Value::Int || b.kind == Value::Real;
        if (an && bn)
            return a.kind == Value::Int && b.kind == Value::Int ? a.i == b.i : number(a) == number(b);
        if (a.kind != b.kind)
            return false;
        switch (a.kind) {
        case Value::Text:
            return lower(a.s) == lower(b.s);
        case Value::Missing:
            return true;
        case Value::Bool:
            return a.i == b.i;
        case Value::Date:
            return a.r == b.r;
        case Value::Mailbox:
            return a.box == b.box;
        case Value::Message:
            // The path identifies a message, since ids repeat between accounts.
            return a.message.path == b.message.path;
        case Value::List:
            if (a.list->size() != b.list->size())
                return false;
            for (size_t k = 0; k < a.list->size(); ++k) {
                if (!equal((*a.list)[k], (*b.list)[k]))
                    return false;
            }
            return true;
        default:
            return false;
        }
    }

    bool compare(const std::string &op, const Value &a, const Value &b)
    {
        if (op == "=")
            return equal(a, b);
        if (op == "!=")
            return !equal(a, b);
        if (op == "contains") {
            // A list contains a value if one of its items equals it; for anything else, both sides
            // become text and the second is searched for in the first.
            if (a.kind == Value::List)
                return std::any_of(a.list->begin(), a.list->end(), [&](const Value &v) { return equal(v, b); });
            return text(a).find(text(b)) != std::string::npos;
        }
        // Two texts are ordered as text, so "10" comes before "9". If one side is a number, the
        // other is converted and "10" comes after 9.
        if (a.kind == Value::Text && b.kind == Value::Text)
            return op == "<" ? lower(a.s) < lower(b.s) : lower(a.s) > lower(b.s);
        const double x = a.kind == Value::Date ? a.r : number(a);
        const double y = b.kind == Value::Date ? b.r : number(b);
        return op == "<" ? x < y : x > y;
    }

    Value arithmetic(const std::string &op, const Value &a, const Value &b)
    {
        // Gives whole seconds. This is the one operation on dates: others reach number() below,
        // which raises -1700.
        if (op == "-" && a.kind == Value::Date && b.kind == Value::Date)
            return Value::integer(std::llround(a.r - b.r));
        // Division with "/" is left out and gives a real even for whole operands: 4 / 2 is 2.0.
        // "div" truncates toward zero and "mod" takes the sign of the left side: -7 div 2 is -3
        // and -7 mod 2 is -1.
        if (a.kind == Value::Int && b.kind == Value::Int && op != "/") {
            long long r = 0;
            bool overflow = false;
            if (op == "+")
                overflow = __builtin_add_overflow(a.i, b.i, &r);
            else if (op == "-")
                overflow = __builtin_sub_overflow(a.i, b.i, &r);
            else if (op == "*")
                overflow = __builtin_mul_overflow(a.i, b.i, &r);
            else {
                if (b.i == 0)
                    throw ScriptError{-2701, "Can\u2019t divide " + text(a) + " by zero."};
                r = op == "div" ? a.i / b.i : a.i % b.i;
            }
            // An overflowing integer result is not an error. It falls through and is computed
            // again as a real.
            if (!overflow)
                return Value::integer(r);
        }
        const double x = number(a), y = number(b);
        if ((op == "/" || op == "div" || op == "mod") && y == 0)
            throw ScriptError{-2701, "Can\u2019t divide " + text(a) + " by zero."};
        if (op == "+")
            return Value::real(x + y);
        if (op == "-")
            return Value::real(x - y);
        if (op == "*")
            return Value::real(x * y);
        if (op == "/")
            return Value::real(x / y);
        if (op == "div")
            return Value::integer((long long)std::trunc(x / y));
        return Value::real(std::fmod(x, y));
    }

    // Accepts booleans and the texts "true" and "false" in any case. Numbers are refused with
    // -1700, so "if 1 then" is an error.
    bool truth(const Value &v)
    {
        if (v.kind == Value::Bool)
            return v.i != 0;
        if (v.kind == Value::Text && (lower(v.s) == "true" || lower(v.s) == "false"))
            return lower(v.s) == "true";
        throw ScriptError{-1700, "Can\u2019t make " + describe(v) + " into type boolean."};
    }

    Value property(const std::string &name, const Value &of)
    {
        if (of.kind != Value::Message)
            throw ScriptError{-1728, "Can\u2019t get " + name + " of " + describe(of) + "."};
        const MessageRef &m = of.message;
        if (name == "id") {
            // The id is known without opening the file, but the question still counts as an event,
            // so a denial, hang or timeout applies to it as well.
            mail_.event(m.box);
            return Value::integer(m.id);
        }
        const Mail::Read read = mail_.read(m);
        if (name == "message size")
            return Value::integer(read.size);
        if (name == "date received") {
            if (!read.received)
                throw ScriptError{-1728, "Mail got an error: Can\u2019t get date received of " + describe(of) + "."};
            return Value::date(*read.received);
        }
        const auto header = read.headers.find(name == "sender" ? "from" : "subject");
        // A message without a From field has an empty sender, while one without a Subject has
        // "missing value" as its subject.
        if (header == read.headers.end())
            return name == "sender" ? Value::text("") : Value();
        return Value::text(header->second);
    }

    Value evaluate(const Expr &e)
    {
        switch (e.kind) {
        case Expr::Literal:
            return e.value;
        case Expr::Var: {
            const auto found = vars_.find(e.name);
            if (found == vars_.end())
                throw ScriptError{-2753, "The variable " + e.name + " is not defined."};
            return found->second;
        }
        case Expr::ListOf: {
            std::vector<Value> items;
            for (const auto &a : e.args)
                items.push_back(evaluate(*a));
            return Value::items(std::move(items));
        }
        case Expr::Binary: {
            if (e.name == "and" || e.name == "or") {
                // The right side is evaluated only when the left does not settle the result, so a
                // check on the left can guard an access on the right.
                const bool left = truth(evaluate(*e.args[0]));
                if (e.name == "and" ? !left : left)
                    return Value::boolean(left);
                return Value::boolean(truth(evaluate(*e.args[1])));
            }
            const Value a = evaluate(*e.args[0]);
            const Value b = evaluate(*e.args[1]);
            if (e.name == "&") {
                // One list is enough to make the result a list: {1} & 2 and 1 & {2} both give {1,
                // 2}. Without a list, both sides are joined as text.
                if (a.kind == Value::List || b.kind == Value::List) {
                    std::vector<Value> items = a.kind == Value::List ? *a.list : std::vector<Value>{a};
                    if (b.kind == Value::List)
                        items.insert(items.end(), b.list->begin(), b.list->end());
                    else
                        items.push_back(b);
                    return Value::items(std::move(items));
                }
                return Value::text(text(a) + text(b));
            }
            if (e.name == "=" || e.name == "!=" || e.name == "<" || e.name == ">" || e.name == "contains")
                return Value::boolean(compare(e.name, a, b));
            return arithmetic(e.name, a, b);
        }
        case Expr::Negate: {
            const Value v = evaluate(*e.args[0]);
            // The smallest integer has no positive counterpart in a long long, so it is negated as
            // a real.
            return v.kind == Value::Int && v.i != LLONG_MIN ? Value::integer(-v.i) : Value::real(-number(v));
        }
        case Expr::Not:
            return Value::boolean(!truth(evaluate(*e.args[0])));
        case Expr::As: {
            const Value v = evaluate(*e.args[0]);
            if (e.name == "text")
                return Value::text(text(v));
            if (e.name == "integer")
                return integer(v);
            if (e.name == "real")
                return Value::real(number(v));
            return v.kind == Value::Int ? v : Value::real(number(v));
        }
        case Expr::ItemOf: {
            const Value index = integer(evaluate(*e.args[0]));
            const Value of = evaluate(*e.args[1]);
            std::vector<Value> items;
            if (of.kind == Value::List)
                items = *of.list;
            else if (of.kind == Value::Text)
                for (const std::string &c : characters(of.s))
                    items.push_back(Value::text(c));
            else
                throw ScriptError{-1728, "Can\u2019t get item " + text(index) + " of " + describe(of) + "."};
            // Negative positions count from the end: with 3 items, -1 gives 3 + (-1) + 1 = 3.
            // Position 0 is out of range and raises -1728.
            const long long n = index.i < 0 ? (long long)items.size() + index.i + 1 : index.i;
            if (n < 1 || n > (long long)items.size())
                throw ScriptError{-1728, "Can\u2019t get item " + text(index) + " of " + listText(of) + "."};
            return items[size_t(n - 1)];
        }
        case Expr::CountOf: {
            const Value of = evaluate(*e.args[0]);
            if (of.kind == Value::List)
                return Value::integer((long long)of.list->size());
            if (of.kind == Value::Text)
                return Value::integer((long long)characters(of.s).size());
            throw ScriptError{-1728, "Can\u2019t get count of " + describe(of) + "."};
        }
        case Expr::ContentsOf:
            // Repeat variables hold the items themselves here, not references to them, so there is
            // nothing further to resolve.
            return evaluate(*e.args[0]);
        case Expr::TextItemsOf: {
            const std::string t = text(evaluate(*e.args[0]));
            std::vector<Value> items;
            // Without delimiters the text falls apart into its characters.
            if (delimiters_.empty()) {
                for (const std::string &c : characters(t))
                    items.push_back(Value::text(c));
            } else {
                size_t start = 0;
                for (;;) {
                    const size_t at = t.find(delimiters_, start);
                    // The piece behind the last delimiter is added too, even if it is empty:
                    // "a,b," split at "," gives "a", "b" and "", and an empty text gives one empty
                    // item.
                    items.push_back(
                        Value::text(t.substr(start, at == std::string::npos ? std::string::npos : at - start)));
                    if (at == std::string::npos)
                        break;
                    start = at + delimiters_.size();
                }
            }
            return Value::items(std::move(items));
        }
        case Expr::CurrentDate:
            return Value::date(double(std::time(nullptr)));
        case Expr::Delimiters:
            return Value::text(delimiters_);
        case Expr::MailboxOf: {
            // Ends the process rather than raising a script error. tell_ counts the tell blocks
            // being executed, so it is 0 outside of them.
            if (tell_ == 0)
                notUnderstood("names a mailbox outside tell application \"Mail\"");
            Value v;
            v.kind = Value::Mailbox;
            v.box = e.box;
            return v;
        }
        case Expr::MessagesOf: {
            const Value of = evaluate(*e.args[0]);
            if (of.kind != Value::Mailbox)
                throw ScriptError{-1728, "Can\u2019t get every message of " + describe(of) + "."};
            // Evaluated once, before the messages are listed, and then compared with each of them.
            std::optional<Value> wanted;
            if (!e.name.empty())
                wanted = evaluate(*e.args[1]);
            std::vector<Value> items;
            for (const MessageRef &m : mail_.messages(of.box)) {
                Value v;
                v.kind = Value::Message;
                v.message = m;
                if (wanted) {
                    Value p;
                    // Filtering by any property but id opens each message file. An unreadable
                    // mailbox is not hidden by the catch below, because messages() raises its
                    // error outside this block.
                    try {
                        p = property(e.name, v);
                    } catch (ScriptError &error) {
                        if (error.number == -1728)
                            continue; // gone meanwhile: not among those that match
                        throw;
                    }
                    if (!compare(e.op, p, *wanted))
                        continue;
                }
                items.push_back(v);
            }
            return Value::items(std::move(items));
        }
        case Expr::PropertyOf:
            return property(e.name, evaluate(*e.args[0]));
        }
        return Value();
    }

    std::string listText(const Value &v)
    {
        if (v.kind != Value::List)
            return describe(v);
        std::string out = "{";
        for (size_t k = 0; k < v.list->size(); ++k)
            out += (k ? ", " : "") + describe((*v.list)[k]);
        return out + "}";
    }

    static std::vector<std::string> characters(const std::string &t)
    {
        std::vector<std::string> out;
        for (size_t k = 0; k < t.size();) {
            size_t n = 1;
            const unsigned char c = static_cast<unsigned char>(t[k]);
            if (c >= 0xF0)
                n = 4;
            else if (c >= 0xE0)
                n = 3;
            else if (c >= 0xC0)
                n = 2;
            // The lead byte gives the length of a UTF-8 character: 0xC3 starts one of 2 bytes.
            // substr() stops at the end of the text if the last character is cut short.
            out.push_back(t.substr(k, n));
            k += n;
        }
        return out;
    }

    void execute(const Block &block)
    {
        for (const auto &s : block)
            execute(*s);
    }

    void execute(const Stmt &s)
    {
        try {
            step(s);
        } catch (ScriptError &) {
            // The innermost statement is the first to see the error and notes its range. The
            // statements around it find an end other than 0 and leave it alone.
            if (failedEnd == 0) {
                failedBegin = s.begin;
                failedEnd = s.end;
            }
            throw;
        }
    }

    void step(const Stmt &s)
    {
        switch (s.kind) {
        case Stmt::Set:
            vars_[s.name] = evaluate(*s.exprs[0]);
            return;
        case Stmt::SetEnd: {
            const Value v = evaluate(*s.exprs[0]);
            auto found = vars_.find(s.name);
            if (found == vars_.end() || found->second.kind != Value::List)
                throw ScriptError{-10006, "Can\u2019t set end of " + s.name + "."};
            // Lists are values here: append to a copy so that no other name sees the change.
            auto items = std::make_shared<std::vector<Value>>(*found->second.list);
            items->push_back(v);
            found->second.list = std::move(items);
            return;
        }
        case Stmt::SetDelimiters: {
            const Value v = evaluate(*s.exprs[0]);
            // Of a list of delimiters only the first is used, and an empty list means none.
            delimiters_ = v.kind == Value::List ? (v.list->empty() ? "" : text(v.list->front())) : text(v);
            return;
        }
        case Stmt::If:
            execute(truth(evaluate(*s.exprs[0])) ? s.body : s.otherwise);
            return;
        case Stmt::RepeatIn: {
            const Value over = evaluate(*s.exprs[0]);
            if (over.kind != Value::List)
                throw ScriptError{-1700, "Can\u2019t make " + describe(over) + " into type list."};
            // Runs over a copy, so the body may set or extend the variable that held the list
            // without disturbing the loop.
            const std::vector<Value> items = *over.list;
            try {
                for (const Value &item : items) {
                    vars_[s.name] = item;
                    execute(s.body);
                }
            } catch (ExitRepeat &) {
            }
            return;
        }
        case Stmt::RepeatRange: {
            // Both bounds are evaluated once. If the first is larger, the body does not run, and
            // assigning to the variable in the body does not change the count.
            const long long from = integer(evaluate(*s.exprs[0])).i;
            const long long to = integer(evaluate(*s.exprs[1])).i;
            try {
                for (long long k = from; k <= to; ++k) {
                    vars_[s.name] = Value::integer(k);
                    execute(s.body);
                }
            } catch (ExitRepeat &) {
            }
            return;
        }
        case Stmt::RepeatForever:
            // Left through "exit repeat", "return" or an error. The try stands around the endless
            // loop, so catching ExitRepeat ends it.
            try {
                for (;;)
                    execute(s.body);
            } catch (ExitRepeat &) {
            }
            return;
        case Stmt::Exit:
            throw ExitRepeat{};
        case Stmt::Try:
            try {
                execute(s.body);
            } catch (ScriptError &error) {
                // The error is handled, so its range is forgotten; otherwise a later failure would
                // be reported at the old place. An error raised in the handler notes its own
                // range.
                failedBegin = failedEnd = 0;
                if (!s.errText.empty())
                    vars_[s.errText] = Value::text(error.text);
                if (!s.errNumber.empty())
                    vars_[s.errNumber] = Value::integer(error.number);
                execute(s.otherwise);
            }
            return;
        case Stmt::Error: {
            const std::string message = text(evaluate(*s.exprs[0]));
            // Without a number in the script, -2700 is used.
            const long number = s.exprs.size() > 1 ? long(integer(evaluate(*s.exprs[1])).i) : -2700;
            throw ScriptError{number, message};
        }
        case Stmt::Tell:
            ++tell_;
            // The count has to go down on each way out, including return and exit repeat, so
            // everything is caught here and passed on.
            try {
                execute(s.body);
            } catch (...) {
                --tell_;
                throw;
            }
            --tell_;
            return;
        case Stmt::Return:
            throw Returned{s.exprs.empty() ? Value() : evaluate(*s.exprs[0])};
        case Stmt::Delete: {
            const Value v = evaluate(*s.exprs[0]);
            std::vector<Value> items = v.kind == Value::List ? *v.list : std::vector<Value>{v};
            // Messages are moved one after the other. When one fails, the error ends the statement
            // and those before it stay in the trash.
            for (const Value &item : items) {
                if (item.kind != Value::Message)
                    throw ScriptError{-10006, "Can\u2019t delete " + describe(item) + "."};
                mail_.remove(item.message);
            }
            return;
        }
        case Stmt::Evaluate:
            evaluate(*s.exprs[0]);
            return;
        }
    }

    const std::string &script_;
    std::map<std::string, Value> vars_;
    std::string delimiters_;
    int tell_ = 0;
    Mail mail_;
};

// Turns a byte offset into one counted in UTF-16 units, in which a character of 4 bytes counts as
// 2. Continuation bytes add nothing: with "é" at the start, byte offset 2 becomes 1.
size_t characterOffset(const std::string &script, size_t byteOffset)
{
    size_t count = 0;
    for (size_t k = 0; k < byteOffset && k < script.size(); ++k) {
        const auto byte = static_cast<unsigned char>(script[k]);
        if ((byte & 0xC0) != 0x80)
            count += byte >= 0xF0 ? 2 : 1;
    }
    return count;
}

} // namespace

bool addressesMail(const std::string &script)
{
    // `application "Mail"`, any case, any blanks between: found without tokenizing, so that other
    // scripts meet their own parser's messages.
    std::string lower = script;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (size_t at = lower.find("application"); at != std::string::npos; at = lower.find("application", at + 1)) {
        size_t i = at + std::strlen("application");
        while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t'))
            ++i;
        // 6 is the length of "mail" with its quotation marks. The script was put in lower case
        // above, so the comparison ignores case.
        if (lower.compare(i, 6, "\"mail\"") == 0)
            return true;
    }
    return false;
}

int runMailScript(const std::string &script, const std::vector<std::string> &args)
{
    ::signal(SIGPIPE, SIG_IGN);
    // Parsing comes before the check for Mail, so a script the interpreter does not understand is
    // refused as such even where Mail is not installed.
    const Block block = Parser(tokenize(script)).script();
    // Without Mail its terms mean nothing and the script does not compile.
    struct stat st {};
    if (::stat(mailApp.c_str(), &st) != 0) {
        // Points at the name itself, the 4 characters of Mail between the quotation marks.
        const size_t at = characterOffset(script, script.find("Mail\""));
        macsim::fail(std::to_string(at) + ":" + std::to_string(at + 4)
                         + ": syntax error: Expected end of line but found identifier. (-2741)",
                     1);
    }
    Interpreter interpreter(script, args);
    std::string out;
    try {
        const Value result = interpreter.run(block);
        // Conversion to text stays inside the try because it can fail too: returning a message or
        // a date raises -1700.
        out = result.kind == Value::Missing ? "" : interpreter.text(result);
    } catch (ScriptError &error) {
        macsim::fail(std::to_string(characterOffset(script, interpreter.failedBegin)) + ":"
                         + std::to_string(characterOffset(script, interpreter.failedEnd))
                         + ": execution error: " + error.text + " (" + std::to_string(error.number) + ")",
                     1);
    }
    out += "\n";
    // The flush is checked as well, since buffered output may fail only there. With SIGPIPE
    // ignored, a closed reader leads to status 1 instead of death by signal.
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
