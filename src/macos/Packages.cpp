#include "Packages.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Extensions of the folders macOS treats as packages (bundles, libraries, documents), lower case, sorted.
constexpr std::array<std::string_view, 43> packageExtensions = {
    "aaxplugin",     "action",       "aplibrary",  "app",           "appex",    "band",        "bundle", "component",
    "dsym",          "fcpbundle",    "framework",  "imovielibrary", "kext",     "key",         "logicx", "lrlibrary",
    "mdimporter",    "mlmodelc",     "mpkg",       "musiclibrary",  "nib",      "numbers",     "pages",  "photolibrary",
    "photoslibrary", "pkg",          "playground", "plugin",        "prefpane", "qlgenerator", "rtfd",   "saver",
    "scptd",         "sparsebundle", "tvlibrary",  "vst",           "vst3",     "wdgt",        "wflow",  "xcarchive",
    "xcodeproj",     "xcworkspace",  "xpc",
};

constexpr std::size_t longestExtension = 13;

static_assert(std::is_sorted(packageExtensions.begin(), packageExtensions.end()));

} // namespace

namespace Packages {

bool isPackageName(std::string_view folderName)
{
    const std::size_t dot = folderName.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    const std::string_view extension = folderName.substr(dot + 1);
    if (extension.empty() || extension.size() > longestExtension)
        return false;
    char lower[longestExtension];
    std::transform(extension.begin(), extension.end(), lower,
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return std::binary_search(packageExtensions.begin(), packageExtensions.end(),
                              std::string_view(lower, extension.size()));
}

} // namespace Packages
