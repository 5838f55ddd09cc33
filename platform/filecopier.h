#pragma once
// Copying a file is decided by the outside world (the disk fills, the target folder goes
// away), so it sits behind a small interface. The real one writes through the kernel; tests
// can put one in that writes short.

#include <QString>

namespace vodrel {

class FileCopier {
public:
    virtual ~FileCopier() = default;
    // Writes the new file `to` with the bytes of `from` and has them on the disk (not only in
    // the kernel's cache) before it returns. Never replaces a file that is there. The new
    // file's mode comes from the process's file-creation mask (and a default ACL of its
    // folder), never from `from`: an old world-readable recording still gives a private copy.
    // False when it could not copy; what it wrote is then removed again.
    virtual bool Copy(const QString& from, const QString& to) const = 0;
};

class SystemFileCopier : public FileCopier {
public:
    bool Copy(const QString& from, const QString& to) const override;
};

// Gives the file `from` the name `to` in the same folder, only when nothing (no file, link or
// folder) has that name: what is there is never replaced, and the name appears at once with
// the whole file. False when the name is taken or the file system refused; `from` is then left
// as it was. The new name reaches the disk with the folder's next flush.
bool RenameWithoutReplacing(const QString& from, const QString& to);

// Brings the names made and removed in `folder` to the disk (fsync of the folder itself, never
// of the whole file system, whose flush would wait for every other program's writes). False
// when the file system reports an error.
bool FlushFolder(const QString& folder);

}  // namespace vodrel
