// Wire format between macsim-admin and the administrator broker in the sandbox's process 1.
//
// Request:  the line "MACSIM-ADMIN 1\n", then the script's length (4 bytes, big-endian), then the script.
// Replies:  frames of one type byte, a 4-byte big-endian length and the payload:
//           'o' bytes of the script's stdout, 'e' bytes of its stderr (in the order they were read),
//           'x' the exit status as a 4-byte big-endian number (the last frame; 128+N after signal N).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace macsim::admin {

inline constexpr std::string_view kHello = "MACSIM-ADMIN 1\n";
inline constexpr uint32_t kMaxScript = 1u << 20;
inline constexpr uint32_t kMaxFrame = 1u << 20;

enum FrameType : char { Stdout = 'o', Stderr = 'e', Exit = 'x' };

bool sendFrame(int fd, char type, std::string_view payload);
bool sendStatus(int fd, int status);
// False on end of stream, error or an oversized frame.
bool receiveFrame(int fd, char &type, std::string &payload);

bool sendRequest(int fd, std::string_view script);
bool receiveRequest(int fd, std::string &script);

uint32_t decode32(const std::string &bytes);

} // namespace macsim::admin
