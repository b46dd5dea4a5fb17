#pragma once

#include <string_view>

// Folders the Finder shows as one item: packages, known by their extension.
namespace Packages {

// Whether a folder with this name is a package: its extension (after the last "."; a name's
// leading dot starts no extension) is a package extension, compared without regard to case.
bool isPackageName(std::string_view folderName);

} // namespace Packages
