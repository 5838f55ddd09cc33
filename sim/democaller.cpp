/*
 * Drives demonstration calls on a thread of its own. After a first pause of 8 to 15 s it loops: it
 * asks the simulator's PickIdleLine for a line, and when a non-negative one comes back it plays
 * one scripted call as text commands given to Execute, then pauses 20 to 40 s. Every pause waits
 * on the condition variable that Stop signals, so Stop cuts any pause short, Run returns and Stop
 * joins the thread. stop_ is shared under mutex_, and the destructor calls Stop.
 */
#include "sim/democaller.h"

#include "sim/simulator.h"

namespace vodrel::sim {

DemoCaller::DemoCaller(Simulator& simulator)
    : simulator_(simulator), random_(std::random_device{}()) {}

DemoCaller::~DemoCaller() {
    Stop();
}

void DemoCaller::Start() {
    {
        std::lock_guard lock(mutex_);
        stop_ = false;
    }
    // Assigning to a thread_ that is still joinable calls std::terminate, so Start needs any
    // earlier run ended by Stop first.
    thread_ = std::thread(&DemoCaller::Run, this);
}

void DemoCaller::Stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

// The predicate form returns true as soon as stop_ holds, even when it was set before the wait
// began, so the result is false on stop and true only after the whole duration.
bool DemoCaller::Pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, duration, [this] { return stop_; });
}

bool DemoCaller::PauseSeconds(int least, int most) {
    return Pause(std::chrono::seconds(Uniform(least, most)));
}

int DemoCaller::Uniform(int least, int most) {
    return std::uniform_int_distribution<int>(least, most)(random_);
}

std::string DemoCaller::Digits(int count) {
    std::string digits;
    for (int i = 0; i < count; ++i) {
        digits += static_cast<char>('0' + Uniform(0, 9));
    }
    return digits;
}

// A command the user has overtaken (the line gone by `lines`) just fails; the demo goes on.
void DemoCaller::Send(const std::string& command) {
    simulator_.Execute(command);
}

void DemoCaller::Run() {
    // The first call comes soon after the start, so that a newcomer sees one.
    if (!PauseSeconds(8, 15)) {
        return;
    }
    for (;;) {
        const int line =
            simulator_.PickIdleLine([this](int count) { return Uniform(0, count - 1); });
        if (line >= 0) {
            const std::string l = std::to_string(line);
            const std::string caller =
                Uniform(0, 1) == 0 ? "13" + Digits(9) : "0" + Digits(2) + Digits(8);
            // Uniform(0, 3) has four outcomes, and cases 0 and 1 share the answered call, so it
            // comes half the time while the abandoned and the outgoing call come a quarter each.
            switch (Uniform(0, 3)) {
                case 0:
                case 1:  // answered after a few rings
                    Send("ring " + l + " " + caller);
                    if (!PauseSeconds(3, 7)) {
                        return;
                    }
                    Send("offhook " + l);
                    if (!PauseSeconds(5, 15)) {
                        return;
                    }
                    Send("onhook " + l);
                    break;
                case 2:  // the caller gives up
                    Send("ring " + l + " " + caller);
                    if (!Pause(std::chrono::seconds(8))) {
                        return;
                    }
                    Send("stopring " + l);
                    break;
                default:  // an outgoing call
                    Send("offhook " + l);
                    if (!PauseSeconds(1, 3)) {
                        return;
                    }
                    Send("dtmf " + l + " " + Digits(8));
                    if (!PauseSeconds(5, 15)) {
                        return;
                    }
                    Send("onhook " + l);
                    break;
            }
        }
        if (!PauseSeconds(20, 40)) {
            return;
        }
    }
}

}  // namespace vodrel::sim
