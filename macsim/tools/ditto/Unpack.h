#pragma once

#include <stdexcept>
#include <string>

// The unpacker of "ditto -x -k": the whole zip archive is read and checked before anything is
// written, and anything that could write outside the destination or is not what it claims is
// refused.
namespace ditto {

// Why an archive was refused. Thrown before anything is written, unless the destination itself
// fails while being written.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr long long maxEntries = 100000;
constexpr long long defaultMaxBytes = 2LL * 1024 * 1024 * 1024;

// Unpacks the zip archive open at `archiveFd` into `dest` (made when missing), at most `maxBytes`
// of content. Names are read as UTF-8 whatever the caller's locale.
void unpack(int archiveFd, const std::string &dest, long long maxBytes);

} // namespace ditto
