// Stand-in for macOS /usr/bin/open: what it was asked to open goes to the events log.
//   open URL | open path... | open -R path | open -a Name [file...] | open -b id [file...]

#include "MacsimTool.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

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

std::string absolute(const std::string &path)
{
    std::filesystem::path p(path);
    if (p.is_relative()) {
        std::error_code ec;
        const auto cwd = std::filesystem::current_path(ec);
        p = (ec ? std::filesystem::path("/") : cwd) / p;
    }
    std::string text = p.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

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
            operands.push_back({valueOf(i, arg, arg.size()), true});
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            macsim::failLoudly("unknown option " + arg, usage);
        } else {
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
        operand.text = absolute(operand.text);
        struct stat st {};
        if (::stat(operand.text.c_str(), &st) != 0)
            macsim::fail("The file " + operand.text + " does not exist.", 1);
    }

    auto record = [](const std::string &action, const std::vector<std::string> &args) {
        if (!macsim::appendEvent("open", action, args))
            macsim::fail(macsim::toolName() + ": cannot write " + macsim::eventsPath() + ": " + std::strerror(errno),
                         1);
    };

    if (!application.empty() || !bundle.empty()) {
        std::vector<std::string> args{application.empty() ? bundle : application};
        for (const auto &operand : operands)
            args.push_back(operand.text);
        record(application.empty() ? "bundle" : "app", args);
        return 0;
    }
    for (const auto &operand : operands)
        record(operand.url ? "url" : reveal ? "reveal" : "file", {operand.text});
    return 0;
}
