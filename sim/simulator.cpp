/*
 * Simulates a multi-line telephone recording box whose line states are kept in one fixed array
 * guarded by a single mutex. Control commands change that state through Execute, and the driver's
 * per-line queries read it. Open resets every line, takes the line count from the environment,
 * then starts the control server and the optional demo caller; both are handed this simulator.
 * Close stops those threads before it takes the lock, then finishes every recording. Each per-line
 * driver call passes through OnLine, which turns away unreported lines, brings the line's
 * recording up to the current time and may answer -1 for an injected fault.
 */
#include "sim/simulator.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "sim/controlserver.h"
#include "sim/democaller.h"

namespace vodrel::sim {

namespace {

// Indexed by LineOp value, so the order must follow the enum; the static_assert checks only that
// the counts agree, not the order.
constexpr const char* kLineOpNames[] = {"IsOffHook",  "ReadDtmf",     "ReadCallerId", "StartRecord",
                                        "StopRecord", "RecordStatus", "IsLineCut",    "IsRinging"};
static_assert(std::size(kLineOpNames) == static_cast<size_t>(LineOp::Count));

// The ring signal: 1 s on, 3 s off, from the start of the ring.
constexpr std::chrono::milliseconds kRingOn{1000};
constexpr std::chrono::milliseconds kRingPeriod{4000};
// The longest pause a `wait` command may ask for: one hour.
constexpr int kMaxWaitMs = 3'600'000;

// Takes a copy and lowers it byte by byte; the unsigned char cast keeps bytes above 0x7F valid
// input for tolower.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Splits on spaces and tabs only, and runs of blanks give no empty words: "  ring   0 " yields
// {"ring", "0"}.
std::vector<std::string> SplitWords(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i])) {
            ++i;
        }
        size_t end = i;
        while (end < text.size() && !IsBlank(text[end])) {
            ++end;
        }
        if (end > i) {
            words.push_back(text.substr(i, end - i));
        }
        i = end;
    }
    return words;
}

// The text after the first `count` words, without the blanks around it.
std::string RestAfterWords(const std::string& text, int count) {
    // Skips words the same way SplitWords finds them, then trims both ends. For "audio 1  my
    // file.wav " with count 2 it returns "my file.wav", keeping the inner blank that SplitWords
    // would split on.
    size_t i = 0;
    for (int w = 0; w < count; ++w) {
        while (i < text.size() && IsBlank(text[i])) {
            ++i;
        }
        while (i < text.size() && !IsBlank(text[i])) {
            ++i;
        }
    }
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    size_t end = text.size();
    while (end > i && IsBlank(text[end - 1])) {
        --end;
    }
    return text.substr(i, end - i);
}

// Accepts only a whole decimal number within [min, max]. from_chars rejects a leading blank or
// plus sign, the ptr check rejects trailing text such as "12ms", and an int overflow sets ec. On
// failure *value is left untouched.
bool ParseInt(const std::string& text, int min, int max, int* value) {
    int parsed = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, parsed);
    if (result.ec != std::errc() || result.ptr != end || parsed < min || parsed > max) {
        return false;
    }
    *value = parsed;
    return true;
}

// A caller number as a box delivers it: printable characters without blanks.
bool IsCallerNumber(const std::string& text) {
    // Only bytes 0x21 to 0x7E pass, so blanks, control characters and every non-ASCII byte are
    // refused.
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return c > 0x20 && c < 0x7F; });
}

bool IsDtmfDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        // strchr also finds the string's terminating NUL, so a '\0' byte would pass without the
        // second test. Lowercase a to d pass here and are upper-cased later by the dtmf command.
        return std::strchr("0123456789*#ABCDabcd", c) != nullptr && c != '\0';
    });
}

// Both helpers build a one-line answer; Answer::Ok looks only at the last line.
Answer Ok() {
    return Answer{{"ok"}, {}};
}
Answer Error(const std::string& reason) {
    return Answer{{"error: " + reason}, {}};
}

// Unset or empty gives 4 lines. Text that is not a number from 0 to 1,000,000 also gives 4, with a
// warning. Larger valid values are clamped, so 100 becomes 64. Zero is accepted and means a box
// with no lines.
int LinesFromEnvironment() {
    const char* text = std::getenv("PHBOX_SIM_LINES");
    if (text == nullptr || *text == '\0') {
        return kDefaultLines;
    }
    int lines = 0;
    if (!ParseInt(text, 0, 1'000'000, &lines)) {
        std::fprintf(stderr, "phbox simulator: PHBOX_SIM_LINES=%s is not a line count, using %d\n",
                     text, kDefaultLines);
        return kDefaultLines;
    }
    return std::min(lines, kMaxLines);
}

