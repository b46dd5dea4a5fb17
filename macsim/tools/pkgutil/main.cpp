// Stand-in for macOS /usr/sbin/pkgutil over the installer receipts in /private/var/db/receipts:
// <id>.plist (PackageIdentifier, InstallPrefixPath) and <id>.bom, here a text list of the files,
// one a line. Understands --pkgs, --pkgs=ERE, --files ID and --forget ID. Forgetting is root's:
// it deletes both files, says "Forgot package 'ID' on '/'." and is recorded as "pkgutil forget ID".
// The state pkgutil/forget "lie" makes it print a Cocoa error and the same line, status 0, and keep
// the files, as a database that did not take the change.

#include "MacsimTool.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view usage = "Usage: pkgutil --pkgs[=REGEXP] | --files PKGID | --forget PKGID\n"
                                   "(the macsim stand-in understands only these forms)\n";

const std::string receipts = "/private/var/db/receipts/";

std::vector<std::string> packages()
{
    std::vector<std::string> found;
    DIR *folder = ::opendir(receipts.c_str());
    if (!folder)
        return found;
    while (const dirent *entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() > 6 && name.compare(name.size() - 6, 6, ".plist") == 0)
            found.push_back(name.substr(0, name.size() - 6));
    }
    ::closedir(folder);
    std::sort(found.begin(), found.end());
    return found;
}

bool known(const std::string &id)
{
    if (id.empty() || id.find('/') != std::string::npos || id == "." || id == "..")
        return false;
    struct stat info {};
    return ::lstat((receipts + id + ".plist").c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

[[noreturn]] void noReceipt(const std::string &id) { macsim::fail("No receipt for '" + id + "' found at '/'.", 1); }

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--pkgs" || args[0].rfind("--pkgs=", 0) == 0)) {
        std::optional<std::regex> pattern;
        if (args[0] != "--pkgs") {
            try {
                pattern.emplace(args[0].substr(7), std::regex::extended);
            } catch (const std::regex_error &) {
                macsim::fail("Invalid regular expression: " + args[0].substr(7), 1);
            }
        }
        for (const std::string &id : packages()) {
            if (!pattern || std::regex_search(id, *pattern))
                std::cout << id << '\n';
        }
        return 0;
    }
    if (args.size() == 2 && args[0] == "--files") {
        if (!known(args[1]))
            noReceipt(args[1]);
        std::ifstream bom(receipts + args[1] + ".bom");
        std::string line;
        while (std::getline(bom, line))
            std::cout << line << '\n';
        return 0;
    }
    if (args.size() == 2 && args[0] == "--forget") {
        const std::string &id = args[1];
        if (::geteuid() != 0)
            macsim::fail("Must be run as root", 1);
        macsim::requireSimulatedMac();
        if (!known(id))
            noReceipt(id);
        macsim::appendEvent("pkgutil", "forget", {id});
        if (macsim::state("pkgutil", "forget") == std::optional<std::string>("lie")) {
            std::cerr << "Error Domain=NSCocoaErrorDomain Code=512 \"The file couldn’t be saved.\"\n";
            std::cout << "Forgot package '" << id << "' on '/'.\n";
            return 0;
        }
        if (::unlink((receipts + id + ".plist").c_str()) != 0)
            macsim::fail("Unable to forget package '" + id + "'.", 1);
        ::unlink((receipts + id + ".bom").c_str());
        std::cout << "Forgot package '" << id << "' on '/'.\n";
        return 0;
    }
    macsim::failLoudly(args.empty() ? "no arguments" : "arguments " + args[0], usage);
}
