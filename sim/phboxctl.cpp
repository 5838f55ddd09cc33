// phboxctl: sends commands to the box simulator's control socket and prints its answers.
//
//   phboxctl [--socket PATH] COMMAND [ARGUMENT...]
//   phboxctl [--socket PATH] script FILE
//
// The socket is PATH, else $PHBOX_SIM_SOCKET, else phbox-sim.sock beside this program (the
// program folder, where the simulator library puts it too). Exit status 0 when every
// command was answered "ok", 1 otherwise.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Printed to standard error whenever the arguments do not fit, and main then exits with status 1;
// --help and -h take this path too.
constexpr const char* kUsage =
    "usage: phboxctl [--socket PATH] COMMAND [ARGUMENT...]\n"
    "       phboxctl [--socket PATH] script FILE\n"
    "commands (lines from 0):\n"
    "  ring L [NUMBER]   stopring L        cid L NUMBER\n"
    "  offhook L         onhook L          dtmf L DIGITS\n"
    "  cut L on|off      lines N           audio L FILE\n"
    "  fail L OP [N]     wait MS           status\n";

// Time allowed for an answer beyond the pause a `wait` asks for.
constexpr std::chrono::seconds kAnswerTimeout{10};

// Picks the socket in this order: a non-empty PHBOX_SIM_SOCKET, then the folder of the running
// program read from the /proc/self/exe link, then the current folder if that link cannot be read.
// A program in folder F gives F/phbox-sim.sock.
std::string DefaultSocketPath() {
    if (const char* path = std::getenv("PHBOX_SIM_SOCKET"); path != nullptr && *path != '\0') {
        return path;
    }
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto folder = error ? std::filesystem::path(".") : exe.parent_path();
    return (folder / "phbox-sim.sock").string();
}

// Splits on spaces and tabs only and skips runs of them, so no empty word is produced: "ring", a
// tab, "2", two spaces and "x" give three words. Other blanks, such as a trailing carriage return,
// stay part of a word.
std::vector<std::string> SplitWords(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
            ++i;
        }
        size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t') {
            ++end;
        }
        if (end > i) {
            words.push_back(text.substr(i, end - i));
        }
        i = end;
    }
    return words;
}

// Goes through unsigned char because std::tolower is undefined for negative values other than EOF.
// Callers use it so that command names match in any case, e.g. WAIT.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Strips every isspace character, carriage returns included. For an all-blank string, begin lands
// at the end and end at the start, so the begin < end test yields an empty string.
std::string Trim(const std::string& text) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    auto begin = std::find_if_not(text.begin(), text.end(), blank);
    auto end = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    return begin < end ? std::string(begin, end) : std::string();
}

// Accepts only the exact two-word form with a whole, non-negative number that fits in an int:
// "wait 250" gives 250, while "wait 10ms", "wait -5", "wait +5" and "wait 1 2" give no value.
std::optional<int> WaitMilliseconds(const std::vector<std::string>& words) {
    if (words.size() != 2 || Lower(words[0]) != "wait") {
        return std::nullopt;
    }
    int ms = -1;
    const char* end = words[1].data() + words[1].size();
    const auto result = std::from_chars(words[1].data(), end, ms);
    if (result.ec != std::errc() || result.ptr != end || ms < 0) {
        return std::nullopt;
    }
    return ms;
}

// The simulator runs in another folder than ours: a relative audio file is made absolute
// here, where the user meant it.
std::string WithAbsoluteAudioFile(const std::string& command) {
    const auto words = SplitWords(command);
    if (words.size() < 3 || Lower(words[0]) != "audio") {
        return command;
    }
    // Finds the second word after the first one in the original text and takes the rest of the
    // line as the file, so inner spaces survive: "audio 2 my song.wav" yields the file "my
    // song.wav". The rebuilt line joins the parts with single spaces, and it is sent unchanged if
    // no absolute path can be formed.
    size_t at = command.find(words[1], command.find(words[0]) + words[0].size());
    at += words[1].size();
    const std::string file = Trim(command.substr(at));
    if (file.empty() || std::filesystem::path(file).is_absolute()) {
        return command;
    }
    std::error_code error;
    const auto absolute = std::filesystem::absolute(file, error);
    return error ? command : words[0] + " " + words[1] + " " + absolute.string();
}

