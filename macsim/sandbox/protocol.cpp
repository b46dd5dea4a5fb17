/*
 * Turns scripts, output chunks and exit statuses into length-prefixed messages on a descriptor and
 * reads them back. Both directions share one pair of 32-bit helpers, and each receiver checks the
 * announced length before it sizes its buffer.
 */
#include "protocol.h"

#include "common.h"

namespace macsim::admin {

namespace {

void encode32(uint32_t value, char out[4])
{
    out[0] = char(value >> 24);
    out[1] = char(value >> 16);
    out[2] = char(value >> 8);
    out[3] = char(value);
}

uint32_t decode32(const char in[4])
{
    // Without the unsigned step, a byte such as 0xF0 would sign-extend where char is signed and
    // overwrite the higher bytes in the OR.
    auto b = [&](int i) { return uint32_t(static_cast<unsigned char>(in[i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

} // namespace

uint32_t decode32(const std::string &bytes) { return bytes.size() == 4 ? decode32(bytes.data()) : 0; }

bool sendFrame(int fd, char type, std::string_view payload)
{
    char header[5];
    header[0] = type;
    encode32(uint32_t(payload.size()), header + 1);
    return writeAll(fd, header, sizeof header) && writeAll(fd, payload);
}

bool sendStatus(int fd, int status)
{
    char bytes[4];
    encode32(uint32_t(status), bytes);
    return sendFrame(fd, Exit, std::string_view(bytes, 4));
}

bool receiveFrame(int fd, char &type, std::string &payload)
{
    char header[5];
    if (!readExact(fd, header, sizeof header))
        return false;
    type = header[0];
    uint32_t size = decode32(header + 1);
    // Refused with the payload still unread, so the stream is no longer at a frame boundary and
    // cannot be used for further frames.
    if (size > kMaxFrame)
        return false;
    payload.resize(size);
    return size == 0 || readExact(fd, payload.data(), size);
}

bool sendRequest(int fd, std::string_view script)
{
    char size[4];
    encode32(uint32_t(script.size()), size);
    return writeAll(fd, kHello) && writeAll(fd, size, 4) && writeAll(fd, script);
}

bool receiveRequest(int fd, std::string &script)
{
    std::string hello(kHello.size(), '\0');
    char size[4];
    // A wrong greeting ends the call before the length is read; script is then unchanged.
    if (!readExact(fd, hello.data(), hello.size()) || hello != kHello || !readExact(fd, size, 4))
        return false;
    uint32_t length = decode32(size);
    if (length > kMaxScript)
        return false;
    script.resize(length);
    return length == 0 || readExact(fd, script.data(), length);
}

} // namespace macsim::admin
