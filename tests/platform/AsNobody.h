#pragma once

#include <functional>
#include <optional>
#include <string>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

// Root reads every folder, so tests of unreadable folders that run as root do their work in a
// child process that has become the user nobody. Returns the text `work` gave there; absent when
// this process cannot become nobody or nobody cannot reach `root`.
inline std::optional<std::string> asNobody(const std::string &root, const std::function<std::string()> &work)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        ::close(channel[0]);
        const uid_t nobody = 65534;
        std::string text = "\x01"
                           "cannot become nobody";
        if (::setgroups(0, nullptr) == 0 && ::setresgid(nobody, nobody, nobody) == 0
            && ::setresuid(nobody, nobody, nobody) == 0 && ::access(root.c_str(), R_OK | X_OK) == 0)
            text = work();
        [[maybe_unused]] const ssize_t written = ::write(channel[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[4096];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, std::size_t(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (result
        == "\x01"
           "cannot become nobody")
        return std::nullopt;
    return result;
}
