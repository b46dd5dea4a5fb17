// The unpacker of "ditto -x -k": folders, files, links and modes. The whole archive is read and
// checked first; anything that could write outside DEST or is not what it claims is refused before
// anything is written: absolute names, "..", names that are not UTF-8 or pass through a link, links
// leading out of DEST, devices, FIFOs, setuid or setgid entries, encrypted entries, a wrong CRC or
// size, a truncated archive (every warning of the library counts), more than 100,000 entries or
// more than the bytes allowed. "__MACOSX/" is left out.

#include "Unpack.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ditto {

namespace {

[[noreturn]] void refuse(const std::string &why) { throw Refused(why); }

// A descriptor closed on every way out, refusals included.
struct Fd {
    int fd;
    explicit Fd(int fd)
        : fd(fd)
    {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// libarchive converts the names of entries flagged as UTF-8 into the locale's character set, and
// in the C locale every name beyond ASCII fails that conversion: names are read in a UTF-8 locale
// the machine has. Character classes only; messages and numbers keep the C locale.
bool utf8Names()
{
    for (const char *name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "de_DE.UTF-8"}) {
        if (std::setlocale(LC_CTYPE, name) && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
            return true;
    }
    return false;
}

bool validUtf8(const std::string &text)
{
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t more;
        unsigned minimum;
        if ((c & 0xE0) == 0xC0) {
            more = 1;
            minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            minimum = 0x10000;
        } else {
            return false;
        }
        if (i + more >= n)
            return false;
        unsigned point = c & (0x3F >> more);
        for (size_t k = 1; k <= more; ++k) {
            const unsigned char b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80)
                return false;
            point = (point << 6) | (b & 0x3F);
        }
        if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

std::vector<std::string> components(const std::string &path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string> &parts, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += (i ? "/" : "") + parts[i];
    return out;
}

// Whether a link at `parts` pointing at `target` stays inside DEST, read lexically.
bool linkStaysInside(const std::vector<std::string> &parts, const std::string &target)
{
    if (target.empty() || target[0] == '/')
        return false;
    std::vector<std::string> at(parts.begin(), parts.end() - 1);
    for (const std::string &step : components(target)) {
        if (step == ".")
            continue;
        if (step == "..") {
            if (at.empty())
                return false;
            at.pop_back();
        } else {
            at.push_back(step);
        }
    }
    return true;
}

// The archive's central directory, read on its own: the library's zip reader takes every entry
// that is no folder or link for a file, and reads a cut-off archive to its cut without a word.
// Gives the number of entries; refuses types other than files, folders and links, and setuid or
// setgid modes, as their makers recorded them. `endRecord` is where its end record starts.
long long centralDirectory(int fd, long long &endRecord)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        refuse("cannot read the archive");
    const long long size = info.st_size;
    const auto readAt = [fd](long long offset, size_t length) {
        std::string bytes(length, '\0');
        if (offset < 0 || ::pread(fd, bytes.data(), length, offset) != ssize_t(length))
            refuse("a cut-off or damaged archive");
        return bytes;
    };
    const auto u16 = [](const std::string &b, size_t at) {
        return unsigned(static_cast<unsigned char>(b[at])) | unsigned(static_cast<unsigned char>(b[at + 1])) << 8;
    };
    const auto u32 = [&](const std::string &b, size_t at) {
        return u16(b, at) | (unsigned long long)u16(b, at + 2) << 16;
    };
    const auto u64 = [&](const std::string &b, size_t at) { return u32(b, at) | u32(b, at + 4) << 32; };
    if (size < 22)
        refuse("a cut-off or damaged archive");
    // The end record (22 bytes and a comment of up to 65,535), and a zip64 locator's 20 before it.
    const long long tailStart = std::max(0LL, size - 22 - 65535 - 20);
    const std::string tail = readAt(tailStart, size_t(size - tailStart));
    // The last signature whose comment reaches the archive's end; a comment may hold the
    // signature's bytes too, and some writers leave bytes after the comment.
    size_t end = std::string::npos;
    for (size_t at = tail.rfind(std::string("PK\x05\x06", 4)); at != std::string::npos && end == std::string::npos;
         at = at == 0 ? std::string::npos : tail.rfind(std::string("PK\x05\x06", 4), at - 1)) {
        if (at + 22 <= tail.size() && at + 22 + u16(tail, at + 20) == tail.size())
            end = at;
    }
    if (end == std::string::npos)
        end = tail.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos || end + 22 > tail.size())
        refuse("a cut-off or damaged archive: no central directory");
    endRecord = tailStart + (long long)end;
    if (u16(tail, end + 4) != u16(tail, end + 6) || u16(tail, end + 8) != u16(tail, end + 10))
        refuse("an archive of several parts");
    unsigned long long entries = u16(tail, end + 10);
    unsigned long long directorySize = u32(tail, end + 12);
    unsigned long long directoryOffset = u32(tail, end + 16);
    if (entries == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
        if (end < 20 || tail.compare(end - 20, 4, std::string("PK\x06\x07", 4)) != 0)
            refuse("a damaged archive: no zip64 locator");
        const std::string record = readAt((long long)u64(tail, end - 20 + 8), 56);
        if (record.compare(0, 4, std::string("PK\x06\x06", 4)) != 0)
            refuse("a damaged archive: no zip64 directory");
        entries = u64(record, 32);
        directorySize = u64(record, 40);
        directoryOffset = u64(record, 48);
    }
    if (entries > (unsigned long long)maxEntries)
        refuse("more than 100000 entries");
    if (directoryOffset + directorySize > (unsigned long long)size || directorySize > 256ULL * 1024 * 1024)
        refuse("a cut-off or damaged archive");
    const std::string directory = readAt((long long)directoryOffset, size_t(directorySize));
    size_t at = 0;
    for (unsigned long long i = 0; i < entries; ++i) {
        if (at + 46 > directory.size() || directory.compare(at, 4, std::string("PK\x01\x02", 4)) != 0)
            refuse("a damaged central directory");
        const unsigned madeBy = u16(directory, at + 4) >> 8;
        const unsigned flags = u16(directory, at + 8);
        const unsigned mode = unsigned(u32(directory, at + 38) >> 16);
        const size_t next = at + 46 + u16(directory, at + 28) + u16(directory, at + 30) + u16(directory, at + 32);
        const std::string name =
            directory.substr(at + 46, std::min<size_t>(u16(directory, at + 28), directory.size() - at - 46));
        if (flags & 0x1)
            refuse("an encrypted entry: " + name);
        if (madeBy == 3) {
            const unsigned type = mode & S_IFMT;
            if (type != 0 && type != S_IFREG && type != S_IFDIR && type != S_IFLNK)
                refuse("not a file, folder or link: " + name);
            if (mode & (S_ISUID | S_ISGID))
                refuse("a setuid or setgid entry: " + name);
        }
        at = next;
    }
    return (long long)entries;
}

struct Entry {
    std::vector<std::string> parts;
    mode_t type = 0;
    mode_t mode = 0;
    std::string linkTarget;
};

const char *errorOf(archive *a)
{
    const char *text = archive_error_string(a);
    return text ? text : "?";
}

// The archive as the library's seekable zip reader sees it: up to the end of its end record, whose
// comment and disk numbers read as none. That reader looks for the end record only in the last
// 16 KiB and takes a disk number for a part of a split archive, and the streaming reader, which
// reads any archive, loses the modes and links kept in the central directory: an application
// unpacked by it would not start. The comment is no entry, and the archive is one part (checked
// above), so nothing the entries say is changed.
struct View {
    int fd;
    long long end;         // the end record's end
    std::string endRecord; // its 22 bytes as read
    long long position = 0;
    char buffer[65536];
};

la_ssize_t readView(archive *, void *data, const void **block)
{
    auto *view = static_cast<View *>(data);
    const long long length = std::min<long long>(sizeof view->buffer, view->end - view->position);
    if (length <= 0)
        return 0;
    const ssize_t got = ::pread(view->fd, view->buffer, size_t(length), view->position);
    if (got <= 0)
        return got < 0 ? ARCHIVE_FATAL : 0;
    const long long record = view->end - 22;
    for (long long at = std::max(view->position, record); at < view->position + got; ++at)
        view->buffer[at - view->position] = view->endRecord[size_t(at - record)];
    view->position += got;
    *block = view->buffer;
    return got;
}

la_int64_t seekView(archive *, void *data, la_int64_t offset, int whence)
{
    auto *view = static_cast<View *>(data);
    const long long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? view->position : view->end;
    const long long target = base + offset;
    if (target < 0 || target > view->end)
        return ARCHIVE_FATAL;
    view->position = target;
    return target;
}

la_int64_t skipView(archive *, void *data, la_int64_t request)
{
    auto *view = static_cast<View *>(data);
    const long long skipped = std::min<long long>(request, view->end - view->position);
    view->position += std::max(0LL, skipped);
    return std::max(0LL, skipped);
}

struct Reader {
    std::unique_ptr<archive, decltype(&archive_read_free)> owned{archive_read_new(), archive_read_free};
    archive *a = owned.get();
    View view;
    Reader(int fd, long long endRecord)
        : view{fd, endRecord + 22, std::string(22, '\0'), 0, {}}
    {
        if (!a)
            refuse("cannot read the archive");
        if (::pread(fd, view.endRecord.data(), 22, endRecord) != 22)
            refuse("a cut-off or damaged archive");
        // No disk numbers, no comment.
        for (size_t at : {4, 5, 6, 7, 20, 21})
            view.endRecord[at] = '\0';
        archive_read_support_format_zip_seekable(a);
        archive_read_set_callback_data(a, &view);
        archive_read_set_read_callback(a, readView);
        archive_read_set_seek_callback(a, seekView);
        archive_read_set_skip_callback(a, skipView);
        if (archive_read_open1(a) != ARCHIVE_OK)
            refuse(std::string("cannot read the archive: ") + errorOf(a));
    }
};

// The first pass: every entry read whole and checked; nothing written.
std::vector<Entry> check(int fd, long long endRecord, long long maxBytes, long long &seen)
{
    Reader reader(fd, endRecord);
    std::vector<Entry> entries;
    std::set<std::string> links;
    long long total = 0;
    archive_entry *entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.a, &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            refuse(std::string("damaged archive: ") + errorOf(reader.a));
        if (++seen > maxEntries)
            refuse("more than 100000 entries");
        const char *raw = archive_entry_pathname(entry);
        const std::string name = raw ? raw : "";
        if (name.empty() || !validUtf8(name))
            refuse("a name that is not UTF-8");
        if (name[0] == '/')
            refuse("an absolute name: " + name);
        Entry e;
        e.parts = components(name);
        for (const std::string &part : e.parts) {
            if (part == "..")
                refuse("a name leading out of the folder: " + name);
        }
        std::erase(e.parts, std::string("."));
        if (e.parts.empty())
            refuse("an empty name");
        if (archive_entry_is_encrypted(entry))
            refuse("an encrypted entry: " + name);
        e.type = archive_entry_filetype(entry);
        e.mode = archive_entry_perm(entry);
        if (e.type != AE_IFREG && e.type != AE_IFDIR && e.type != AE_IFLNK)
            refuse("not a file, folder or link: " + name);
        if (e.mode & (S_ISUID | S_ISGID))
            refuse("a setuid or setgid entry: " + name);
        for (size_t i = 1; i <= e.parts.size(); ++i) {
            if (links.count(joined(e.parts, i)))
                refuse("a name through a link, or a link's name again: " + name);
        }
        if (e.type == AE_IFLNK) {
            const char *target = archive_entry_symlink(entry);
            e.linkTarget = target ? target : "";
            if (!linkStaysInside(e.parts, e.linkTarget))
                refuse("a link leading out of the folder: " + name);
            links.insert(joined(e.parts, e.parts.size()));
        }
        // Read the data: the library checks CRC and length as it goes.
        long long read = 0;
        char buffer[65536];
        for (;;) {
            const la_ssize_t got = archive_read_data(reader.a, buffer, sizeof buffer);
            if (got < 0)
                refuse(std::string("damaged entry ") + name + ": " + errorOf(reader.a));
            if (got == 0)
                break;
            read += got;
            total += got;
            if (total > maxBytes)
                refuse("more bytes than allowed");
        }
        if (e.type == AE_IFREG && archive_entry_size_is_set(entry) && read != archive_entry_size(entry))
            refuse("an entry shorter or longer than it says: " + name);
        if (e.type == AE_IFLNK && e.linkTarget.empty())
            refuse("a link without a target: " + name);
        if (e.parts.front() != "__MACOSX")
            entries.push_back(std::move(e));
    }
    return entries;
}

