// The sample Mac's stand-in web: a plain-HTTP proxy on the sandbox's loopback that answers
// CONNECT and then speaks TLS as the named host, with that host's certificate. It serves the files
// of /private/var/macsim/web/<host>/ and records each request in the events log.
//
//   web [--background]
//
// A request for https://HOST/PATH?QUERY is answered with the file HOST/PATH?QUERY as received
// (missing: 404). A sidecar FILE.how changes the answer, one directive a line:
//   status N            the status line's code
//   redirect N URL      status N with Location URL, no body
//   delay S             wait S seconds (decimal) before answering
//   drip BYTES S        send the body BYTES at a time, S seconds apart
//   hang                never answer
//   reset-after N       send N bytes of the body, then reset the connection
//   size N              a body of N bytes: the file's bytes repeated (zeros for an empty file)
//   gzip                send the body gzip-compressed (Content-Encoding: gzip, chunked)
// Hosts without a folder get 502. The port lies in the state network/https-proxy.

#include "MacsimTool.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both folders are paths inside the sample Mac; treePath puts the data root in front before they
// are opened.
constexpr const char *webFolder = "/private/var/macsim/web";
constexpr const char *certificateFolder = "/private/var/macsim/web-certificates";
// Bounds what readHeaders collects from a peer that never sends the blank line.
constexpr size_t maxHeaderBytes = 16 * 1024;

std::string treePath(const std::string &path) { return macsim::dataRoot() + path; }

bool isFolder(const std::string &path)
{
    // lstat does not follow links, so a link to a folder does not count as a folder and its host
    // gets the 502.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A host name as it may name a folder: letters, digits, dots and hyphens, not starting with a dot.
bool validHost(const std::string &host)
{
    // 253 is the longest host name DNS allows. Slashes fall to the character test below, so a name
    // that passes is a single path segment.
    if (host.empty() || host.size() > 253 || host[0] == '.' || host.find("..") != std::string::npos)
        return false;
    // The lambda takes unsigned char because isalnum is undefined for negative values, which a
    // plain char above 127 can be.
    return std::all_of(host.begin(), host.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '-'; });
}

// A request target that stays inside the host's folder.
bool validTarget(const std::string &target)
{
    if (target.empty() || target[0] != '/' || target.find('\0') != std::string::npos)
        return false;
    // The query is part of the file name, so it is split at slashes as well: "/a/../b" is refused,
    // while "/a?v=../b" passes because its first segment is "a?v=..", a plain name.
    std::istringstream segments(target.substr(1));
    for (std::string segment; std::getline(segments, segment, '/');) {
        if (segment == ".." || segment == ".")
            return false;
    }
    return true;
}

void sleepSeconds(double seconds)
{
    // The cap of one day keeps a huge number in a sidecar from overflowing the clock's own
    // duration type.
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(seconds, 86400.0)));
}

// What a .how file asks for. The defaults describe the plain answer, so a file without a sidecar
// needs no special case.
struct How {
    int status = 200;
    std::string location;
    double delay = 0;
    size_t dripBytes = 0;
    double dripSeconds = 0;
    bool hang = false;
    // -1 stands for "not given" here and in size, because 0 is a real request in both: reset
    // before the first body byte, or an empty body.
    long long resetAfter = -1;
    long long size = -1;
    bool gzip = false;
};

How readHow(const std::string &path)
{
    How how;
    std::ifstream file(path);
    // A sidecar that does not exist fails to open, the loop never runs and the defaults stand.
    // Unknown words and blank lines are skipped, directives may be combined, and a later line
    // overrides an earlier one of the same kind.
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "status")
            words >> how.status;
        else if (word == "redirect")
            words >> how.status >> how.location;
        else if (word == "delay")
            words >> how.delay;
        else if (word == "drip")
            words >> how.dripBytes >> how.dripSeconds;
        else if (word == "hang")
            how.hang = true;
        else if (word == "reset-after")
            words >> how.resetAfter;
        else if (word == "size")
            words >> how.size;
        else if (word == "gzip")
            how.gzip = true;
    }
    return how;
}

