#pragma once
// A scripted recording box in the test process: per line and operation a steady answer and a
// queue of answers taken first, pending and steady caller-ID and DTMF reads, forced -1 results
// (a failing start may leave a file behind), the path pointer each recording was started with,
// and a log of every call in order.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <utility>

#include "platform/boxdriver.h"

namespace vodrel::test {

enum class Op {
    Open,
    Close,
    GetLineCount,
    IsOffHook,
    ReadDtmf,
    ReadCallerId,
    StartRecord,
    StopRecord,
    RecordStatus,
    IsLineCut,
    IsRinging,
    SetDeviceType,
};

inline QString OpName(Op op) {
    switch (op) {
        case Op::Open:
            return QStringLiteral("Open");
        case Op::Close:
            return QStringLiteral("Close");
        case Op::GetLineCount:
            return QStringLiteral("GetLineCount");
        case Op::IsOffHook:
            return QStringLiteral("IsOffHook");
        case Op::ReadDtmf:
            return QStringLiteral("ReadDtmf");
        case Op::ReadCallerId:
            return QStringLiteral("ReadCallerId");
        case Op::StartRecord:
            return QStringLiteral("StartRecord");
        case Op::StopRecord:
            return QStringLiteral("StopRecord");
        case Op::RecordStatus:
            return QStringLiteral("RecordStatus");
        case Op::IsLineCut:
            return QStringLiteral("IsLineCut");
        case Op::IsRinging:
            return QStringLiteral("IsRinging");
        case Op::SetDeviceType:
            return QStringLiteral("SetDeviceType");
    }
    return {};
}

class ScriptedBox : public BoxDriver {
public:
    static constexpr int kNoLine = -1;  // the key of operations without a line

    // The answer of every later call of `op` on `line` (once the queue is used up).
    void Set(Op op, int line, int32_t value) { steady_[{op, line}] = value; }
    void SetLineCount(int32_t count) { Set(Op::GetLineCount, kNoLine, count); }
    // Answers taken first, one per call, before the steady answer.
    void Queue(Op op, int line, std::initializer_list<int32_t> results) {
        auto& q = queued_[{op, line}];
        q.insert(q.end(), results.begin(), results.end());
    }
    // The next `times` calls of `op` on `line` answer -1 (reads then write nothing).
    void Fail(Op op, int line, int times = 1) {
        auto& q = queued_[{op, line}];
        for (int k = 0; k < times; ++k)
            q.push_back(-1);
    }
    // Texts the next reads hand out, one per read; the count returned is the text's length
    // (also above 15, to see how a caller treats an oversized count; at most 16 bytes are
    // written).
    void PendCallerId(int line, const QByteArray& text) { callerIds_[line].push_back(text); }
    void PendDtmf(int line, const QByteArray& text) { dtmf_[line].push_back(text); }
    // The text every caller-ID read of `line` hands out once the pending ones are used up.
    void SetCallerId(int line, const QByteArray& text) { steadyCallerIds_[line] = text; }

    // How often an entry such as "IsRinging(0)" or "SetDeviceType(2)" appears in the log.
    int Count(const QString& entry) const { return log.count(entry); }
    bool Polled(int line) const {
        for (const QString& e : log)
            if (e.endsWith(QStringLiteral("(%1)").arg(line)) ||
                e.contains(QStringLiteral("(%1,").arg(line)))
                return true;
        return false;
    }

