#pragma once
// Whether a new file can be made at a path: its folder made when missing, the file created and
// a first block written to it. What the file system answers decides, so the probe is the real
// thing; it leaves nothing behind but a folder it made.

#include <QString>

namespace vodrel {

// 0 when a file can be made at `path` (which must not exist yet), else the system's error
// number (ENOSPC for a full disk, EACCES, ENOTDIR, ...).
int ProbeNewFile(const QString& path);

// The system's text for an error number.
QString SystemErrorText(int error);

}  // namespace vodrel