bool readFile(const std::string &path, std::string &content)
{
    // O_NONBLOCK keeps a FIFO from blocking the open until a writer comes; the fstat below then
    // turns it away along with folders. O_NOFOLLOW refuses a link as the last part of the path.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    // Cleared only once the file is known to be usable; on a false return the caller's string is
    // untouched.
    content.clear();
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        content.append(buffer, size_t(got));
    }
    ::close(fd);
    return true;
}

const char *reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    // Clients go by the number, so any other code still makes a well-formed status line: "status
    // 418" gives "418 Status".
    default:
        return "Status";
    }
}

// Where the body's bytes go: TLS, and whether the peer is still there.
class Stream
{
public:
    explicit Stream(SSL *ssl)
        : m_ssl(ssl)
    {}
    // Sends everything or returns false, after which the connection is of no more use. A size of 0
    // succeeds without touching TLS.
    bool write(const char *data, size_t size)
    {
        while (size > 0) {
            // SSL_write takes an int, hence pieces of at most 1 MiB.
            const int wrote = SSL_write(m_ssl, data, int(std::min<size_t>(size, 1 << 20)));
            if (wrote <= 0)
                return false;
            data += wrote;
            size -= size_t(wrote);
        }
        return true;
    }
    bool write(const std::string &text) { return write(text.data(), text.size()); }

private:
    // Borrowed: serve creates and frees it, and the stream must not outlive it.
    SSL *m_ssl;
};

// The body's bytes, produced piece by piece so that a large answer never lies in memory whole.
class Body
{
public:
    Body(std::string content, long long size)
        : m_content(std::move(content)),
          m_total(size >= 0 ? size : (long long)m_content.size())
    {}
    long long total() const { return m_total; }
    // Up to `max` next bytes; empty at the end.
    std::string next(size_t max)
    {
        std::string out;
        // With the content "abc" and a total of 7, next(5) gives "abc" and then "ab"; the
        // following call starts at 5 % 3 = 2 and gives "c" and "a", and the one after that gives
        // nothing.
        while (m_done < m_total && out.size() < max) {
            const size_t want = size_t(std::min<long long>(m_total - m_done, (long long)(max - out.size())));
            if (m_content.empty()) {
                out.append(want, '\0');
                m_done += (long long)want;
            } else {
                const size_t at = size_t(m_done % (long long)m_content.size());
                const size_t take = std::min(want, m_content.size() - at);
                out.append(m_content, at, take);
                m_done += (long long)take;
            }
        }
        return out;
    }

private:
    std::string m_content;
    long long m_total;
    long long m_done = 0;
};

// Returns the bytes up to and including the blank line, or up to the cap if none comes; empty when
// the peer closes or fails first. A null ssl means the plain phase before the handshake.
std::string readHeaders(int fd, SSL *ssl)
{
    std::string headers;
    char c;
    while (headers.size() < maxHeaderBytes && headers.find("\r\n\r\n") == std::string::npos) {
        // One byte at a time, since the TLS handshake follows the CONNECT request on the same
        // socket: a larger read could swallow its first bytes, which OpenSSL then would miss.
        const int got = ssl ? SSL_read(ssl, &c, 1) : int(::read(fd, &c, 1));
        if (got < 0 && !ssl && errno == EINTR)
            continue;
        if (got <= 0)
            return {};
        headers += c;
    }
    return headers;
}

// Holds a "hang" connection until the client gives up. It reads the raw socket past TLS and throws
// the bytes away, as only the end of the connection matters.
void waitForClose(int fd)
{
    pollfd p{fd, POLLIN, 0};
    char buffer[256];
    while (::poll(&p, 1, -1) >= 0) {
        if (::recv(fd, buffer, sizeof buffer, 0) <= 0)
            return;
    }
}