class Connection {
public:
    ~Connection() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    bool Open(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path must also hold the terminating NUL that memcpy copies, so a path as long as
        // sun_path is refused.
        if (path.size() >= sizeof(address.sun_path)) {
            std::cerr << "phboxctl: socket path too long: " << path << "\n";
            return false;
        }
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0 ||
            connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            std::cerr << "phboxctl: cannot reach the box simulator at " << path << ": "
                      << std::strerror(errno) << " (is the program running on it?)\n";
            return false;
        }
        return true;
    }

    // Sends one command and prints its answer; true when it ends with "ok".
    bool Run(const std::string& command) {
        // Sends one command per line. MSG_NOSIGNAL turns a peer that has gone away into an EPIPE
        // error instead of a SIGPIPE that would end the program, and the loop resends whatever a
        // partial send left over.
        const std::string line = command + "\n";
        size_t sent = 0;
        while (sent < line.size()) {
            const ssize_t n = send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                std::cerr << "phboxctl: sending failed: " << std::strerror(errno) << "\n";
                return false;
            }
            sent += static_cast<size_t>(n);
        }
        // A wait command keeps the simulator busy for its pause, so the deadline grows by that
        // pause: "wait 3000" gets 13 s in all.
        const auto wait = WaitMilliseconds(SplitWords(command));
        const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout +
                              std::chrono::milliseconds(wait.value_or(0));
        // Answer lines are printed as they arrive. Only "ok" ends in success and only a line
        // starting with "error: " ends in failure; any other line is shown and reading goes on.
        for (;;) {
            std::string answer;
            if (!ReadLine(deadline, &answer)) {
                return false;
            }
            std::cout << answer << std::endl;
            if (answer == "ok") {
                return true;
            }
            if (answer.starts_with("error: ")) {
                return false;
            }
        }
    }

private:
    // Bytes after a newline stay in input_ and make up the next line, even one that belongs to the
    // next command's answer.
    bool ReadLine(std::chrono::steady_clock::time_point deadline, std::string* line) {
        for (;;) {
            const size_t end = input_.find('\n');
            if (end != std::string::npos) {
                *line = input_.substr(0, end);
                input_.erase(0, end + 1);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                deadline - std::chrono::steady_clock::now());
            // The receive timeout is set afresh from the deadline on each pass, so partial reads
            // cannot stretch the total; 2.5 s left gives 2 s and 500000 µs. A timeout shows up as
            // EAGAIN or EWOULDBLOCK and loops back to this test. The test also keeps a zero
            // timeout, which SO_RCVTIMEO reads as no limit, from ever being set.
            if (left.count() <= 0) {
                std::cerr << "phboxctl: no answer from the box simulator\n";
                return false;
            }
            timeval timeout{static_cast<time_t>(left.count() / 1'000'000),
                            static_cast<suseconds_t>(left.count() % 1'000'000)};
            setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
            char buffer[4096];
            const ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
            if (n > 0) {
                input_.append(buffer, static_cast<size_t>(n));
            } else if (n == 0) {
                std::cerr << "phboxctl: the box simulator closed the connection\n";
                return false;
            } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
                std::cerr << "phboxctl: reading failed: " << std::strerror(errno) << "\n";
                return false;
            }
        }
    }

    int fd_ = -1;
    std::string input_;
};

// The file is opened before connecting, and one connection serves every line. number counts every
// line read, blank and comment lines included, so an error names the file line as an editor shows
// it. The first failed line ends the script with status 1.
int RunScript(const std::string& socketPath, const std::string& file) {
    std::ifstream script(file);
    if (!script) {
        std::cerr << "phboxctl: cannot read " << file << "\n";
        return 1;
    }
    Connection connection;
    if (!connection.Open(socketPath)) {
        return 1;
    }
    std::string text;
    int number = 0;
    while (std::getline(script, text)) {
        ++number;
        const std::string command = Trim(text);
        if (command.empty() || command.front() == '#') {
            continue;
        }
        const auto words = SplitWords(command);
        bool ok = false;
        // words has at least one entry here, because Trim left a non-blank first character that
        // SplitWords keeps.
        if (Lower(words[0]) == "wait") {
            // Pauses are kept here, so the simulator is asked only when something happens.
            const auto ms = WaitMilliseconds(words);
            if (ms) {
                std::this_thread::sleep_for(std::chrono::milliseconds(*ms));
                ok = true;
            } else {
                std::cout << "error: usage: wait MS" << std::endl;
            }
        } else {
            ok = connection.Run(WithAbsoluteAudioFile(command));
        }
        if (!ok) {
            std::cerr << "phboxctl: " << file << ":" << number << ": " << command << "\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // --socket is recognised only as the very first argument; everything after it is the command.
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string socketPath;
    if (!args.empty() && args[0] == "--socket") {
        if (args.size() < 2) {
            std::cerr << kUsage;
            return 1;
        }
        socketPath = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cerr << kUsage;
        return 1;
    }
    if (socketPath.empty()) {
        socketPath = DefaultSocketPath();
    }
    if (args[0] == "script") {
        if (args.size() != 2) {
            std::cerr << kUsage;
            return 1;
        }
        return RunScript(socketPath, args[1]);
    }
    std::string command;
    for (const auto& arg : args) {
        // The arguments are joined with single spaces into one command line, so shell quoting is
        // lost, though an audio file name with spaces still arrives whole at the end of the line.
        command += (command.empty() ? "" : " ") + arg;
    }
    Connection connection;
    if (!connection.Open(socketPath)) {
        return 1;
    }
    return connection.Run(WithAbsoluteAudioFile(command)) ? 0 : 1;
}
