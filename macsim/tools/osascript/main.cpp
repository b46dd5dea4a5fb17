// Stand-in for macOS /usr/bin/osascript. It understands one kind of script: a
// `do shell script … with administrator privileges`, alone or as the only statement of an
// `on run argv` handler, its shell script a string literal or `(item N of argv)`, with an optional
// `with prompt "…"` and `without altering line endings`. The shell script runs with /bin/sh as the
// simulated Mac's root through the sandbox's administrator client, only when the state file
// admin/password says "given" (the user typed the password); otherwise the user cancelled.
// Scripts that tell application "Mail" run in MailScript.cpp. Anything else fails loudly.

#include "MacsimTool.h"
#include "MailScript.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; runAsRoot passes it to posix_spawn so that the
// client inherits this process's environment.
extern char **environ;

namespace {

constexpr std::string_view usage = "usage: osascript [-l language] [-e statement | programfile] [argument ...]\n"
                                   "The macsim stand-in understands only -e scripts of the form\n"
                                   "    do shell script (\"text\" | item N of argv) with administrator privileges\n"
                                   "        [with prompt \"text\"] [without altering line endings]\n"
                                   "alone or as the one statement of an \"on run argv\" handler.\n";

constexpr const char *adminClient = "/usr/libexec/macsim/admin";

// The range is half open, and for a string it covers both quotes: "id" at the start of a script
// has begin 0 and end 4, while its text is the two letters. Newline and End carry no text, which
// is why describe() names them itself.
struct Token {
    enum Kind { Word, Number, String, Open, Close, Newline, End };
    Kind kind;
    std::string text; // a word in lower case (AppleScript ignores case), a string unescaped
    size_t begin;     // byte offsets into the script
    size_t end;
};

// The argument is a phrase that continues the word "script", such as "has an unterminated string".
// Callers rely on this not returning: they go on as if the failed check had passed, with no return
// or break after the call.
[[noreturn]] void notUnderstood(const std::string &what) { macsim::failLoudly("script " + what, usage); }

// Splits the script in one pass. The list ends with an End token even for an empty script, and the
// parser depends on that to look at the current token without a bounds check.
std::vector<Token> tokenize(const std::string &script)
{
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < script.size()) {
        const char c = script[i];
        const size_t begin = i;
        if (c == ' ' || c == '\t') {
            ++i;
        } else if (c == '\n' || c == '\r') {
            // A "\r\n" pair gives two Newline tokens, which does no harm because the parser skips
            // runs of them wherever it expects one.
            ++i;
            tokens.push_back({Token::Newline, {}, begin, i});
        } else if (c == '(' || c == ')') {
            ++i;
            tokens.push_back({c == '(' ? Token::Open : Token::Close, std::string(1, c), begin, i});
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::string word;
            while (i < script.size() && (std::isalnum(static_cast<unsigned char>(script[i])) || script[i] == '_'))
                word += char(std::tolower(static_cast<unsigned char>(script[i++])));
            tokens.push_back({Token::Word, word, begin, i});
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            std::string digits;
            while (i < script.size() && std::isdigit(static_cast<unsigned char>(script[i])))
                digits += script[i++];
            tokens.push_back({Token::Number, digits, begin, i});
        } else if (c == '"') {
            std::string text;
            ++i;
            // A line break inside the quotes is kept as text and makes no Newline token, so a
            // shell script may span several lines of the AppleScript.
            for (;;) {
                if (i >= script.size())
                    notUnderstood("has an unterminated string");
                const char d = script[i++];
                if (d == '"')
                    break;
                if (d != '\\') {
                    text += d;
                    continue;
                }
                // The backslash may have been the last byte, so the bound is checked again before
                // the escaped character is read.
                if (i >= script.size())
                    notUnderstood("has an unterminated string");
                const char e = script[i++];
                switch (e) {
                case '"':
                    text += '"';
                    break;
                case '\\':
                    text += '\\';
                    break;
                case 'n':
                    text += '\n';
                    break;
                case 'r':
                    text += '\r';
                    break;
                case 't':
                    text += '\t';
                    break;
                default:
                    notUnderstood(std::string("has the unknown escape \\") + e + " in a string");
                }
            }
            tokens.push_back({Token::String, text, begin, i});
        } else {
            notUnderstood("has the character '" + std::string(1, c) + "' at byte " + std::to_string(begin));
        }
    }
    tokens.push_back({Token::End, {}, script.size(), script.size()});
    return tokens;
}