std::string SocketPathFromEnvironment() {
    const char* text = std::getenv("PHBOX_SIM_SOCKET");
    if (text != nullptr && *text != '\0') {
        return text;
    }
    // The default socket sits in the folder of the loaded library.
    return Simulator::LibraryFolder() + "/phbox-sim.sock";
}

bool DemoFromEnvironment() {
    const char* text = std::getenv("PHBOX_SIM_DEMO");
    // Only the exact text "1" turns the demo on; "true" or "yes" leave it off.
    return text != nullptr && std::strcmp(text, "1") == 0;
}

}  // namespace

bool ParseLineOp(const std::string& name, LineOp* op) {
    // Lowering first lets the "phbox" prefix be stripped in any case: "PhboxIsRinging",
    // "ISRINGING" and "isringing" all give LineOp::IsRinging. An unknown name returns false and
    // leaves *op unchanged.
    std::string key = Lower(name);
    if (key.starts_with("phbox")) {
        key.erase(0, 5);
    }
    for (size_t i = 0; i < std::size(kLineOpNames); ++i) {
        if (key == Lower(kLineOpNames[i])) {
            *op = static_cast<LineOp>(i);
            return true;
        }
    }
    return false;
}

Simulator& Instance() {
    // A function-local static: built on the first call with thread-safe initialisation, and
    // destroyed at exit or unload, which runs ~Simulator and so Close.
    static Simulator simulator;
    return simulator;
}

Simulator::Simulator() = default;

// Unloading the library or ending the process without Close still stops the threads, closes
// the recordings and removes the socket.
Simulator::~Simulator() {
    Close();
}

std::string Simulator::LibraryFolder() {
    Dl_info info{};
    // dladdr on the address of a function in this library gives the path of the shared object that
    // holds it. On failure the current folder is used.
    if (dladdr(reinterpret_cast<void*>(&Instance), &info) == 0 || info.dli_fname == nullptr) {
        return ".";
    }
    const std::filesystem::path folder = std::filesystem::path(info.dli_fname).parent_path();
    // parent_path of a bare file name is empty, hence the "." fallback.
    return folder.empty() ? std::string(".") : folder.string();
}

int32_t Simulator::Open() {
    {
        std::lock_guard lock(mutex_);
        if (open_) {
            return 0;
        }
        for (auto& line : lines_) {
            line = Line{};
        }
        // The count is read only here; the `lines` command may change it later.
        lineCount_ = LinesFromEnvironment();
        open_ = true;
    }
    const std::string socketPath = SocketPathFromEnvironment();
    server_ = std::make_unique<ControlServer>(*this);
    std::string error;
    // A server that fails to start is dropped with a message, and Open still returns 0, so the box
    // works with no control socket.
    if (!server_->Start(socketPath, &error)) {
        std::fprintf(stderr, "phbox simulator: no control socket at %s: %s\n", socketPath.c_str(),
                     error.c_str());
        server_.reset();
    }
    if (DemoFromEnvironment()) {
        demo_ = std::make_unique<DemoCaller>(*this);
        demo_->Start();
    }
    return 0;
}

// Returns 0 whether or not the box was open. open_ stays true while the threads stop, so driver
// calls made meanwhile are still answered.
int32_t Simulator::Close() {
    {
        std::lock_guard lock(mutex_);
        if (!open_) {
            return 0;
        }
    }
    // The threads take the lock for their commands, so they are stopped without holding it.
    if (demo_) {
        demo_->Stop();
        demo_.reset();
    }
    if (server_) {
        server_->Stop();
        server_.reset();
    }
    std::lock_guard lock(mutex_);
    // All 64 lines are finished, not only the reported ones, because `lines` may have hidden a
    // line that was still recording.
    FinishAllRecordings();
    open_ = false;
    lineCount_ = 0;
    return 0;
}

Simulator::Line* Simulator::Reported(int32_t line) {
    // The caller must hold mutex_. The bound is the current lineCount_, so a line hidden by `lines
    // N` answers as absent while its state is kept.
    if (!open_ || line < 0 || line >= lineCount_) {
        return nullptr;
    }
    return &lines_[static_cast<size_t>(line)];
}