void reset(int fd)
{
    // Lingering for zero seconds makes close() drop the connection with a reset instead of an
    // orderly end. Nothing happens yet: the close comes in main's thread once serve has returned.
    linger off{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
}

void answerGet(SSL *ssl, int fd, const std::string &host, const std::string &target)
{
    const std::string file = treePath(webFolder) + "/" + host + target;
    std::string content;
    const bool found = validTarget(target) && readFile(file, content);
    // Read even when the file itself is missing, so a sidecar alone can redirect, fail or make up
    // a body. A refused target opens nothing and ends as a plain 404.
    const How how = validTarget(target) ? readHow(file + ".how") : How{};
    if (how.hang) {
        waitForClose(fd);
        return;
    }
    sleepSeconds(how.delay);
    Stream out(ssl);
    // The location decides, not the code: "status 302" without a redirect line is answered with a
    // body like any other status.
    if (!how.location.empty()) {
        out.write("HTTP/1.1 " + std::to_string(how.status) + " " + reason(how.status) + "\r\nLocation: " + how.location
                  + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    int status = how.status;
    // A given size stands in for a missing file, with zeros as its body. Otherwise 200 becomes
    // 404, but a status the sidecar chose, such as 503, is kept.
    if (!found && how.size < 0) {
        status = how.status == 200 ? 404 : how.status;
        content = "<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1></body></html>\n";
    }
    Body body(std::move(content), how.size);
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    head += found && target.find(".xml") != std::string::npos ? "Content-Type: application/xml\r\n"
            : found                                           ? "Content-Type: application/json\r\n"
                                                              : "Content-Type: text/html\r\n";
    // The compressed length is not known before the body has been produced, so gzip goes out in
    // chunks and only the plain body has a Content-Length.
    if (how.gzip)
        head += "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n";
    else
        head += "Content-Length: " + std::to_string(body.total()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (!out.write(head))
        return;

    long long sent = 0;
    // Counted before compression. "drip 100 2" on 250 bytes makes pieces of 100, 100 and 50, with
    // 2 seconds before the second, the third and the empty closing round.
    const size_t piece = how.dripBytes > 0 ? how.dripBytes : 65536;
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    if (how.gzip && deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    bool first = true;
    for (;;) {
        std::string chunk = body.next(piece);
        // Taken before compression replaces the chunk: the empty piece marks the end of the body,
        // yet deflate still has its remaining bytes and the trailer to give out.
        const bool last = chunk.empty();
        if (how.gzip) {
            std::string packed;
            z.next_in = reinterpret_cast<Bytef *>(chunk.data());
            z.avail_in = uInt(chunk.size());
            char buffer[65536];
            do {
                z.next_out = reinterpret_cast<Bytef *>(buffer);
                z.avail_out = sizeof buffer;
                deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
                // A full buffer means deflate may hold more output, so it is called again until it
                // leaves room.
                packed.append(buffer, sizeof buffer - z.avail_out);
            } while (z.avail_out == 0);
            chunk = packed;
        }
        if (!first && how.dripSeconds > 0)
            sleepSeconds(how.dripSeconds);
        first = false;
        // "reset-after 100000" on a plain 200000-byte body: after the first 65536 bytes the next
        // piece would reach 131072, so only 34464 of it are sent. If the body is shorter than N,
        // the answer ends normally.
        if (how.resetAfter >= 0 && sent + (long long)chunk.size() >= how.resetAfter) {
            out.write(chunk.data(), size_t(how.resetAfter - sent));
            reset(fd);
            break;
        }
        // deflate may keep a piece to itself and return nothing. That round must write no chunk,
        // because a chunk of size 0 would end the body early.
        if (how.gzip && !chunk.empty()) {
            char size[32];
            // Chunk sizes are hexadecimal: 300 bytes are announced as "12c".
            std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
            if (!out.write(size) || !out.write(chunk) || !out.write("\r\n"))
                break;
        } else if (!chunk.empty() && !out.write(chunk)) {
            break;
        }
        sent += (long long)chunk.size();
        if (last) {
            if (how.gzip)
                out.write("0\r\n\r\n");
            break;
        }
    }
    if (how.gzip)
        deflateEnd(&z);
}

// Handles one connection from CONNECT to the end of its single answer; the caller owns fd and
// closes it.
void serve(int fd)
{
    const std::string request = readHeaders(fd, nullptr);
    std::istringstream line(request);
    std::string method, authority;
    line >> method >> authority;
    const size_t colon = authority.rfind(':');
    const std::string host = colon == std::string::npos ? authority : authority.substr(0, colon);
    const std::string port = colon == std::string::npos ? "" : authority.substr(colon + 1);
    const std::string certificate = treePath(certificateFolder) + "/" + host + ".pem";
    // The order matters: the host is checked before it becomes part of a path that isFolder looks
    // up.
    if (method != "CONNECT" || port != "443" || !validHost(host) || !isFolder(treePath(webFolder) + "/" + host)) {
        const std::string refusal = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)!::write(fd, refusal.data(), refusal.size());
        return;
    }
    const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
    if (::write(fd, established.data(), established.size()) != ssize_t(established.size()))
        return;

    SSL_CTX *context = SSL_CTX_new(TLS_server_method());
    SSL *ssl = nullptr;
    // One PEM file holds both the certificate chain and the key. If any step fails, the rest is
    // skipped and the client sees the connection close without an HTTP answer.
    if (context && SSL_CTX_use_certificate_chain_file(context, certificate.c_str()) == 1
        && SSL_CTX_use_PrivateKey_file(context, certificate.c_str(), SSL_FILETYPE_PEM) == 1 && (ssl = SSL_new(context))
        && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1) {
        const std::string get = readHeaders(fd, ssl);
        std::istringstream words(get);
        std::string verb, target;
        words >> verb >> target;
        if (!get.empty()) {
            // Recorded before answering, so requests that hang, are reset or use another verb are
            // in the log too. The host is the one named in CONNECT.
            macsim::appendEvent("web", "get", {"https://" + host + target});
            if (verb == "GET")
                answerGet(ssl, fd, host, target);
            else
                Stream(ssl).write("HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        }
        SSL_shutdown(ssl);
    }
    if (ssl)
        SSL_free(ssl);
    SSL_CTX_free(context);
}

bool writePort(int port)
{
    const std::string path = macsim::statePath("network", "https-proxy");
    const std::string folder = path.substr(0, path.rfind('/'));
    ::mkdir(folder.c_str(), 0777);
    ::chmod(folder.c_str(), 0777);
    // Written aside and renamed, so a reader finds either the former state or the whole new port,
    // never half a line.
    const std::string temporary = path + ".partial";
    // Whatever was left there (a FIFO would block the open, and with it the sandbox's start) goes.
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0)
        return false;
    const std::string text = std::to_string(port) + "\n";
    const bool wrote = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::fchmod(fd, 0666);
    ::close(fd);
    return wrote && ::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    const bool background = argc == 2 && std::strcmp(argv[1], "--background") == 0;
    if (argc > 2 || (argc == 2 && !background))
        macsim::failLoudly(argc > 1 ? argv[1] : "", "usage: web [--background]\n");
    // A client that leaves mid-answer would otherwise end the whole proxy by signal; now the write
    // fails and only its connection ends.
    std::signal(SIGPIPE, SIG_IGN);

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0, so the system picks a free one; getsockname below fills it in for
    // writePort.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener, 512) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        macsim::fail(std::string("cannot listen on the loopback: ") + std::strerror(errno));
    // Published only after listen: whoever reads the port can connect at once, and waits in the
    // queue until accept runs.
    if (!writePort(ntohs(address.sin_port)))
        macsim::fail(std::string("cannot write the state network/https-proxy: ") + std::strerror(errno));
    // Ready: the caller may go on while the proxy serves.
    if (background) {
        // Forked after the port is written and before any thread exists. The parent's exit tells
        // the caller that the proxy is ready, and the child keeps the inherited listener.
        const pid_t child = ::fork();
        if (child < 0)
            macsim::fail("fork failed");
        if (child > 0)
            return 0;
        ::setsid();
    }
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE)
                continue;
            return 1;
        }
        // Each connection has its own thread, so a delayed or hanging answer does not hold up the
        // others.
        std::thread([fd] {
            serve(fd);
            ::close(fd);
        }).detach();
    }
}