// One of literal and item names the shell script. The literal counts as given even when it is the
// empty text "", so test the optional and not its contents.
struct Request {
    std::optional<std::string> literal; // the shell script written in the AppleScript
    long item = 0;                      // else: item N of argv
    std::optional<std::string> prompt;
    bool alteringLineEndings = true;
    size_t begin = 0; // the command's byte range, for error positions
    size_t end = 0;
};

// Recursive descent with one token of look-ahead and no going back: the accept functions consume a
// token when it matches and otherwise leave the position alone, while the expect functions end the
// program on a mismatch. The position is not reset, so one instance parses one script.
class Parser
{
public:
    explicit Parser(std::vector<Token> tokens)
        : tokens_(std::move(tokens))
    {}

    // Blank lines may surround the command and the handler, but nothing else may follow. Inside a
    // handler the command needs a line of its own.
    Request script()
    {
        skipNewlines();
        Request request;
        if (acceptWord("on")) {
            expectWord("run");
            expectWord("argv");
            expect(Token::Newline, "a new line after \"on run argv\"");
            skipNewlines();
            request = command(true);
            expect(Token::Newline, "a new line after the command");
            skipNewlines();
            expectWord("end");
            // The result is ignored on purpose: both "end" and "end run" close the handler.
            acceptWord("run");
        } else {
            request = command(false);
        }
        skipNewlines();
        expect(Token::End, "the end of the script");
        return request;
    }

private:
    // Reads the command from "do" up to the end of its line. The parameters may come in any order
    // but not twice, and administrator privileges are required. The flag inHandler matters just
    // for item N of argv, since argv has no meaning outside the handler.
    Request command(bool inHandler)
    {
        Request request;
        request.begin = peek().begin;
        expectWord("do");
        expectWord("shell");
        expectWord("script");
        bool parenthesised = accept(Token::Open);
        if (peek().kind == Token::String) {
            request.literal = next().text;
        } else if (acceptWord("item")) {
            if (!inHandler)
                notUnderstood("uses argv outside an \"on run argv\" handler");
            const Token number = expect(Token::Number, "an item number");
            // Six digits at most keep std::stol from throwing on a huge number. Item 0 still
            // passes here; main rejects it once the number of arguments is known.
            if (number.text.size() > 6)
                notUnderstood("names item " + number.text);
            request.item = std::stol(number.text);
            expectWord("of");
            expectWord("argv");
        } else {
            notUnderstood("gives do shell script neither a string nor an item of argv");
        }
        if (parenthesised)
            expect(Token::Close, "\")\"");

        bool administrator = false;
        bool lineEndingsGiven = false;
        // A line break ends the command, so all parameters must stand on the same line.
        while (peek().kind != Token::Newline && peek().kind != Token::End) {
            // "with" opens two different parameters, and the word after it decides: "prompt" takes
            // a string, anything else must be "administrator privileges".
            if (acceptWord("with")) {
                if (acceptWord("prompt")) {
                    if (request.prompt)
                        notUnderstood("gives the prompt twice");
                    request.prompt = expect(Token::String, "the prompt text").text;
                } else {
                    expectWord("administrator");
                    expectWord("privileges");
                    if (administrator)
                        notUnderstood("asks for administrator privileges twice");
                    administrator = true;
                }
            } else if (acceptWord("without")) {
                expectWord("altering");
                expectWord("line");
                expectWord("endings");
                if (lineEndingsGiven)
                    notUnderstood("gives altering line endings twice");
                lineEndingsGiven = true;
                request.alteringLineEndings = false;
            } else {
                notUnderstood("has \"" + peek().text + "\" where a parameter of do shell script belongs");
            }
        }
        // The last consumed token closes the range, leaving out the line break after it. For do
        // shell script "id" with administrator privileges, alone in the script, the range is 0 to
        // 50.
        request.end = tokens_[pos_ - 1].end;
        if (!administrator)
            notUnderstood("runs do shell script without administrator privileges");
        return request;
    }