void Simulator::CatchUp(Line& line, SteadyClock::time_point now) {
    // A recording whose CatchUp returns false is dropped, so RecordStatus then answers 0 for that
    // line.
    if (line.recording && !line.recording->CatchUp(now)) {
        // The file took no more samples (disk full): the box stops recording by itself.
        line.recording.reset();
    }
}

bool Simulator::Fails(Line& line, LineOp op) {
    int& pending = line.failures[static_cast<size_t>(op)];
    if (pending > 0) {
        --pending;
        return true;
    }
    return false;
}

int32_t Simulator::Read(std::string& pending, char* buffer) {
    // Hands out at most 15 characters and removes them from the pending text, so 20 queued digits
    // come out as 15 and then 5. Only the count is returned; no terminator is written.
    const size_t count = std::min(pending.size(), kReadLimit);
    std::memcpy(buffer, pending.data(), count);
    pending.erase(0, count);
    return static_cast<int32_t>(count);
}

void Simulator::FinishAllRecordings() {
    // One timestamp serves every line.
    const auto now = SteadyClock::now();
    for (auto& line : lines_) {
        if (line.recording) {
            line.recording->Finish(now);
            line.recording.reset();
        }
    }
}

int32_t Simulator::GetLineCount() {
    std::lock_guard lock(mutex_);
    if (!open_) {
        return 0;
    }
    // Every tick of the program asks for the count: the moment to keep all files growing,
    // those of lines no longer reported included.
    const auto now = SteadyClock::now();
    for (auto& line : lines_) {
        CatchUp(line, now);
    }
    return lineCount_;
}

// Closed boxes and unreported lines get `absent`. The catch-up runs before `body`, so a recording
// that ended on a full disk is already gone when the answer is made.
template <typename Body>
int32_t Simulator::OnLine(int32_t line, int32_t absent, Body body) {
    std::lock_guard lock(mutex_);
    Line* l = Reported(line);
    if (l == nullptr) {
        return absent;
    }
    const auto now = SteadyClock::now();
    CatchUp(*l, now);
    return body(*l, now);
}

template <typename Body>
int32_t Simulator::OnLine(int32_t line, LineOp op, int32_t absent, Body body) {
    // The fault check runs only on a reported line, so calls on absent lines use up no faults.
    return OnLine(line, absent, [&](Line& l, SteadyClock::time_point now) {
        return Fails(l, op) ? -1 : body(l, now);
    });
}

int32_t Simulator::IsOffHook(int32_t line) {
    return OnLine(line, LineOp::IsOffHook, 0,
                  [](Line& l, SteadyClock::time_point) { return l.offHook ? 1 : 0; });
}

int32_t Simulator::ReadDtmf(int32_t line, char* buffer) {
    return OnLine(line, LineOp::ReadDtmf, 0, [&](Line& l, SteadyClock::time_point) {
        // A null buffer answers -1 and leaves the digits pending.
        return buffer == nullptr ? -1 : Read(l.dtmf, buffer);
    });
}

int32_t Simulator::ReadCallerId(int32_t line, char* buffer) {
    return OnLine(line, LineOp::ReadCallerId, 0, [&](Line& l, SteadyClock::time_point) {
        return buffer == nullptr ? -1 : Read(l.callerId, buffer);
    });
}

// maxLength is not used. An absent line answers -1 here, where most other calls answer 0.
int32_t Simulator::StartRecord(int32_t line, const char* path, int32_t /*maxLength*/) {
    return OnLine(line, LineOp::StartRecord, -1, [&](Line& l, SteadyClock::time_point now) {
        if (path == nullptr || *path == '\0') {
            return -1;
        }
        // A new recording on a line still recording (its end was never asked for) closes
        // the old file first, so it keeps its samples and a true header.
        if (l.recording) {
            l.recording->Finish(now);
            l.recording.reset();
        }
        std::unique_ptr<SampleSource> source;
        // The audio file is opened again for each recording. If it cannot be read, the line
        // records the generated tone and the reason is logged.
        if (!l.audioFile.empty()) {
            std::string error;
            source = OpenFileSource(l.audioFile, &error);
            if (!source) {
                std::fprintf(stderr, "phbox simulator: line %d records a tone, %s: %s\n", line,
                             l.audioFile.c_str(), error.c_str());
            }
        }
        if (!source) {
            source = MakeToneSource();
        }
        l.recording = Recording::Start(path, std::move(source), now);
        // When Recording::Start gives nothing, the line is left not recording and the call answers
        // -1.
        return l.recording ? 1 : -1;
    });
}

