#pragma once

// BSD file flags in the simulated Mac. Linux has none: the generator and the tests keep them, as
// the names chflags takes ("uchg,hidden"), in the attribute user.macsim.flags; the integrity mark
// is the attribute user.com.apple.rootless. A link can carry no user attribute, so a link has no
// flags, as on a Mac. Header only: the program's FileFlags and the stat stand-in share it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sys/xattr.h>

namespace macsim {

inline constexpr const char *flagsAttribute = "user.macsim.flags";
inline constexpr const char *rootlessAttribute = "user.com.apple.rootless";

struct FlagName {
    const char *name;
    std::uint32_t bit;
};

// In the order stat's %Sf writes them, macOS's values.
inline constexpr std::array<FlagName, 10> flagNames{{
    {"arch", 0x10000},
    {"opaque", 0x8},
    {"nodump", 0x1},
    {"sappnd", 0x40000},
    {"schg", 0x20000},
    {"sunlnk", 0x100000},
    {"uappnd", 0x4},
    {"uchg", 0x2},
    {"hidden", 0x8000},
    {"restricted", 0x80000},
}};
// The other spellings chflags accepts.
inline constexpr std::array<FlagName, 9> flagAliases{{
    {"archived", 0x10000},
    {"sappend", 0x40000},
    {"schange", 0x20000},
    {"simmutable", 0x20000},
    {"sunlink", 0x100000},
    {"uappend", 0x4},
    {"uchange", 0x2},
    {"uimmutable", 0x2},
    {"dump", 0},
}};

// Comma-separated names (blanks around them ignored); absent when one is unknown.
inline std::optional<std::uint32_t> flagsFromNames(std::string_view text)
{
    std::uint32_t bits = 0;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        std::string_view name = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        while (!name.empty() && (name.front() == ' ' || name.front() == '\n' || name.front() == '\t'))
            name.remove_prefix(1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\n' || name.back() == '\t'))
            name.remove_suffix(1);
        if (name.empty())
            continue;
        bool known = false;
        const auto look = [&](const auto &table) {
            for (const FlagName &flag : table) {
                if (name == flag.name) {
                    bits |= flag.bit;
                    known = true;
                }
            }
        };
        look(flagNames);
        look(flagAliases);
        if (!known)
            return std::nullopt;
    }
    return bits;
}

// The names stat's %Sf writes, comma-separated; "" for none.
inline std::string flagsToNames(std::uint32_t bits)
{
    std::string names;
    for (const FlagName &flag : flagNames) {
        if (bits & flag.bit) {
            if (!names.empty())
                names += ',';
            names += flag.name;
        }
    }
    return names;
}

// The flags of the entry at `path` (of a link itself unless `follow`); 0 without any.
inline std::uint32_t fileFlags(const char *path, bool follow = false)
{
    char value[256];
    const ssize_t length = follow ? ::getxattr(path, flagsAttribute, value, sizeof value)
                                  : ::lgetxattr(path, flagsAttribute, value, sizeof value);
    if (length <= 0)
        return 0;
    return flagsFromNames(std::string_view(value, size_t(length))).value_or(0);
}

inline bool hasRootlessAttribute(const char *path) { return ::lgetxattr(path, rootlessAttribute, nullptr, 0) >= 0; }

} // namespace macsim
