#include "MacsimTool.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace macsim {

namespace {

constexpr std::string_view markerPath = "/private/var/macsim/marker";
constexpr std::string_view markerFirstLine = "clearnook-macsim-tree 1";
// State files are a word or a line; a larger one is read only this far.
constexpr size_t kStateLimit = size_t(16) << 20;

// For " on\n" the first kept index is 1 and the last is 2, so two characters remain; text of
// blanks alone gives an empty string.
std::string trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

// An empty file counts as absent, because getline extracts nothing; a file holding just a newline
// gives an empty line.
std::optional<std::string> firstLine(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::nullopt;
    return line;
}

// lstat does not follow a final link, so a link to a directory does not count.
bool isDirectory(const char *path)
{
    struct stat st {};
    return ::lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The initial user namespace maps every id to itself; the sandbox always runs in a new one.
bool inHostUserNamespace()
{
    std::ifstream in("/proc/self/uid_map");
    if (!in)
        return true; // cannot tell: assume the host
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream lines(all);
    unsigned long long inside = 0, outside = 0, count = 0;
    if (!(lines >> inside >> outside >> count))
        return true;
    // Only the first mapping is compared: "0 0 4294967295" is the host's, while "0 1000 1" is not.
    return inside == 0 && outside == 0 && count == 4294967295ULL;
}

} // namespace

// The result never ends in a slash, since callers append a path starting with one: "/tmp/mac//"
// becomes "/tmp/mac", and "/" becomes empty.
std::string dataRoot()
{
    const char *root = std::getenv("MACSIM_ROOT");
    if (!root || !*root)
        return {};
    std::string value(root);
    while (value.size() > 1 && value.back() == '/')
        value.pop_back();
    return value == "/" ? std::string() : value;
}

// A name must be exactly one path component; a NUL would cut the path short at c_str().
bool validStateName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
           && name.find('\0') == std::string_view::npos;
}

std::string statePath(std::string_view facility, std::string_view key)
{
    return dataRoot() + "/private/var/macsim/state/" + std::string(facility) + "/" + std::string(key);
}

std::string eventsPath() { return dataRoot() + "/private/var/macsim/events.log"; }

// An empty file yields an empty string, which callers can tell from a missing one.
std::optional<std::string> state(std::string_view facility, std::string_view key)
{
    if (!validStateName(facility) || !validStateName(key))
        return std::nullopt;
    // Only a regular file, opened without blocking: a FIFO left in its place reads as missing.
    const int fd = ::open(statePath(facility, key).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::string content;
    bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buffer[4096];
    while (read && content.size() < kStateLimit) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // End of file keeps what was read; an error discards it, so partial content is never
            // returned.
            read = n == 0;
            break;
        }
        content.append(buffer, size_t(n));
    }
    ::close(fd);
    if (!read)
        return std::nullopt;
    return trimmed(content);
}

// Escaping the backslash too keeps a real tab distinct from a literal backslash followed by "t".
std::string escapeField(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (char c : field) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string formatEvent(std::int64_t seconds, std::string_view source, std::string_view action,
                        const std::vector<std::string> &args)
{
    std::string line = std::to_string(seconds);
    line += '\t';
    line += escapeField(source);
    line += '\t';
    line += escapeField(action);
    for (const auto &arg : args) {
        line += '\t';
        line += escapeField(arg);
    }
    line += '\n';
    return line;
}

// The whole line goes out in one write at the log's current end. A short write is reported as EIO,
// not continued.
bool appendEvent(std::string_view source, std::string_view action, const std::vector<std::string> &args)
{
    const std::string line = formatEvent(static_cast<std::int64_t>(std::time(nullptr)), source, action, args);
    const int fd = ::open(eventsPath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    ssize_t written;
    do {
        written = ::write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    // close may overwrite errno, so the write's value is kept first.
    const int saved = errno;
    ::close(fd);
    if (written != static_cast<ssize_t>(line.size())) {
        errno = written < 0 ? saved : EIO;
        return false;
    }
    return true;
}

std::string toolName() { return program_invocation_short_name; }

void fail(std::string_view message, int status)
{
    std::string text(message);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    std::exit(status);
}

void failLoudly(std::string_view what, std::string_view usage)
{
    std::string text = toolName() + ": " + std::string(what) + " (not understood by the macsim stand-in)";
    if (!usage.empty()) {
        text += '\n';
        text += usage;
        // fail adds the final newline itself.
        if (text.back() == '\n')
            text.pop_back();
    }
    fail(text, 1);
}

bool insideSimulatedMac()
{
    const auto line = firstLine(std::string(markerPath));
    if (!line || *line != markerFirstLine)
        return false;
    if (!isDirectory("/Users") || !isDirectory("/Applications"))
        return false;
    return !inHostUserNamespace();
}

void requireSimulatedMac()
{
    if (!insideSimulatedMac())
        fail(toolName() + ": refusing to act: not inside a simulated Mac (see macsim/README.md)", 1);
}

} // namespace macsim
