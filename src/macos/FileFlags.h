#pragma once

#include <QString>

#include <cstdint>

// BSD file flags (chflags) and the system-integrity mark of a file-system entry. An entry is always
// judged itself: a symbolic link has its own flags, never its target's.
namespace FileFlags {

// The flag bits, with macOS's values.
inline constexpr std::uint32_t nodump = 0x1;
inline constexpr std::uint32_t userImmutable = 0x2;
inline constexpr std::uint32_t userAppend = 0x4;
inline constexpr std::uint32_t opaque = 0x8;
inline constexpr std::uint32_t hidden = 0x8000;
inline constexpr std::uint32_t archived = 0x10000;
inline constexpr std::uint32_t systemImmutable = 0x20000;
inline constexpr std::uint32_t systemAppend = 0x40000;
inline constexpr std::uint32_t restricted = 0x80000;
inline constexpr std::uint32_t systemNoUnlink = 0x100000;

// The flags of the entry at `path`; 0 when it has none or cannot be read.
std::uint32_t flags(const QString &path);

// Whether the entry carries the "com.apple.rootless" extended attribute (even an empty one).
bool hasRootlessAttribute(const QString &path);

} // namespace FileFlags
