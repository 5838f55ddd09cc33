#pragma once
// The simulator's control socket: a Unix domain socket served on a thread of its own, one
// command per line, each answered by the simulator's answer lines.

#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>

namespace vodrel::sim {

class Simulator;

class ControlServer {
public:
    explicit ControlServer(Simulator& simulator);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Creates the socket at `path` and starts serving; false with the reason in `error`.
    // A socket left behind by an ended run is replaced; a live one or any other file is not.
    bool Start(const std::string& path, std::string* error);
    // Stops serving and removes the socket file.
    void Stop();

private:
    void Run();

    Simulator& simulator_;
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace vodrel::sim
