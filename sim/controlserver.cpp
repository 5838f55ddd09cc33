#include "sim/controlserver.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "sim/simulator.h"

namespace vodrel::sim {

namespace {

// A longer command line (without its line end) is no command of ours: the sender is dropped,
// whether the line end has come or not.
constexpr size_t kMaxCommandLength = 4096;
// Nor do we keep more unread commands than this from one sender.
constexpr size_t kMaxPendingInput = 1 << 20;

// The simulator runs inside the program: its connections never take more than this share of
// the process's open-file limit, so the program keeps handles for its recordings.
constexpr rlim_t kFileLimitShare = 8;
constexpr size_t kMinClients = 4;
constexpr size_t kMaxClients = 256;
// While no connection can be taken, the listener rests for a while, longer each time.
constexpr std::chrono::milliseconds kFirstRest{50};
constexpr std::chrono::milliseconds kLongestRest{1000};

struct Client {
    int fd = -1;
    std::string input;
    bool ended = false;    // the sender has sent all it will
    bool waiting = false;  // a `wait` runs: the next commands wait for it
    SteadyClock::time_point resumeAt{};
    SteadyClock::time_point lastHeard{};
    bool broken = false;
    bool Idle() const { return !waiting && input.empty(); }
};

size_t ClientLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return kMaxClients;
    }
    return std::clamp<size_t>(limit.rlim_cur / kFileLimitShare, kMinClients, kMaxClients);
}

// Closes the connection that has been idle longest; false when every one is busy.
bool ShedOldestIdle(std::vector<Client>& clients) {
    auto oldest = clients.end();
    for (auto it = clients.begin(); it != clients.end(); ++it) {
        if (it->Idle() && (oldest == clients.end() || it->lastHeard < oldest->lastHeard)) {
            oldest = it;
        }
    }
    if (oldest == clients.end()) {
        return false;
    }
    close(oldest->fd);
    clients.erase(oldest);
    return true;
}

bool SendText(Client& client, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        // The answers are small; a sender that lets its socket fill up is dropped rather
        // than letting it stall the other senders.
        const ssize_t n =
            send(client.fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            client.broken = true;
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

void SendAnswer(Client& client, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += '\n';
    }
    SendText(client, text);
}

// Runs the client's complete commands until one makes it wait.
void Serve(Simulator& simulator, Client& client, SteadyClock::time_point now) {
    if (client.waiting) {
        if (now < client.resumeAt) {
            return;
        }
        client.waiting = false;
        SendAnswer(client, {"ok"});
    }
    while (!client.broken && !client.waiting) {
        size_t end = client.input.find('\n');
        const bool complete = end != std::string::npos || client.ended;
        if (end == std::string::npos) {
            end = client.input.size();  // a last command without its line end, or a part
        }
        if (end > kMaxCommandLength) {
            SendAnswer(client, {"error: command too long"});
            client.broken = true;
            return;
        }
        if (!complete || client.input.empty()) {
            return;
        }
        std::string command = client.input.substr(0, end);
        client.input.erase(0, std::min(end + 1, client.input.size()));
        if (!command.empty() && command.back() == '\r') {
            command.pop_back();
        }
        const Answer answer = simulator.Execute(command);
        if (answer.wait.count() > 0) {
            client.waiting = true;
            client.resumeAt = SteadyClock::now() + answer.wait;
        } else {
            SendAnswer(client, answer.lines);
        }
    }
}

// Takes one waiting connection; false when none could be taken for want of room.
bool AcceptClient(int listenFd, std::vector<Client>& clients) {
    // At the cap, or out of handles, the connection idle longest makes room.
    if (clients.size() >= ClientLimit() && !ShedOldestIdle(clients)) {
        return false;
    }
    for (;;) {
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            Client client;
            client.fd = fd;
            client.lastHeard = SteadyClock::now();
            clients.push_back(std::move(client));
            return true;
        }
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            if (!ShedOldestIdle(clients)) {
                return false;
            }
            continue;
        }
        // Gone before taken (ECONNABORTED), or a spurious wake: nothing to wait for.
        return true;
    }
}

}  // namespace

ControlServer::ControlServer(Simulator& simulator) : simulator_(simulator) {}

ControlServer::~ControlServer() {
    Stop();
}