    // Valid as long as End has not been consumed. script() consumes it as its last step and looks
    // at no token after that.
    const Token &peek() const { return tokens_[pos_]; }
    Token next() { return tokens_[std::min(pos_++, tokens_.size() - 1)]; }
    bool accept(Token::Kind kind)
    {
        if (peek().kind != kind)
            return false;
        ++pos_;
        return true;
    }
    bool acceptWord(std::string_view word)
    {
        if (peek().kind != Token::Word || peek().text != word)
            return false;
        ++pos_;
        return true;
    }
    Token expect(Token::Kind kind, const std::string &what)
    {
        if (peek().kind != kind)
            notUnderstood("has " + describe(peek()) + " where " + what + " belongs");
        return next();
    }
    void expectWord(std::string_view word)
    {
        if (!acceptWord(word))
            notUnderstood("has " + describe(peek()) + " where \"" + std::string(word) + "\" belongs");
    }
    void skipNewlines()
    {
        while (accept(Token::Newline)) {
        }
    }
    // Wording for error messages. A string is named by its kind, without its contents, which may
    // be long.
    static std::string describe(const Token &token)
    {
        switch (token.kind) {
        case Token::Newline:
            return "a new line";
        case Token::End:
            return "its end";
        case Token::String:
            return "a string";
        default:
            return "\"" + token.text + "\"";
        }
    }

    std::vector<Token> tokens_;
    size_t pos_ = 0;
};

// AppleScript counts positions in characters (UTF-16 units), not bytes.
size_t characterOffset(const std::string &script, size_t byteOffset)
{
    // Continuation bytes (10xxxxxx) add nothing, so each character is counted at its lead byte. A
    // lead byte from 0xF0 up starts a four-byte character, which UTF-16 stores as a surrogate
    // pair, hence 2. An "a", an "é" and an emoji take 1 + 2 + 4 = 7 bytes and give 1 + 1 + 2 = 4.
    size_t count = 0;
    for (size_t i = 0; i < byteOffset && i < script.size(); ++i) {
        const auto byte = static_cast<unsigned char>(script[i]);
        if ((byte & 0xC0) != 0x80)
            count += byte >= 0xF0 ? 2 : 1;
    }
    return count;
}

// osascript's form of an error the script did not catch: "<from>:<to>: execution error: …".
[[noreturn]] void executionError(const std::string &script, const Request &request, const std::string &message,
                                 long number)
{
    // The AppleScript error number appears in the text alone; the value passed along with the
    // message is 1 whatever the number is.
    macsim::fail(std::to_string(characterOffset(script, request.begin)) + ":"
                     + std::to_string(characterOffset(script, request.end)) + ": execution error: " + message + " ("
                     + std::to_string(number) + ")",
                 1);
}

// What do shell script makes of the shell's output: one trailing line ending dropped and every
// line ending turned into a carriage return, unless told not to alter line endings.
std::string asResult(const std::string &text, bool altering)
{
    // With altering on, "a\r\nb\n" becomes "a\rb", and "a\n\n" becomes "a\r" because a single
    // ending is dropped.
    if (!altering)
        return text;
    std::string body = text;
    // The pair is tested first; otherwise just its \n would go and a stray \r would stay at the
    // end.
    if (body.size() >= 2 && body.compare(body.size() - 2, 2, "\r\n") == 0)
        body.resize(body.size() - 2);
    else if (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
        body.pop_back();
    std::string result;
    result.reserve(body.size());
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n')
            continue; // the \n that follows becomes the one \r
        result += body[i] == '\n' ? '\r' : body[i];
    }
    return result;
}

// Writes the arguments as AppleScript source would show them, for the error about a missing item:
// a"b and c give {"a\"b", "c"}, and no arguments give {}.
std::string appleScriptList(const std::vector<std::string> &items)
{
    std::string text = "{";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            text += ", ";
        text += '"';
        for (char c : items[i]) {
            if (c == '"' || c == '\\')
                text += '\\';
            text += c;
        }
        text += '"';
    }
    return text + "}";
}

