#pragma once
// Call recordings, the database with its users' password hashes and the settings are private
// to the account that runs the program. Every file and folder the process creates gets its
// mode through the process's file-creation mask, so the mask is narrowed once, at the start
// of each program, and nothing chmods a file afterwards: an office that wants a group to hear
// the recordings gives a default ACL to the folders, which the kernel applies in place of the
// mask (README, "Who may read the recordings").

namespace vodrel {

// Narrows the process's file-creation mask so that group and others get nothing (at least
// 077; bits the mask had already stay). New files are then 0600 and new folders 0700.
void KeepNewFilesPrivate();

}  // namespace vodrel
