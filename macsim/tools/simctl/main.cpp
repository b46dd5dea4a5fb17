// Stand-in for Xcode's simctl, reached through xcrun. It knows the simulated Mac's runtimes and
// devices:
// - a runtime is a folder /Library/Developer/CoreSimulator/Volumes/<key> whose file "runtime"
//   holds lines "identifier=<runtime identifier>", "size=<bytes>" and "deletable=no" (the default
//   is deletable);
// - a device is a folder ~/Library/Developer/CoreSimulator/Devices/<udid> with a device.plist
//   (XML) naming its "UDID", "name" and "runtime"; it is unavailable when no runtime has that
//   identifier.
//   simctl runtime list -j | list devices -j | runtime delete ID | delete UDID
// Deletions really delete, inside a simulated Mac only, and are logged as "simctl runtime-delete
// ID" and "simctl delete UDID". State simctl/<runtime-list|list-devices|runtime-delete|delete>:
// "fail" (status 1), "hang" (never answers), "garbage" (output that is not JSON, status 0).

#include "MacsimTool.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view usage =
    "usage: simctl runtime list -j | simctl list devices -j | simctl runtime delete ID | simctl delete UDID";
const fs::path runtimesFolder = "/Library/Developer/CoreSimulator/Volumes";

// The two names differ in use: key is the folder's name, which the listing prints as "identifier"
// and "runtime delete" expects, while identifier comes from the file, is printed as
// "runtimeIdentifier" and is what devices refer to.
struct Runtime {
    std::string key;
    std::string identifier;
    long long size = 0;
    bool deletable = true;
};

// The udid is read from the plist and need not equal the folder's name, so the folder is kept as
// well for the deletion.
struct Device {
    std::string udid;
    std::string name;
    std::string runtime;
    fs::path folder;
};

// A file that cannot be opened gives an empty string, which devices() takes as "no device here".
std::string readAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<Runtime> runtimes()
{
    std::vector<Runtime> found;
    std::error_code error;
    // With the error code, a folder that is missing or cannot be opened gives an empty list
    // instead of an exception.
    for (const auto &entry : fs::directory_iterator(runtimesFolder, error)) {
        std::ifstream in(entry.path() / "runtime");
        if (!in)
            continue;
        Runtime runtime;
        runtime.key = entry.path().filename().string();
        for (std::string line; std::getline(in, line);) {
            // Only the first '=' splits the line, so a value may contain more of them. A line
            // without one becomes a key with an empty value: substr(0, npos) is the whole line.
            const auto equals = line.find('=');
            const std::string key = line.substr(0, equals);
            const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
            if (key == "identifier")
                runtime.identifier = value;
            else if (key == "size")
                runtime.size = std::atoll(value.c_str());
            else if (key == "deletable")
                runtime.deletable = value != "no";
        }
        found.push_back(runtime);
    }
    // Directory order is unspecified, so sorting keeps the listing the same from run to run.
    std::sort(found.begin(), found.end(), [](const Runtime &a, const Runtime &b) { return a.key < b.key; });
    return found;
}

// The <string> after <key>NAME</key> in an XML property list.
std::string plistString(const std::string &xml, const std::string &name)
{
    // This is a plain text search, not an XML parse: entities such as &amp; come back undecoded,
    // and the first <string> after the key is taken.
    const auto key = xml.find("<key>" + name + "</key>");
    if (key == std::string::npos)
        return {};
    const auto open = xml.find("<string>", key);
    // When open is npos this search finds nothing either, so the check below covers both cases
    // before any arithmetic is done on them.
    const auto close = xml.find("</string>", open);
    if (open == std::string::npos || close == std::string::npos)
        return {};
    // 8 is the length of "<string>". With open at 20 and close at 34, the value starts at 28 and
    // is 34 - 20 - 8 = 6 characters long.
    return xml.substr(open + 8, close - open - 8);
}

fs::path devicesFolder()
{
    // The home folder comes from the password database for the real user id, so the HOME variable
    // has no influence. Without an entry the path starts at "/".
    const passwd *user = ::getpwuid(::getuid());
    return fs::path(user && user->pw_dir ? user->pw_dir : "/") / "Library/Developer/CoreSimulator/Devices";
}

std::vector<Device> devices()
{
    std::vector<Device> found;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(devicesFolder(), error)) {
        const std::string xml = readAll(entry.path() / "device.plist");
        if (xml.empty())
            continue;
        // A plist that lacks one of the three keys still makes a device, with an empty string in
        // that place.
        found.push_back(
            {plistString(xml, "UDID"), plistString(xml, "name"), plistString(xml, "runtime"), entry.path()});
    }
    std::sort(found.begin(), found.end(), [](const Device &a, const Device &b) { return a.udid < b.udid; });
    return found;
}

