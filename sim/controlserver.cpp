#include "sim/controlserver.h"

#include <fcntl.h>
#include <poll.h>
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

// A longer command is no command of ours: the sender is dropped.
constexpr size_t kMaxCommandLength = 4096;
// Nor do we keep more unread commands than this from one sender.
constexpr size_t kMaxPendingInput = 1 << 20;

struct Client {
    int fd = -1;
    std::string input;
    bool ended = false;    // the sender has sent all it will
    bool waiting = false;  // a `wait` runs: the next commands wait for it
    SteadyClock::time_point resumeAt{};
    bool broken = false;
};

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
        if (end == std::string::npos) {
            if (!client.ended || client.input.empty()) {
                if (client.input.size() > kMaxCommandLength) {
                    SendAnswer(client, {"error: command too long"});
                    client.broken = true;
                }
                return;
            }
            end = client.input.size();  // a last command without its line end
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
    std::vector<Client*> polled;
    while (!stop_) {
        const auto now = SteadyClock::now();
        int timeout = -1;
        fds.assign({{wakeFds_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}});
        polled.clear();
        for (Client& client : clients) {
            if (!client.ended) {
                fds.push_back({client.fd, POLLIN, 0});
                polled.push_back(&client);
            }
            if (client.waiting) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                    std::max(client.resumeAt - now, SteadyClock::duration::zero()));
                const int ms = static_cast<int>(std::min<int64_t>(left.count(), 60'000));
                timeout = timeout < 0 ? ms : std::min(timeout, ms);
            }
        }
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            break;
        }
        if (stop_ || (fds[0].revents & POLLIN) != 0) {
            break;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                Client client;
                client.fd = fd;
                clients.push_back(std::move(client));
                polled.clear();  // the vector may have moved; the new client is served below
                fds.resize(2);
            }
        }
        for (size_t i = 0; i < polled.size(); ++i) {
            if ((fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            Client& client = *polled[i];
            char buffer[4096];
            const ssize_t n = recv(client.fd, buffer, sizeof(buffer), 0);
            if (n > 0) {
                client.input.append(buffer, static_cast<size_t>(n));
                if (client.input.size() > kMaxPendingInput) {
                    client.broken = true;
                }
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                client.ended = true;
            }
        }
        const auto served = SteadyClock::now();
        for (Client& client : clients) {
            Serve(simulator_, client, served);
        }
        std::erase_if(clients, [](const Client& client) {
            const bool done =
                client.broken || (client.ended && !client.waiting && client.input.empty());
            if (done) {
                close(client.fd);
            }
            return done;
        });
    }
    for (const Client& client : clients) {
        close(client.fd);
    }
}

}  // namespace vodrel::sim
