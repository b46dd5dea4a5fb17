#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// Whether the script addresses Mail (tell application "Mail").
bool addressesMail(const std::string &script);

// Runs such a script over the simulated Mac's mailbox store: a small AppleScript interpreter for
// what scripts that list and delete messages need. Prints the result or osascript's error text;
// returns the exit status.
int runMailScript(const std::string &script, const std::vector<std::string> &args);

// One message file of the store (".emlx", ".partial.emlx") as Mail lists it: the message's size,
// its header fields (lower-case names, unfolded, encoded words decoded into UTF-8) and its date
// received in seconds since 1970 where the file says it. None when it cannot be read.
struct MessageReading {
    long long size = 0;
    std::map<std::string, std::string> headers;
    std::optional<double> received;
};
std::optional<MessageReading> readMessageFile(const std::string &path);
