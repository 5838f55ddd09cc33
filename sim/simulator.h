#pragma once
// The simulated recording box: a model of up to 64 telephone lines behind the driver's
// operations, changed by control commands (socket, demo calls) and read by the program.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/recording.h"

namespace vodrel::sim {

inline constexpr int kMaxLines = 64;
inline constexpr int kDefaultLines = 4;
// A read hands out at most this many characters; the caller's buffer holds 16 bytes.
inline constexpr size_t kReadLimit = 15;

// The driver operations that take a line, the ones a fault can be injected into.
enum class LineOp {
    IsOffHook,
    ReadDtmf,
    ReadCallerId,
    StartRecord,
    StopRecord,
    RecordStatus,
    IsLineCut,
    IsRinging,
    Count
};

// The answer to one control command: its lines, the last one "ok" or "error: " + reason.
struct Answer {
    std::vector<std::string> lines;
    // For `wait`: how long the sender pauses before the answer counts as given.
    std::chrono::milliseconds wait{0};
    bool Ok() const { return !lines.empty() && lines.back() == "ok"; }
};

class ControlServer;
class DemoCaller;

class Simulator {
public:
    Simulator();
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // The driver's operations. Before Open and after Close, and on a line the box does not
    // report, they answer like a box that is not there.
    int32_t Open();
    int32_t Close();
    int32_t GetLineCount();
    int32_t IsOffHook(int32_t line);
    int32_t ReadDtmf(int32_t line, char* buffer);
    int32_t ReadCallerId(int32_t line, char* buffer);
    int32_t StartRecord(int32_t line, const char* path, int32_t maxLength);
    int32_t StopRecord(int32_t line);
    int32_t RecordStatus(int32_t line);
    int32_t IsLineCut(int32_t line);
    int32_t IsRinging(int32_t line);
    int32_t SetDeviceType(int32_t mode);

    // Runs one control command line (without its line end).
    Answer Execute(const std::string& command);

    // A line with its handset down, not ringing and not recording, picked by `pick` among
    // the idle ones (it gets their number and returns an index below it); -1 when none.
    int PickIdleLine(const std::function<int(int)>& pick);

    // The folder this library was loaded from, for the default socket path.
    static std::string LibraryFolder();

private:
    struct Line {
        bool offHook = false;
        bool ringing = false;
        SteadyClock::time_point ringStart{};
        bool cut = false;
        std::string callerId;  // pending, handed out in order by the reads
        std::string dtmf;
        std::string audioFile;  // empty: the generated signal
        std::unique_ptr<Recording> recording;
        std::array<int, static_cast<size_t>(LineOp::Count)> failures{};
    };

    // Under the lock: the line when the box reports it, else null.
    Line* Reported(int32_t line);
    // Under the lock: the recording of `line` brought up to now; a recording whose file
    // refused its samples ends here.
    void CatchUp(Line& line, SteadyClock::time_point now);
    // Under the lock: true when an injected fault answers this call.
    static bool Fails(Line& line, LineOp op);
    // A driver operation on one line: under the lock, on a reported line (else `absent`)
    // with its recording brought up to now, `body(line, now)` gives the answer.
    template <typename Body>
    int32_t OnLine(int32_t line, int32_t absent, Body body);
    // The same, where an injected fault for `op` answers -1 before `body` is asked.
    template <typename Body>
    int32_t OnLine(int32_t line, LineOp op, int32_t absent, Body body);
    static int32_t Read(std::string& pending, char* buffer);
    void FinishAllRecordings();

    Answer ExecuteLocked(const std::vector<std::string>& words, const std::string& rest);

    std::mutex mutex_;
    bool open_ = false;
    int lineCount_ = 0;
    std::array<Line, kMaxLines> lines_;
    std::unique_ptr<ControlServer> server_;
    std::unique_ptr<DemoCaller> demo_;
};

// The one simulator of the loaded library.
Simulator& Instance();

// Case-insensitive name of a line operation, with or without its "Phbox" prefix.
bool ParseLineOp(const std::string& name, LineOp* op);

}  // namespace vodrel::sim