// Expects a finite, non-negative number; main checks that and caps it. 1.5 becomes 1 second and
// 500000000 nanoseconds. When a signal interrupts the sleep, nanosleep stores the time left in
// rest, so the loop goes on from there and does not start over.
void waitSeconds(double seconds)
{
    timespec rest{static_cast<time_t>(seconds), static_cast<long>((seconds - std::floor(seconds)) * 1e9)};
    while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

// The status is the client's exit status, or 128 plus the signal number if a signal ended it: 137
// for SIGKILL (9).
struct Outcome {
    int status = 0;
    std::string out;
    std::string err;
};

// Runs the script through the administrator client, the script on its standard input (so that
// no script text is mistaken for one of its options), both outputs collected whole.
Outcome runAsRoot(const std::string &script)
{
    int in[2], out[2], err[2];
    // Close-on-exec keeps the pipes' original descriptors out of the client. If it inherited
    // in[1], it would hold its own input open and never see the end of the script. The copies made
    // by dup2 below do not carry the flag and stay open.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        macsim::fail(macsim::toolName() + ": cannot make pipes: " + std::strerror(errno), 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // argv takes pointers to non-const char, so the words are arrays and not string literals.
    char name[] = "admin";
    char dash[] = "-";
    char *argv[] = {name, dash, nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number directly, so the message below uses that value and not
    // errno.
    const int spawnError = ::posix_spawn(&pid, adminClient, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (spawnError != 0)
        macsim::fail(macsim::toolName() + ": cannot start " + adminClient + ": " + std::strerror(spawnError), 1);

    ::fcntl(in[1], F_SETFL, O_NONBLOCK);
    Outcome outcome;
    size_t written = 0;
    // Slot 0 feeds the script, slot 1 collects output and slot 2 errors. An fd of -1 marks a
    // finished slot: poll skips negative descriptors, and the loop ends when all three are -1.
    pollfd fds[3] = {{in[1], POLLOUT, 0}, {out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    if (script.empty()) {
        ::close(in[1]);
        fds[0].fd = -1;
    }
    // All three pipes are served together because doing one after the other could deadlock: the
    // client may block on a full output pipe while this side blocks writing the script. The
    // outputs reach their end once every process holding a write end has closed it, which is why
    // the parent closed its own copies above.
    while (fds[0].fd >= 0 || fds[1].fd >= 0 || fds[2].fd >= 0) {
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            macsim::fail(macsim::toolName() + ": poll: " + std::strerror(errno), 1);
        }
        if (fds[0].fd >= 0 && fds[0].revents) {
            // The descriptor is non-blocking, so a long script goes out in pieces as the pipe has
            // room, and written remembers where to resume.
            const ssize_t n = ::write(fds[0].fd, script.data() + written, script.size() - written);
            if (n > 0)
                written += size_t(n);
            // Closing is what tells the client that the script is complete. It also happens on a
            // lasting error such as EPIPE, when the client stops reading early; its output and
            // status are still collected.
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == script.size()) {
                ::close(fds[0].fd);
                fds[0].fd = -1;
            }
        }
        for (int i = 1; i < 3; ++i) {
            // Tests for any event, not just POLLIN: a hang-up may arrive alone, and the read that
            // returns 0 is what closes the slot.
            if (fds[i].fd < 0 || !fds[i].revents)
                continue;
            char buffer[65536];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 1 ? outcome.out : outcome.err).append(buffer, size_t(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
    }
    // Waiting comes after both outputs are drained; a client blocked on a full pipe would never
    // exit.
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return outcome;
}

} // namespace

// Reads the options, hands Mail scripts over, and otherwise parses the request, finds the shell
// script, records the event, waits out the dialog, checks the password and runs the script.
// SIGPIPE is ignored so that a write to a client that has gone returns an error instead of ending
// this process.
int main(int argc, char **argv)
{
    ::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> lines;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        // The first word without a dash, or a lone "-", ends the options and becomes the first
        // argument. An argument that itself starts with a dash needs "--" before it.
        if (arg.size() < 2 || arg[0] != '-')
            break;
        if (arg == "-e" || arg == "-l") {
            if (i + 1 >= argc)
                macsim::fail(macsim::toolName() + ": option requires an argument -- " + arg.substr(1) + "\n"
                                 + std::string(usage),
                             1);
            const std::string value = argv[++i];
            if (arg == "-e")
                lines.push_back(value);
            else if (value != "AppleScript")
                macsim::failLoudly("the language " + value, usage);
        } else if (arg.rfind("-e", 0) == 0) {
            // The attached form, with the statement directly after -e in the same word.
            lines.push_back(arg.substr(2));
        } else {
            macsim::failLoudly("the option " + arg, usage);
        }
    }
    if (lines.empty())
        macsim::failLoudly(i < argc ? "a script file" : "a script on standard input", usage);
    const std::vector<std::string> args(argv + i, argv + argc);

    // Several -e options make one script, one line each.
    std::string script;
    // The joined text is what error positions refer to, with each line break counting as one
    // character.
    for (size_t n = 0; n < lines.size(); ++n)
        script += (n ? "\n" : "") + lines[n];

    // Must come before tokenize and Parser, which end the program on anything but the one command
    // they know.
    if (addressesMail(script))
        return runMailScript(script, args);

    const Request request = Parser(tokenize(script)).script();
    std::string shellScript;
    if (request.literal) {
        shellScript = *request.literal;
    } else {
        // Items count from 1 while args counts from 0: with two arguments, items 1 and 2 are
        // valid, and 0 or 3 gives error -1728. This runs before the event is recorded, so such a
        // script leaves no event.
        if (request.item < 1 || size_t(request.item) > args.size())
            executionError(script, request,
                           "Can\u2019t get item " + std::to_string(request.item) + " of " + appleScriptList(args) + ".",
                           -1728);
        shellScript = args[size_t(request.item - 1)];
    }

    // Without a line break find returns npos, and substr then takes the whole script.
    const std::string firstLine = shellScript.substr(0, shellScript.find('\n'));
    // Recorded before the password is checked, so a cancelled request appears among the events
    // too. A missing prompt is recorded like an empty one.
    if (!macsim::appendEvent("osascript", "admin", {firstLine, request.prompt.value_or("")}))
        macsim::fail(macsim::toolName() + ": cannot write " + macsim::eventsPath() + ": " + std::strerror(errno), 1);

    // The password dialog stays open this long.
    if (const auto delay = macsim::state("admin", "delay"); delay && !delay->empty()) {
        char *end = nullptr;
        // strtod sets errno on a range error but does not clear it on success, so an older value
        // would look like a failure.
        errno = 0;
        const double seconds = std::strtod(delay->c_str(), &end);
        // *end catches text after the number, as in "2s", and isfinite catches "inf" and "nan",
        // which strtod accepts.
        if (*end || errno || !std::isfinite(seconds) || seconds < 0)
            macsim::fail(macsim::toolName() + ": the state admin/delay is not a number of seconds: " + *delay, 1);
        // The cap of 86400 seconds, one day, also keeps the conversion to time_t in range.
        waitSeconds(std::min(seconds, 86400.0));
    }

    // Checked after the delay, so a cancelled dialog stays open as long as a confirmed one. Any
    // other value, or none, counts as cancelled.
    if (macsim::state("admin", "password") != "given")
        executionError(script, request, "User canceled.", -128);

    // The script runs as root and may delete anything: only inside a simulated Mac.
    macsim::requireSimulatedMac();
    const Outcome outcome = runAsRoot(shellScript);
    // On failure the standard output is dropped and the standard error becomes the message, with
    // the shell's status as the error number: status 3 and "no disk\n" end in "execution error: no
    // disk (3)".
    if (outcome.status != 0) {
        const std::string message = asResult(outcome.err, request.alteringLineEndings);
        executionError(script, request, message.empty() ? "The command exited with a non-zero status." : message,
                       outcome.status);
    }
    // The line break is added in both modes, so with unaltered line endings an output of "a\n" is
    // printed as "a\n\n".
    const std::string result = asResult(outcome.out, request.alteringLineEndings) + "\n";
    // stdout is buffered, so a failed write may show up only at the flush; both are checked.
    if (std::fwrite(result.data(), 1, result.size(), stdout) != result.size() || std::fflush(stdout) != 0)
        return 1;
    return 0;
}
