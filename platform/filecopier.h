#pragma once
// Copying a file is decided by the outside world (the disk fills, the target folder goes
// away), so it sits behind a small interface. The real one writes through the kernel; tests
// can put one in that writes short.

#include <QString>

namespace vodrel {

class FileCopier {
public:
    virtual ~FileCopier() = default;
    // Writes the new file `to` with the bytes of `from`. Never replaces a file that is there.
    // The new file's mode comes from the process's file-creation mask (and a default ACL of
    // its folder), never from `from`: an old world-readable recording still gives a private
    // copy. False when it could not copy; what it wrote is then removed again.
    virtual bool Copy(const QString& from, const QString& to) const = 0;
};

class SystemFileCopier : public FileCopier {
public:
    bool Copy(const QString& from, const QString& to) const override;
};

}  // namespace vodrel
