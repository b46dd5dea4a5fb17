#pragma once

#include <string>
#include <vector>

// Whether the script addresses Mail (tell application "Mail").
bool addressesMail(const std::string &script);

// Runs such a script over the simulated Mac's mailbox store: a small AppleScript interpreter for
// what scripts that list and delete messages need. Prints the result or osascript's error text;
// returns the exit status.
int runMailScript(const std::string &script, const std::vector<std::string> &args);
