// A walk over every directory beneath a DOS directory, as a program that
// searches "*.*" in each directory and descends into every subdirectory it
// finds would make it, but sound on a real host tree: it never follows a
// symbolic link, never leaves the file system of the directory it starts
// in, never visits a directory twice on one path (a bind mount of a parent
// cannot make it loop), and passes over directories it may not read. It
// holds a few open directories however deep the tree, and nothing is
// gathered for the end: each directory is reported as soon as all of its
// subdirectories are.
#pragma once

#include <functional>
#include <string_view>

#include "platform/dos/drives.h"

namespace platform {

// One directory of the walk: its DOS path ("C:" for the root of drive C,
// "C:\GAMES" below it) and the name field of its search as the search ends,
// that is the last entry the drive's find would give for "*.*" with every
// attribute (".." for an empty directory below the root). The name is empty
// when the directory was not searched: the root of an empty drive, a
// directory that may not be read, a mount point of another file system.
using WalkVisitor = std::function<void(std::string_view dosDir, std::string_view lastName)>;

// Walks dosDir ("C:" or "C:\GAMES", no trailing separator) and every
// directory beneath it, in the drive's find order (the order of the DOS
// names), each directory after all of its subdirectories. Only the entries
// that the drive's find shows are seen (8.3 names). Gives 0, or a DOS code
// when dosDir does not name a directory (nothing is visited then) or when
// the walk had to stop short: 4 when no file descriptor was to be had, 3
// when a directory was moved away while it was being walked (what was
// visited until then stays visited). What the visitor throws ends the
// walk, with every directory closed.
int WalkDirectoryTree(const DosFs& fs, std::string_view dosDir, const WalkVisitor& visit);

}  // namespace platform