int32_t Simulator::StopRecord(int32_t line) {
    // This uses the OnLine without a fault check, so Fails is called by hand below.
    return OnLine(line, 0, [](Line& l, SteadyClock::time_point now) {
        // An injected fault only changes the answer: the file is closed all the same, since
        // the program goes on as if the call had ended.
        const bool fails = Fails(l, LineOp::StopRecord);
        if (l.recording) {
            l.recording->Finish(now);
            l.recording.reset();
        }
        return fails ? -1 : 0;
    });
}

int32_t Simulator::RecordStatus(int32_t line) {
    return OnLine(line, LineOp::RecordStatus, 0,
                  [](Line& l, SteadyClock::time_point) { return l.recording ? 1 : 0; });
}

int32_t Simulator::IsLineCut(int32_t line) {
    return OnLine(line, LineOp::IsLineCut, 0,
                  [](Line& l, SteadyClock::time_point) { return l.cut ? 1 : 0; });
}

int32_t Simulator::IsRinging(int32_t line) {
    // An absent line answers -1 here, unlike IsOffHook or IsLineCut, which answer 0.
    return OnLine(line, LineOp::IsRinging, -1, [](Line& l, SteadyClock::time_point now) {
        if (!l.ringing) {
            return 0;
        }
        const auto sinceStart =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - l.ringStart);
        // 4.2 s after the ring started, 4200 % 4000 = 200, which is below 1000, so the answer is
        // 1. At 5.5 s the remainder 1500 gives 0.
        return sinceStart % kRingPeriod < kRingOn ? 1 : 0;
    });
}

// The simulated box answers the same in both device modes.
int32_t Simulator::SetDeviceType(int32_t /*mode*/) {
    return 0;
}

// Runs `pick` while holding the non-recursive mutex, so `pick` must not call back into this
// simulator. It must return an index from 0 to the count it is given. A cut line also counts as
// busy.
int Simulator::PickIdleLine(const std::function<int(int)>& pick) {
    std::lock_guard lock(mutex_);
    std::vector<int> idle;
    for (int i = 0; i < lineCount_; ++i) {
        const Line& line = lines_[static_cast<size_t>(i)];
        if (!line.offHook && !line.ringing && !line.cut && !line.recording) {
            idle.push_back(i);
        }
    }
    if (idle.empty()) {
        return -1;
    }
    return idle[static_cast<size_t>(pick(static_cast<int>(idle.size())))];
}

Answer Simulator::Execute(const std::string& command) {
    // `wait` is answered without the lock and even while the box is closed; the pause is returned
    // to the sender in the Answer.
    const std::vector<std::string> words = SplitWords(command);
    if (words.empty()) {
        return Error("empty command");
    }
    const std::string name = Lower(words[0]);
    if (name == "wait") {
        int ms = 0;
        if (words.size() != 2 || !ParseInt(words[1], 0, kMaxWaitMs, &ms)) {
            return Error("usage: wait MS (0 to " + std::to_string(kMaxWaitMs) + ")");
        }
        return Answer{{"ok"}, std::chrono::milliseconds(ms)};
    }
    if (name == "audio") {
        // The file is tried here, outside the lock, so a slow disk never holds up the box.
        const std::string file = RestAfterWords(command, 2);
        if (words.size() < 3 || file.empty()) {
            return Error("usage: audio L FILE");
        }
        std::string error;
        // This opened source only checks that the file is readable and is then discarded.
        if (!OpenFileSource(file, &error)) {
            return Error("cannot read " + file + ": " + error);
        }
        std::lock_guard lock(mutex_);
        return ExecuteLocked(words, file);
    }
    std::lock_guard lock(mutex_);
    return ExecuteLocked(words, {});
}

