// Stand-in for macOS /usr/bin/open: what it was asked to open goes to the events log.
//   open URL | open path... | open -R path | open -a Name [file...] | open -b id [file...]
// Inside a simulated Mac, open X.app launches the bundle in the caller's session.

#include "MacsimTool.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Handed to failLoudly() for a command line that makes no sense, and printed alone when there is
// nothing to open at all.
constexpr std::string_view usage =
    "Usage: open [-a <application>] [-b <bundle identifier>] [-R] [-u <URL>] [filenames]\n"
    "Help: Open opens files from a shell.\n"
    "      By default, opens each file using the default application for that file.\n"
    "      If the file is in the form of a URL, the file will be opened as a URL.\n"
    "Options:\n"
    "      -a                Opens with the named application.\n"
    "      -b                Opens with the application of this bundle identifier.\n"
    "      -R, --reveal      Selects in the Finder instead of opening.\n"
    "      -u, --url URL     Opens URL with whatever application claims the url scheme.\n";

// "scheme:..." as in RFC 3986; anything else is a path.
bool looksLikeUrl(const std::string &text)
{
    // Everything before the first colon has to be a scheme. A relative path such as "a:b"
    // therefore counts as a URL and skips the existence check in main(), while "./a:b" stays a
    // path because its first character is not a letter.
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

// Resolves the path against the working directory, or "/" if that cannot be read, and then folds
// "." and ".." by text alone, without following symlinks. From /tmp, "a/../X.app/" becomes
// "/tmp/X.app".
std::string absolute(const std::string &path)
{
    std::filesystem::path p(path);
    if (p.is_relative()) {
        std::error_code ec;
        const auto cwd = std::filesystem::current_path(ec);
        p = (ec ? std::filesystem::path("/") : cwd) / p;
    }
    std::string text = p.lexically_normal().string();
    // The trailing slash has to go: isBundle() looks at the last four characters, and the bundle's
    // name is taken from the last path component, which would be empty after a slash. The root "/"
    // is kept.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// The executable of a bundle: the one named like the bundle, else the only one in Contents/MacOS.
std::string bundleExecutable(const std::string &bundle)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(bundle) / "Contents" / "MacOS";
    std::string name = fs::path(bundle).filename().string();
    // Drops ".app", so "Foo.app" looks for Contents/MacOS/Foo. The caller must have checked the
    // suffix with isBundle() first, otherwise the subtraction could wrap around.
    name.resize(name.size() - 4);
    std::error_code ec;
    if (fs::is_regular_file(folder / name, ec) && ::access((folder / name).c_str(), X_OK) == 0)
        return (folder / name).string();
    std::vector<std::string> found;
    for (const auto &entry : fs::directory_iterator(folder, ec)) {
        if (entry.is_regular_file(ec) && ::access(entry.path().c_str(), X_OK) == 0)
            found.push_back(entry.path().string());
    }
    // With several candidates there is no telling which one is meant, so two or more give the same
    // empty result as none, and main() reports that the application cannot be opened.
    return found.size() == 1 ? found.front() : std::string();
}

// CFBundleIdentifier of an XML Info.plist; empty when there is none to read.
std::string bundleIdentifier(const std::string &bundle)
{
    std::ifstream file(bundle + "/Contents/Info.plist");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string key = "<key>CFBundleIdentifier</key>";
    const auto at = text.find(key);
    if (at == std::string::npos)
        return {};
    const auto open = text.find("<string>", at + key.size());
    // When no opening tag was found, this search starts at npos and finds nothing either, so both
    // failures are caught by the one test below.
    const auto close = text.find("</string>", open);
    if (open == std::string::npos || close == std::string::npos)
        return {};
    // 8 is the length of "<string>". The text between the tags is returned as it stands, with XML
    // entities left undecoded.
    return text.substr(open + 8, close - open - 8);
}

// Follows symlinks, so a link named X.app that leads to a folder counts as a bundle. The length
// test leaves at least one character before the suffix.
bool isBundle(const std::string &path)
{
    struct stat st {};
    return path.size() > 4 && path.ends_with(".app") && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Starts the bundle's executable in the caller's session, without waiting for it to end; its pid
// once it runs, -1 when it could not start.
pid_t launch(const std::string &executable)
{
    // Close-on-exec is what makes the pipe a signal: a successful exec closes the child's write
    // end and the parent reads end of file, while a failed exec leaves the descriptor open for
    // sending errno.
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        const int input = ::open("/dev/null", O_RDONLY);
        if (input >= 0)
            ::dup2(input, STDIN_FILENO);
        ::execl(executable.c_str(), executable.c_str(), static_cast<char *>(nullptr));
        // Saved at once, before another call can overwrite it.
        const int error = errno;
        (void)!::write(ready[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(ready[1]);
    // The pipe closes when the child has exec'd; an errno arrives when it could not.
    int error = 0;
    ssize_t got;
    while ((got = ::read(ready[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    // A read of 0 bytes means that the exec succeeded, or that fork() failed and nobody held the
    // write end. The sign of pid tells these two apart.
    if (pid < 0 || got > 0) {
        // The child's errno travels through the pipe into the parent's, because main() builds its
        // message from errno.
        errno = got > 0 ? error : errno;
        return -1;
    }
    return pid;
}

// One thing to open. For a path, main() replaces text with the absolute form before anything is
// recorded or launched.
struct Operand {
    std::string text;
    bool url = false;
};

} // namespace

int main(int argc, char **argv)
{
    std::string application, bundle;
    bool reveal = false;
    std::vector<Operand> operands;

    // Returns the value of an option, either attached ("-aSafari" with length 2 gives "Safari") or
    // from the next argument, in which case it advances the caller's index so that the loop does
    // not see that argument again.
    auto valueOf = [&](int &i, const std::string &arg, std::size_t optionLength) -> std::string {
        if (arg.size() > optionLength)
            return arg.substr(optionLength);
        if (i + 1 >= argc)
            macsim::failLoudly("option " + arg + " requires an argument", usage);
        return argv[++i];
    };

    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && arg.rfind("-a", 0) == 0) {
            application = valueOf(i, arg, 2);
        } else if (options && arg.rfind("-b", 0) == 0) {
            bundle = valueOf(i, arg, 2);
        } else if (options && (arg == "-R" || arg == "--reveal")) {
            reveal = true;
        } else if (options && (arg == "-u" || arg == "--url")) {
            // Passing the whole length of the argument means that there is no attached form here:
            // the URL is the next argument, and it is taken as a URL without looking at its
            // scheme.
            operands.push_back({valueOf(i, arg, arg.size()), true});
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            macsim::failLoudly("unknown option " + arg, usage);
        } else {
            // A lone "-" ends up here too, since the option test above asks for more than one
            // character, as does everything after "--".
            operands.push_back({arg, looksLikeUrl(arg)});
        }
    }

    if (!application.empty() && !bundle.empty())
        macsim::failLoudly("-a together with -b", usage);
    if (reveal && (!application.empty() || !bundle.empty()))
        macsim::failLoudly("-R together with -a or -b", usage);
    if (operands.empty() && application.empty() && bundle.empty())
        macsim::fail(std::string(usage), 1);

    // Like the real tool: every file must exist before anything is opened.
    for (auto &operand : operands) {
        if (operand.url) {
            if (reveal)
                macsim::failLoudly("-R with the URL " + operand.text, usage);
            continue;
        }
        // The absolute text is kept, so the log does not depend on the folder the caller was in.
        operand.text = absolute(operand.text);
        struct stat st {};
        if (::stat(operand.text.c_str(), &st) != 0)
            macsim::fail("The file " + operand.text + " does not exist.", 1);
    }

    // A log that cannot be written ends the tool with status 1, so a missing event is not mistaken
    // for a call that was never made.
    auto record = [](const std::string &action, const std::vector<std::string> &args) {
        if (!macsim::appendEvent("open", action, args))
            macsim::fail(macsim::toolName() + ": cannot write " + macsim::eventsPath() + ": " + std::strerror(errno),
                         1);
    };

    if (!application.empty() || !bundle.empty()) {
        // The application's name or identifier comes first, then the operands in their order on
        // the command line, all in a single event. Nothing is launched on this path.
        std::vector<std::string> args{application.empty() ? bundle : application};
        for (const auto &operand : operands)
            args.push_back(operand.text);
        record(application.empty() ? "bundle" : "app", args);
        return 0;
    }
    for (const auto &operand : operands) {
        // An application bundle is launched, inside a simulated Mac only.
        if (!operand.url && !reveal && isBundle(operand.text) && macsim::insideSimulatedMac()) {
            const std::string executable = bundleExecutable(operand.text);
            if (executable.empty())
                macsim::fail("The application " + operand.text + " cannot be opened.", 1);
            const pid_t pid = launch(executable);
            if (pid < 0)
                macsim::fail(std::string("cannot start ") + executable + ": " + std::strerror(errno), 1);
            // Recorded after the start because the event carries the pid. The identifier is an
            // empty field when the bundle has no readable one.
            record("launch", {bundleIdentifier(operand.text), operand.text, std::to_string(pid)});
            continue;
        }
        // One event for each operand. A bundle outside a simulated Mac, or one given with -R, is
        // recorded here like any other path.
        record(operand.url ? "url" : reveal ? "reveal" : "file", {operand.text});
    }
    return 0;
}
