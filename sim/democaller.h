#pragma once
// Demonstration calls: now and then the simulator places a call by itself on an idle line,
// through the same commands that the control socket takes.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace vodrel::sim {

class Simulator;

class DemoCaller {
public:
    explicit DemoCaller(Simulator& simulator);
    ~DemoCaller();
    DemoCaller(const DemoCaller&) = delete;
    DemoCaller& operator=(const DemoCaller&) = delete;

    void Start();
    void Stop();

private:
    void Run();
    // Sleeps, or returns false at once when stopped.
    bool Pause(std::chrono::milliseconds duration);
    bool PauseSeconds(int least, int most);
    int Uniform(int least, int most);
    std::string Digits(int count);
    void Send(const std::string& command);

    Simulator& simulator_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::mt19937 random_;
    std::thread thread_;
};

}  // namespace vodrel::sim
