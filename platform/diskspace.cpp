#include "platform/diskspace.h"

#include <sys/statvfs.h>

#include <QFile>

namespace vodrel {

std::optional<std::uint64_t> SystemDiskSpace::FreeBytes(const QString& folder) const {
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0) {
        return std::nullopt;
    }
    // f_bavail, not f_bfree: the blocks reserved for the administrator are no use to us.
    return std::uint64_t(info.f_bavail) * std::uint64_t(info.f_frsize);
}

}  // namespace vodrel