bool ControlServer::Start(const std::string& path, std::string* error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        *error = "the path is empty or longer than " +
                 std::to_string(sizeof(address.sun_path) - 1) + " bytes";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    struct stat existing {};
    if (lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            *error = "a file that is not a socket is in the way";
            return false;
        }
        const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool live = probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&address),
                                                sizeof(address)) == 0;
        if (probe >= 0) {
            close(probe);
        }
        if (live) {
            *error = "another simulator already answers there";
            return false;
        }
        unlink(path.c_str());  // left behind by a run that ended without Close
    }

    listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 ||
        bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        *error = std::strerror(errno);
        Stop();
        return false;
    }
    path_ = path;
    struct stat created {};
    stat(path.c_str(), &created);
    device_ = created.st_dev;
    inode_ = created.st_ino;
    // Whoever reaches the socket drives the box: only its owner may.
    chmod(path.c_str(), 0600);
    if (listen(listenFd_, 8) != 0 || pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = std::strerror(errno);
        Stop();
        return false;
    }
    stop_ = false;
    thread_ = std::thread(&ControlServer::Run, this);
    // Named before Start returns, so that it can be told apart in `top -H` and in tests.
    pthread_setname_np(thread_.native_handle(), "phbox-control");
    return true;
}

void ControlServer::Stop() {
    if (thread_.joinable()) {
        stop_ = true;
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = write(wakeFds_[1], &byte, 1);
        thread_.join();
    }
    for (int& fd : wakeFds_) {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
    if (listenFd_ >= 0) {
        close(listenFd_);
        listenFd_ = -1;
    }
    if (!path_.empty()) {
        // Only our own socket goes: another run may have taken the path in the meantime.
        struct stat current {};
        if (lstat(path_.c_str(), &current) == 0 && current.st_dev == device_ &&
            current.st_ino == inode_) {
            unlink(path_.c_str());
        }
        path_.clear();
    }
}

void ControlServer::Run() {
    std::vector<Client> clients;
    std::vector<pollfd> fds;
    std::vector<size_t> polled;  // the client of each pollfd after the first two
    // The listener rests while no connection can be taken (out of handles, or every
    // connection busy at the cap); a connection that goes ends the rest at once.
    SteadyClock::time_point restUntil{};
    std::chrono::milliseconds rest{0};
    while (!stop_) {
        const auto now = SteadyClock::now();
        const bool listening = now >= restUntil;
        int timeout = -1;
        const auto wake = [&](SteadyClock::time_point at) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                std::max(at - now, SteadyClock::duration::zero()));
            const int ms = static_cast<int>(std::min<int64_t>(left.count(), 60'000));
            timeout = timeout < 0 ? ms : std::min(timeout, ms);
        };
        if (!listening) {
            wake(restUntil);
        }
        fds.assign(
            {{wakeFds_[0], POLLIN, 0}, {listenFd_, static_cast<short>(listening ? POLLIN : 0), 0}});
        polled.clear();
        for (size_t i = 0; i < clients.size(); ++i) {
            const Client& client = clients[i];
            // A sender that has sent all it will is still watched while it waits: when it
            // hangs up, its wait ends at once.
            if (!client.ended || client.waiting) {
                fds.push_back({client.fd, static_cast<short>(client.ended ? 0 : POLLIN), 0});
                polled.push_back(i);
            }
            if (client.waiting) {
                wake(client.resumeAt);
            }
        }
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            break;
        }
        if (stop_ || (fds[0].revents & POLLIN) != 0) {
            break;
        }
        const auto heard = SteadyClock::now();
        for (size_t i = 0; i < polled.size(); ++i) {
            const short events = fds[i + 2].revents;
            if ((events & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            Client& client = clients[polled[i]];
            if (!client.ended) {
                char buffer[4096];
                const ssize_t n = recv(client.fd, buffer, sizeof(buffer), 0);
                if (n > 0) {
                    client.input.append(buffer, static_cast<size_t>(n));
                    client.lastHeard = heard;
                    if (client.input.size() > kMaxPendingInput) {
                        client.broken = true;
                    }
                    continue;
                }
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                    continue;
                }
                client.ended = true;
            }
            // Hung up entirely (not just done sending): nobody is left to answer.
            if ((events & (POLLHUP | POLLERR)) != 0) {
                client.broken = true;
            }
        }
        const auto served = SteadyClock::now();
        for (Client& client : clients) {
            if (!client.broken) {
                Serve(simulator_, client, served);
            }
        }
        const size_t before = clients.size();
        std::erase_if(clients, [](const Client& client) {
            const bool done =
                client.broken || (client.ended && !client.waiting && client.input.empty());
            if (done) {
                close(client.fd);
            }
            return done;
        });
        if (clients.size() < before) {
            restUntil = {};  // handles came free
        }
        if (listening && (fds[1].revents & POLLIN) != 0 && !AcceptClient(listenFd_, clients)) {
            rest = std::clamp(rest * 2, kFirstRest, kLongestRest);
            restUntil = SteadyClock::now() + rest;
        } else if (listening) {
            rest = std::chrono::milliseconds(0);
        }
    }
    for (const Client& client : clients) {
        close(client.fd);
    }
}

}  // namespace vodrel::sim
