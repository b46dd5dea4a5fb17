// Stand-in for macOS /usr/bin/stat, the BSD one that administrator scripts call:
//   stat [-L] -f FORMAT [--] FILE...
// FORMAT holds %-directives: an optional '-' or '0', a width, for a time an optional precision
// ".N" and F (seconds with N digits of their fraction, 9 unless given), then S (as text) or L, M,
// H (parts of the mode) and a letter: d i p l u g r a m c B z b k f N Y T, and %n %t %%. File flags come
// from the attributes the simulated Mac keeps them in; %Sf writes their names, "-" for none.
// Anything else fails loudly. A file that cannot be read: a message, the next file, status 1.

#include "MacsimFlags.h"
#include "MacsimTool.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>

namespace {

constexpr std::string_view usage = "usage: stat [-L] -f format [--] file ...";

// Starts from a text with every permission granted and strikes out what the mode lacks. The
// leading '?' stays for a file type not tested here.
std::string modeText(mode_t mode)
{
    std::string text = "?rwxrwxrwx";
    if (S_ISREG(mode))
        text[0] = '-';
    else if (S_ISDIR(mode))
        text[0] = 'd';
    else if (S_ISLNK(mode))
        text[0] = 'l';
    else if (S_ISCHR(mode))
        text[0] = 'c';
    else if (S_ISBLK(mode))
        text[0] = 'b';
    else if (S_ISFIFO(mode))
        text[0] = 'p';
    else if (S_ISSOCK(mode))
        text[0] = 's';
    // Bit 0 tests 0400, the owner's read right, at position 1, and bit 8 tests 0001 at position 9.
    // A regular file with mode 0640 becomes "-rw-r-----".
    for (int bit = 0; bit < 9; ++bit) {
        if (!(mode & (0400 >> bit)))
            text[size_t(bit + 1)] = '-';
    }
    // The special bits share the three execute positions, so they must be written after the loop.
    // Lower case means that the execute bit is set as well: 04755 gives "-rwsr-xr-x", 04644 gives
    // "-rwSr--r--".
    if (mode & S_ISUID)
        text[3] = (mode & S_IXUSR) ? 's' : 'S';
    if (mode & S_ISGID)
        text[6] = (mode & S_IXGRP) ? 's' : 'S';
    if (mode & S_ISVTX)
        text[9] = (mode & S_IXOTH) ? 't' : 'T';
    return text;
}

std::string octal(unsigned long value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lo", value);
    return buffer;
}

std::string dateText(time_t seconds)
{
    struct tm local {};
    char buffer[64];
    // The date is in the local time zone. If it cannot be converted or formatted, the plain number
    // of seconds is returned.
    if (!localtime_r(&seconds, &local) || std::strftime(buffer, sizeof buffer, "%b %e %H:%M:%S %Y", &local) == 0)
        return std::to_string(seconds);
    return buffer;
}

// The creation date the generator keeps; the change time when there is none.
time_t birthTime(const char *path, bool follow, const struct stat &st)
{
    char value[64];
    // Attribute values come without a terminator, so one byte is held back for it. A value over 63
    // bytes makes the call fail, and the change time is used as if there were no attribute.
    const ssize_t length = follow ? ::getxattr(path, "user.macsim.creation-date", value, sizeof value - 1)
                                  : ::lgetxattr(path, "user.macsim.creation-date", value, sizeof value - 1);
    if (length <= 0)
        return st.st_ctime;
    value[length] = '\0';
    // The value is read as decimal seconds; reading stops at the first character that is not a
    // digit.
    return time_t(std::strtoll(value, nullptr, 10));
}

std::string typeText(mode_t mode)
{
    if (S_ISDIR(mode))
        return "Directory";
    if (S_ISLNK(mode))
        return "Symbolic Link";
    if (S_ISREG(mode))
        return "Regular File";
    if (S_ISCHR(mode))
        return "Character Device";
    if (S_ISBLK(mode))
        return "Block Device";
    if (S_ISFIFO(mode))
        return "Fifo File";
    return "Socket";
}

// Only ever adds characters, so a field longer than its width is kept whole. "42" with width 5
// gives "   42", with zero "00042", and with left "42   ", where zero is ignored.
std::string pad(std::string text, bool left, bool zero, size_t width)
{
    if (text.size() >= width)
        return text;
    const std::string fill(width - text.size(), zero && !left ? '0' : ' ');
    return left ? text + fill : fill + text;
}

// One file's line.
std::string format(std::string_view pattern, const char *path, bool follow, const struct stat &st)
{
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        bool left = false, zero = false;
        // The flags may come in either order and repeat. Leading zeros are used up here, so "%05z"
        // means the zero flag and width 5.
        while (++i < pattern.size() && (pattern[i] == '-' || pattern[i] == '0'))
            (pattern[i] == '-' ? left : zero) = true;
        size_t width = 0;
        while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9')
            width = width * 10 + size_t(pattern[i++] - '0');
        // A precision, and F: a time as seconds with that many digits of its fraction (9 unless given).
        int precision = -1;
        // -1 stands for no precision at all, while a dot without digits means 0, so "%.Fm" prints
        // whole seconds.
        if (i < pattern.size() && pattern[i] == '.') {
            precision = 0;
            while (++i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9')
                precision = precision * 10 + (pattern[i] - '0');
        }
        // F is looked for before the modifier, so the order in a directive is flags, width,
        // precision, F, modifier, letter.
        const bool floating = i < pattern.size() && pattern[i] == 'F';
        if (floating)
            ++i;
        char modifier = 0;
        if (i < pattern.size() && (pattern[i] == 'S' || pattern[i] == 'L' || pattern[i] == 'M' || pattern[i] == 'H'))
            modifier = pattern[i++];
        // Catches formats such as "%5" or "%S", and guarantees that the letter read next exists.
        if (i >= pattern.size())
            macsim::failLoudly("the format ends inside a directive", usage);
        // The index stays on the letter, and the loop's own increment then moves past it.
        const char letter = pattern[i];
        std::string field;
        // Called by the letters that have no S, L, M or H form, so that an unsupported combination
        // ends with a message instead of being ignored.
        const auto plainOnly = [&] {
            if (modifier)
                macsim::failLoudly(std::string("the directive %") + modifier + letter, usage);
        };
        const bool isTime = letter == 'a' || letter == 'm' || letter == 'c' || letter == 'B';
        // From here on a floating time has no modifier, so the time case below need not consider
        // the two together.
        if ((floating || precision >= 0) && (!isTime || modifier))
            macsim::failLoudly(std::string("a precision or F on the directive %") + letter, usage);
        switch (letter) {
        case 'n':
            plainOnly();
            field = "\n";
            break;
        case 't':
            plainOnly();
            field = "\t";
            break;
        case '%':
            plainOnly();
            field = "%";
            break;
        case 'd':
            plainOnly();
            field = std::to_string(st.st_dev);
            break;
        case 'r':
            plainOnly();
            field = std::to_string(st.st_rdev);
            break;
        case 'i':
            plainOnly();
            field = std::to_string(st.st_ino);
            break;
        case 'l':
            plainOnly();
            field = std::to_string(st.st_nlink);
            break;
        case 'z':
            plainOnly();
            field = std::to_string(st.st_size);
            break;
        case 'b':
            plainOnly();
            field = std::to_string(st.st_blocks);
            break;
        case 'k':
            plainOnly();
            field = std::to_string(st.st_blksize);
            break;
        case 'p':
            // For a regular file with mode 0104755, S gives "-rwsr-xr-x", L "755", M "4", H "10"
            // and the plain form "104755".
            if (modifier == 'S')
                field = modeText(st.st_mode);
            else if (modifier == 'L')
                field = octal(st.st_mode & 0777);
            else if (modifier == 'M')
                field = octal((st.st_mode >> 9) & 07);
            else if (modifier == 'H')
                field = octal((st.st_mode & S_IFMT) >> 12);
            else
                field = octal(st.st_mode);
            break;
        case 'u':
        case 'g': {
            const unsigned id = letter == 'u' ? st.st_uid : st.st_gid;
            if (modifier == 'S') {
                const char *name = nullptr;
                if (letter == 'u') {
                    const passwd *entry = ::getpwuid(id);
                    // The name points into storage owned by the C library, which a later lookup
                    // may overwrite. It is copied into field before this case ends.
                    name = entry ? entry->pw_name : nullptr;
                } else {
                    const group *entry = ::getgrgid(id);
                    name = entry ? entry->gr_name : nullptr;
                }
                // An id without an account or group entry is printed as its number.
                field = name ? name : std::to_string(id);
            } else if (!modifier) {
                field = std::to_string(id);
            } else {
                macsim::failLoudly(std::string("the directive %") + modifier + letter, usage);
            }
            break;
        }
        case 'a':
        case 'm':
        case 'c':
        case 'B': {
            const time_t when = letter == 'a'   ? st.st_atime
                                : letter == 'm' ? st.st_mtime
                                : letter == 'c' ? st.st_ctime
                                                : birthTime(path, follow, st);
            // The creation date is kept in whole seconds, so its fraction is zeros.
            const long nanoseconds = letter == 'a'   ? st.st_atim.tv_nsec
                                     : letter == 'm' ? st.st_mtim.tv_nsec
                                     : letter == 'c' ? st.st_ctim.tv_nsec
                                                     : 0;
            if (modifier == 'S') {
                field = dateText(when);
            } else if (floating) {
                // Nanoseconds offer nine digits, so a larger precision is cut to 9.
                const int digits = precision < 0 ? 9 : std::min(precision, 9);
                field = std::to_string(when);
                if (digits > 0) {
                    char fraction[16];
                    // The leading zeros matter: 5000000 nanoseconds become "005000000", and a
                    // precision of 3 prints ".005". The digits are cut off, not rounded.
                    std::snprintf(fraction, sizeof fraction, "%09ld", nanoseconds);
                    field += '.' + std::string(fraction, size_t(digits));
                }
            } else if (precision >= 0) {
                macsim::failLoudly(std::string("a precision without F on the directive %") + letter, usage);
            } else if (!modifier) {
                field = std::to_string(when);
            } else {
                macsim::failLoudly(std::string("the directive %") + modifier + letter, usage);
            }
            break;
        }
        case 'f': {
            // A link carries no attributes: it has no flags.
            const std::uint32_t bits = S_ISLNK(st.st_mode) ? 0 : macsim::fileFlags(path, follow);
            if (modifier == 'S') {
                field = macsim::flagsToNames(bits);
                if (field.empty())
                    field = "-";
            } else if (!modifier) {
                field = std::to_string(bits);
            } else {
                macsim::failLoudly(std::string("the directive %") + modifier + letter, usage);
            }
            break;
        }
        case 'N':
            plainOnly();
            field = path;
            break;
        case 'T':
            plainOnly();
            field = typeText(st.st_mode);
            break;
        case 'Y': {
            plainOnly();
            // Only a link examined without -L has a target to show. For other files the field
            // stays empty, though the width still applies.
            if (S_ISLNK(st.st_mode)) {
                char target[4096];
                const ssize_t length = ::readlink(path, target, sizeof target);
                // readlink adds no terminator, so the length it returns marks the end of the text.
                if (length > 0)
                    field = std::string(target, size_t(length));
            }
            break;
        }
        default:
            macsim::failLoudly(std::string("the directive %") + (modifier ? std::string(1, modifier) : "") + letter,
                               usage);
        }
        // Padding is applied to every directive alike, including %n, %t and %%.
        out += pad(std::move(field), left, zero, width);
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    bool follow = false;
    const char *pattern = nullptr;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        // An empty argument or a lone "-" counts as a file name and ends the options, as does the
        // first word without a dash.
        if (arg.empty() || arg[0] != '-' || arg == "-")
            break;
        // Options may be joined: "-Lf%z" sets follow and takes "%z" as the format, and "-Lf" takes
        // the next argument.
        for (size_t j = 1; j < arg.size(); ++j) {
            if (arg[j] == 'L') {
                follow = true;
            } else if (arg[j] == 'f') {
                // The format is the rest of this argument or the next one.
                if (j + 1 < arg.size())
                    pattern = argv[i] + j + 1;
                else if (i + 1 < argc)
                    pattern = argv[++i];
                else
                    macsim::failLoudly("-f without a format", usage);
                // The rest of this argument, if there was any, was the format and must not be read
                // as option letters.
                break;
            } else {
                macsim::failLoudly(std::string("the option -") + arg[j], usage);
            }
        }
    }
    // When -f is given more than once, the last format is the one in use.
    if (!pattern)
        macsim::failLoudly("stat without -f FORMAT", usage);
    if (i >= argc)
        macsim::failLoudly("stat without a file", usage);
    int status = 0;
    for (; i < argc; ++i) {
        struct stat st {};
        // Without -L a link is described itself; with it, its target is.
        if ((follow ? ::stat(argv[i], &st) : ::lstat(argv[i], &st)) != 0) {
            std::fprintf(stderr, "stat: %s: stat: %s\n", argv[i], std::strerror(errno));
            // Stays 1 even when later files succeed, so one unreadable file shows in the exit
            // status while the others are still printed.
            status = 1;
            continue;
        }
        // A newline follows each file's text, whether or not the format ends with %n.
        const std::string line = format(pattern, argv[i], follow, st) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return status;
}