    int32_t Open() override { return Answer(Op::Open, kNoLine, 0); }
    int32_t Close() override { return Answer(Op::Close, kNoLine, 0); }
    int32_t GetLineCount() override { return Answer(Op::GetLineCount, kNoLine, 0); }
    int32_t IsOffHook(int32_t line) override { return Answer(Op::IsOffHook, line, 0); }
    int32_t ReadDtmf(int32_t line, char* buffer16) override {
        return Read(Op::ReadDtmf, line, dtmf_, buffer16);
    }
    int32_t ReadCallerId(int32_t line, char* buffer16) override {
        return Read(Op::ReadCallerId, line, callerIds_, buffer16, &steadyCallerIds_);
    }
    int32_t StartRecord(int32_t line, const char* path, int32_t maxLength) override {
        const QString file = QFile::decodeName(path);
        log << QStringLiteral("StartRecord(%1,%2)").arg(line).arg(file);
        // A real driver keeps the pointer while it records.
        keptPaths[line] = path;
        lastMaxLength = maxLength;
        const int32_t r = Take(Op::StartRecord, line, 0);
        if (r == -1 && failedStartLeaves) {
            QFile f(file);
            if (f.open(QIODevice::WriteOnly))
                f.write(*failedStartLeaves);
        }
        if (r != -1) {
            if (createFiles) {
                // Like the real box, a recording whose file cannot be made does not start.
                QFile f(file);
                if (!f.open(QIODevice::WriteOnly))
                    return -1;
                f.write("RIFF");
            }
            startedPaths << file;
        }
        return r;
    }
    int32_t StopRecord(int32_t line) override { return Answer(Op::StopRecord, line, 0); }
    int32_t RecordStatus(int32_t line) override { return Answer(Op::RecordStatus, line, 1); }
    int32_t IsLineCut(int32_t line) override { return Answer(Op::IsLineCut, line, 0); }
    int32_t IsRinging(int32_t line) override { return Answer(Op::IsRinging, line, 0); }
    int32_t SetDeviceType(int32_t mode) override {
        log << QStringLiteral("SetDeviceType(%1)").arg(mode);
        deviceType = mode;
        return 0;
    }

    QStringList log;           // every call, in order: "IsRinging(0)", "Open", ...
    QStringList startedPaths;  // paths of recordings that started
    bool createFiles = true;   // a started recording makes its file, and fails when it cannot
    std::optional<QByteArray> failedStartLeaves;  // what a failing start has written to its file
    int32_t deviceType = 0;                       // the last mode set
    int32_t lastMaxLength = 0;
    std::map<int, const char*> keptPaths;  // per line, the pointer of its last StartRecord

private:
    using Key = std::pair<Op, int>;

    int32_t Take(Op op, int line, int32_t fallback) {
        auto q = queued_.find({op, line});
        if (q != queued_.end() && !q->second.empty()) {
            const int32_t r = q->second.front();
            q->second.pop_front();
            return r;
        }
        auto s = steady_.find({op, line});
        return s != steady_.end() ? s->second : fallback;
    }

    int32_t Answer(Op op, int line, int32_t fallback) {
        log << (line == kNoLine ? OpName(op) : QStringLiteral("%1(%2)").arg(OpName(op)).arg(line));
        return Take(op, line, fallback);
    }

    int32_t Read(Op op, int line, std::map<int, std::deque<QByteArray>>& pending, char* buffer,
                 const std::map<int, QByteArray>* steady = nullptr) {
        log << QStringLiteral("%1(%2)").arg(OpName(op)).arg(line);
        auto q = queued_.find({op, line});
        if (q != queued_.end() && !q->second.empty()) {
            const int32_t r = q->second.front();
            q->second.pop_front();
            return r;
        }
        auto& texts = pending[line];
        QByteArray text;
        if (!texts.empty()) {
            text = texts.front();
            texts.pop_front();
        } else if (steady != nullptr && steady->count(line) != 0) {
            text = steady->at(line);
        } else {
            return 0;
        }
        std::memcpy(buffer, text.constData(), std::min<qsizetype>(text.size(), 16));
        return static_cast<int32_t>(text.size());
    }

    std::map<Key, int32_t> steady_;
    std::map<Key, std::deque<int32_t>> queued_;
    std::map<int, std::deque<QByteArray>> callerIds_;
    std::map<int, std::deque<QByteArray>> dtmf_;
    std::map<int, QByteArray> steadyCallerIds_;
};

}  // namespace vodrel::test