// The caller holds mutex_. `now` is taken once, so every line in a status report is caught up to
// the same moment.
Answer Simulator::ExecuteLocked(const std::vector<std::string>& words, const std::string& rest) {
    const std::string name = Lower(words[0]);
    const auto now = SteadyClock::now();
    if (!open_) {
        return Error("the box is closed");
    }
    if (name == "status") {
        if (words.size() != 1) {
            return Error("usage: status");
        }
        Answer answer;
        for (int i = 0; i < lineCount_; ++i) {
            Line& line = lines_[static_cast<size_t>(i)];
            CatchUp(line, now);
            // Each line reads like "0 offhook quiet connected /path/to/file.wav", or "-" when the
            // line is not recording. An "ok" line closes the answer.
            answer.lines.push_back(std::to_string(i) + (line.offHook ? " offhook" : " onhook") +
                                   (line.ringing ? " ringing" : " quiet") +
                                   (line.cut ? " cut" : " connected") + " " +
                                   (line.recording ? line.recording->Path() : "-"));
        }
        answer.lines.push_back("ok");
        return answer;
    }
    if (name == "lines") {
        int count = 0;
        if (words.size() != 2 || !ParseInt(words[1], 0, kMaxLines, &count)) {
            return Error("usage: lines N (0 to " + std::to_string(kMaxLines) + ")");
        }
        // Only the count changes. Raising it again shows the hidden lines as they were left, and
        // GetLineCount keeps their recordings growing meanwhile.
        lineCount_ = count;
        return Ok();
    }

    struct Usage {
        const char* name;
        size_t minWords;
        size_t maxWords;
        const char* text;
    };
    // The word counts include the command name and the line number. `audio` has no upper bound
    // because the file name may contain blanks.
    static constexpr Usage kUsages[] = {
        {"ring", 2, 3, "ring L [NUMBER]"}, {"stopring", 2, 2, "stopring L"},
        {"cid", 3, 3, "cid L NUMBER"},     {"offhook", 2, 2, "offhook L"},
        {"onhook", 2, 2, "onhook L"},      {"dtmf", 3, 3, "dtmf L DIGITS"},
        {"cut", 3, 3, "cut L on|off"},     {"audio", 3, SIZE_MAX, "audio L FILE"},
        {"fail", 3, 4, "fail L OP [N]"},
    };
    const Usage* usage = nullptr;
    // The names are distinct, so at most one entry matches even without a break.
    for (const Usage& u : kUsages) {
        if (name == u.name) {
            usage = &u;
        }
    }
    if (usage == nullptr) {
        return Error("unknown command " + words[0]);
    }
    if (words.size() < usage->minWords || words.size() > usage->maxWords) {
        return Error(std::string("usage: ") + usage->text);
    }
    int index = 0;
    // The parse bound keeps the index inside the array; the second test refuses lines that exist
    // but are not reported. With 4 lines, "ring 4" fails.
    if (!ParseInt(words[1], 0, kMaxLines - 1, &index) || index >= lineCount_) {
        return Error("no line " + words[1] + " (the box reports " + std::to_string(lineCount_) +
                     " lines, from 0)");
    }
    Line& line = lines_[static_cast<size_t>(index)];

    if (name == "ring") {
        if (words.size() == 3) {
            if (!IsCallerNumber(words[2])) {
                return Error("bad caller number " + words[2]);
            }
            // The number is appended, not replaced: two rings with numbers queue both numbers for
            // ReadCallerId.
            line.callerId += words[2];
        }
        // A repeated ring keeps its original ringStart, so the 1 s on, 3 s off cadence continues
        // without restarting.
        if (!line.ringing) {
            line.ringing = true;
            line.ringStart = now;
        }
    } else if (name == "stopring") {
        line.ringing = false;
    } else if (name == "cid") {
        if (!IsCallerNumber(words[2])) {
            return Error("bad caller number " + words[2]);
        }
        line.callerId += words[2];
    } else if (name == "offhook") {
        // Taking the handset stops the ringing. Putting it back (onhook) leaves any recording
        // running.
        line.offHook = true;
        line.ringing = false;
    } else if (name == "onhook") {
        line.offHook = false;
    } else if (name == "dtmf") {
        if (!IsDtmfDigits(words[2])) {
            return Error("bad digits " + words[2] + " (0-9, *, #, A-D)");
        }
        std::string digits = words[2];
        std::transform(digits.begin(), digits.end(), digits.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        line.dtmf += digits;
    } else if (name == "cut") {
        const std::string state = Lower(words[2]);
        if (state != "on" && state != "off") {
            return Error(std::string("usage: ") + usage->text);
        }
        line.cut = state == "on";
    } else if (name == "audio") {
        // The file applies from the next StartRecord on this line; a recording already running
        // keeps its source.
        line.audioFile = rest;
    } else if (name == "fail") {
        LineOp op{};
        if (!ParseLineOp(words[2], &op)) {
            return Error("unknown operation " + words[2]);
        }
        // The count defaults to 1. A count of 0 clears the pending faults, and any count replaces
        // the previous one rather than adding to it.
        int count = 1;
        if (words.size() == 4 && !ParseInt(words[3], 0, 1'000'000, &count)) {
            return Error("bad count " + words[3]);
        }
        line.failures[static_cast<size_t>(op)] = count;
    }
    return Ok();
}

}  // namespace vodrel::sim
