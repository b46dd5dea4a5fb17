#pragma once

#include <cstddef>

// The system's configuration strings (confstr) that Linux does not have: the per-user folders
// under /var/folders.
namespace SystemConfiguration {

// macOS's numbers of the names.
inline constexpr int darwinUserDir = 65536;
inline constexpr int darwinUserTempDir = 65537;
inline constexpr int darwinUserCacheDir = 65538;

// As confstr: copies the value, cut to `length` - 1 bytes and ended by a zero byte, into `buffer`
// when `length` > 0, and returns the value's full size with its zero byte; 0 when the name has
// no value. The per-user folders end with a "/", as a Mac writes them ("/var/folders/…/C/").
std::size_t confstr(int name, char *buffer, std::size_t length);

} // namespace SystemConfiguration
