#pragma once
// The line engine's only way to the recording box: the driver's twelve operations.

#include <QString>
#include <cstdint>
#include <memory>

namespace vodrel {

class BoxDriver {
public:
    virtual ~BoxDriver() = default;
    virtual int32_t Open() = 0;
    virtual int32_t Close() = 0;
    virtual int32_t GetLineCount() = 0;
    virtual int32_t IsOffHook(int32_t line) = 0;
    // The reads fill a 16-byte buffer with at most 15 characters and no terminator.
    virtual int32_t ReadDtmf(int32_t line, char* buffer16) = 0;
    virtual int32_t ReadCallerId(int32_t line, char* buffer16) = 0;
    virtual int32_t StartRecord(int32_t line, const char* path, int32_t maxLength) = 0;
    virtual int32_t StopRecord(int32_t line) = 0;
    virtual int32_t RecordStatus(int32_t line) = 0;
    virtual int32_t IsLineCut(int32_t line) = 0;
    virtual int32_t IsRinging(int32_t line) = 0;
    virtual int32_t SetDeviceType(int32_t mode) = 0;
};

// Loads libphbox.so from `folder` at run time. When the library or one of its functions is
// missing, every operation answers like a box that is not there (no lines, ringing -1,
// reads 0). Loaded() tells which.
std::unique_ptr<BoxDriver> LoadBoxDriver(const QString& folder);
bool IsLoadedBoxDriver(const BoxDriver& driver);

}  // namespace vodrel
