#pragma once
// A disk that reports what the test sets, and counts and records the questions it was asked.

#include <QStringList>
#include <cstdint>
#include <optional>

#include "platform/diskspace.h"

namespace vodrel {

class FakeDiskSpace : public DiskSpace {
public:
    static constexpr std::uint64_t kMegabyte = 1024 * 1024;

    explicit FakeDiskSpace(std::optional<std::uint64_t> freeBytes = 100'000 * kMegabyte)
        : free(freeBytes) {}

    std::optional<std::uint64_t> FreeBytes(const QString& folder) const override {
        asked << folder;
        return free;
    }
    void SetFreeMegabytes(std::uint64_t megabytes) { free = megabytes * kMegabyte; }
    void Fail() { free.reset(); }

    std::optional<std::uint64_t> free;
    mutable QStringList asked;
};

}  // namespace vodrel
