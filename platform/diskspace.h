#pragma once
// Free space of the filesystem that holds a folder: the outside world decides it, so it sits
// behind a small interface. The real one asks the operating system; tests use a fake.

#include <QString>
#include <cstdint>
#include <optional>

namespace vodrel {

class DiskSpace {
public:
    virtual ~DiskSpace() = default;
    // Bytes available to this program's user on the filesystem holding `folder`; nothing when
    // the filesystem does not answer (a missing folder, an unmounted disk).
    virtual std::optional<std::uint64_t> FreeBytes(const QString& folder) const = 0;
};

class SystemDiskSpace : public DiskSpace {
public:
    std::optional<std::uint64_t> FreeBytes(const QString& folder) const override;
};

}  // namespace vodrel