std::string quoted(const std::string &text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            // The escape takes six characters and the terminator, seven of the eight bytes.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// What the state file of a command asks for, before the command does anything.
void behave(const std::string &command)
{
    // The modes below end or block the process, so a return from here means that the command
    // should do its normal work. A mode not named here is treated like none.
    const auto mode = macsim::state("simctl", command);
    if (!mode)
        return;
    if (*mode == "fail")
        macsim::fail(
            "An error was encountered processing the command (domain=com.apple.CoreSimulator.SimError, code=405)", 1);
    if (*mode == "hang") {
        for (;;)
            ::pause();
    }
    if (*mode == "garbage") {
        std::fputs("{\"devices\": [ this is not JSON\n", stdout);
        // std::exit flushes stdio, so the text written just before still comes out.
        std::exit(0);
    }
}

int listRuntimes()
{
    behave("runtime-list");
    std::string out = "{\n";
    const auto all = runtimes();
    for (size_t i = 0; i < all.size(); ++i) {
        const Runtime &runtime = all[i];
        // Both "identifier" and the object's name are the folder key, the value that
        // deleteRuntime() compares with.
        out += "  " + quoted(runtime.key) + " : {\n    \"deletable\" : " + (runtime.deletable ? "true" : "false")
               + ",\n    \"identifier\" : " + quoted(runtime.key) + ",\n    \"runtimeIdentifier\" : "
               + quoted(runtime.identifier) + ",\n    \"sizeBytes\" : " + std::to_string(runtime.size) + "\n  }"
               + (i + 1 < all.size() ? ",\n" : "\n");
    }
    out += "}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}

int listDevices()
{
    behave("list-devices");
    // Serves as a set: only the presence of an identifier is asked for below, not the value.
    std::map<std::string, bool> known;
    for (const Runtime &runtime : runtimes())
        known[runtime.identifier] = true;
    // The map orders the groups by runtime identifier, and within a group the devices keep the
    // udid order that devices() gave them.
    std::map<std::string, std::vector<Device>> byRuntime;
    for (const Device &device : devices())
        byRuntime[device.runtime].push_back(device);
    std::string out = "{\n  \"devices\" : {\n";
    for (auto group = byRuntime.begin(); group != byRuntime.end(); ++group) {
        out += "    " + quoted(group->first) + " : [\n";
        for (size_t i = 0; i < group->second.size(); ++i) {
            const Device &device = group->second[i];
            // Availability is worked out anew on each run. Once a runtime's folder is deleted, its
            // devices are still listed under the same identifier, but with "isAvailable" false,
            // unless another runtime folder names that identifier.
            out += "      {\n        \"dataPath\" : " + quoted((device.folder / "data").string())
                   + ",\n        \"isAvailable\" : " + (known.count(device.runtime) ? "true" : "false")
                   + ",\n        \"name\" : " + quoted(device.name) + ",\n        \"state\" : \"Shutdown\",\n"
                   + "        \"udid\" : " + quoted(device.udid) + "\n      }"
                   + (i + 1 < group->second.size() ? "," : "") + "\n";
        }
        out += std::string("    ]") + (std::next(group) != byRuntime.end() ? "," : "") + "\n";
    }
    out += "  }\n}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}

int deleteRuntime(const std::string &id)
{
    behave("runtime-delete");
    // The argument is only compared with the folder names found; the path to delete is built from
    // the matching key, so an id such as "../x" matches nothing and ends in the message at the
    // bottom.
    for (const Runtime &runtime : runtimes()) {
        if (runtime.key != id)
            continue;
        if (!runtime.deletable)
            macsim::fail("Unable to delete runtime " + id + ": it is not deletable.", 1);
        // Has to stay ahead of remove_all, since deletions may happen only inside a simulated Mac.
        macsim::requireSimulatedMac();
        std::error_code error;
        // An error is reported through the code instead of an exception. Part of the folder may
        // already be gone by then.
        fs::remove_all(runtimesFolder / runtime.key, error);
        if (error)
            macsim::fail("Unable to delete runtime " + id + ": " + error.message(), 1);
        // Logged after the deletion, so a failed one leaves no event.
        macsim::appendEvent("simctl", "runtime-delete", {id});
        return 0;
    }
    macsim::fail("No runtime with identifier " + id, 1);
}

int deleteDevice(const std::string &udid)
{
    behave("delete");
    // The list is sorted by udid and the function returns after the first match, so of two devices
    // with the same udid one run removes a single folder.
    for (const Device &device : devices()) {
        if (device.udid != udid)
            continue;
        macsim::requireSimulatedMac();
        std::error_code error;
        // Takes the folder recorded while scanning, because a path built from the udid could miss
        // a folder with another name.
        fs::remove_all(device.folder, error);
        if (error)
            macsim::fail("Unable to delete device " + udid + ": " + error.message(), 1);
        macsim::appendEvent("simctl", "delete", {udid});
        return 0;
    }
    macsim::fail("Invalid device: " + udid, 1);
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> words(argv + 1, argv + argc);
    // The whole list of words is compared, so an extra, absent or reordered word falls through to
    // the usage message.
    if (words == std::vector<std::string>{"runtime", "list", "-j"})
        return listRuntimes();
    if (words == std::vector<std::string>{"list", "devices", "-j"})
        return listDevices();
    if (words.size() == 3 && words[0] == "runtime" && words[1] == "delete")
        return deleteRuntime(words[2]);
    if (words.size() == 2 && words[0] == "delete")
        return deleteDevice(words[1]);
    // Joins the words with single spaces for the message: "runtime" and "delete" without an id are
    // reported as "simctl runtime delete".
    std::string command;
    for (const std::string &word : words)
        command += (command.empty() ? "" : " ") + word;
    macsim::failLoudly("simctl " + command, usage);
}