// The folder of an entry, opened component by component without following any link.
int openParent(int root, const std::vector<std::string> &parts)
{
    Fd fd(::dup(root));
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (::mkdirat(fd.fd, parts[i].c_str(), 0755) != 0 && errno != EEXIST)
            refuse("cannot make " + joined(parts, i + 1) + ": " + std::strerror(errno));
        const int next = ::openat(fd.fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            refuse("cannot enter " + joined(parts, i + 1) + ": " + std::strerror(errno));
        ::close(fd.fd);
        fd.fd = next;
    }
    return std::exchange(fd.fd, -1);
}

void extract(int fd, long long endRecord, int root, const std::vector<Entry> &checked)
{
    Reader reader(fd, endRecord);
    archive_entry *entry = nullptr;
    std::map<std::string, mode_t> folderModes;
    for (const Entry &e : checked) {
        // The same archive again: the entries come in the order checked, __MACOSX skipped.
        for (;;) {
            if (archive_read_next_header(reader.a, &entry) != ARCHIVE_OK)
                refuse("the archive changed while it was unpacked");
            const char *name = archive_entry_pathname(entry);
            const std::vector<std::string> parts = components(name ? name : "");
            if (parts.empty() || parts.front() != "__MACOSX")
                break;
        }
        const Fd parentFd(openParent(root, e.parts));
        const int parent = parentFd.fd;
        const std::string &leaf = e.parts.back();
        const std::string path = joined(e.parts, e.parts.size());
        if (e.type == AE_IFDIR) {
            if (::mkdirat(parent, leaf.c_str(), 0700) != 0 && errno != EEXIST)
                refuse("cannot make " + path + ": " + std::strerror(errno));
            folderModes[path] = e.mode;
        } else if (e.type == AE_IFLNK) {
            if (::symlinkat(e.linkTarget.c_str(), parent, leaf.c_str()) != 0)
                refuse("cannot make the link " + path + ": " + std::strerror(errno));
        } else {
            const Fd outFd(::openat(parent, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
            const int out = outFd.fd;
            if (out < 0)
                refuse("cannot write " + path + ": " + std::strerror(errno));
            char buffer[65536];
            for (la_ssize_t got; (got = archive_read_data(reader.a, buffer, sizeof buffer)) != 0;) {
                if (got < 0 || ::write(out, buffer, size_t(got)) != got)
                    refuse("cannot write " + path);
            }
            ::fchmod(out, e.mode & 0777);
        }
    }
    // Folders get their modes last, so that a read-only one could still be filled.
    for (auto it = folderModes.rbegin(); it != folderModes.rend(); ++it)
        ::fchmodat(root, it->first.c_str(), it->second & 0777, AT_SYMLINK_NOFOLLOW);
}

} // namespace

void unpack(int archiveFd, const std::string &dest, long long maxBytes)
{
    static const bool utf8 = utf8Names();
    if (!utf8)
        refuse("no UTF-8 locale for the archive's names");
    struct stat info {};
    if (::fstat(archiveFd, &info) != 0 || !S_ISREG(info.st_mode))
        refuse("cannot read the archive");
    long long endRecord = 0;
    const long long listed = centralDirectory(archiveFd, endRecord);
    long long seen = 0;
    const std::vector<Entry> entries = check(archiveFd, endRecord, maxBytes, seen);
    if (seen != listed)
        refuse("the archive's entries do not match its central directory");

    if (::mkdir(dest.c_str(), 0755) != 0 && errno != EEXIST)
        refuse("cannot make " + dest + ": " + std::strerror(errno));
    const Fd root(::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.fd < 0)
        refuse("cannot enter " + dest + ": " + std::strerror(errno));
    extract(archiveFd, endRecord, root.fd, entries);
}

} // namespace ditto
