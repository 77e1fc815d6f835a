// A directory of a drive held open by its handle, and the names beneath it
// reached from that handle alone, without crossing any symbolic link: not
// one that leads outside, nor one that stays inside. Whatever a path's text
// says, and whatever is swapped in on the disk meanwhile, what such a
// directory removes lies beneath it. A link found beneath it is removed as
// the link it is; what it points at is never touched.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/beneath.h"
#include "platform/dos/drives.h"

namespace platform {

class FencedDir {
 public:
  // What a name beneath is, the name itself looked at (a link is a link).
  enum class Kind { kFile, kLink, kDirectory, kOther };

  // Holds the DOS directory dosDir of fs open. 0, or a DOS code.
  int Open(const DosFs& fs, std::string_view dosDir);
  // "C:\GAMES\KOV", as the drive spells it.
  const std::string& DosPath() const { return dosPath_; }

  // The host names of dosPath below this directory, as the drive spells
  // them (one at least). False when the path does not resolve or does not
  // lead below this directory.
  bool Below(const DosFs& fs, std::string_view dosPath, std::vector<std::string>& names) const;

  // 0 and what the names lead to, or a DOS code (2 not there, 3 a folder on
  // the way that is missing or a link).
  int Look(const std::vector<std::string>& names, Kind& kind) const;
  // Whether a file beneath opens as the drive's files open: for reading
  // and writing, or for reading where writing is refused (a read-only
  // file, a program that runs).
  bool Opens(const std::vector<std::string>& names) const;
  // Removes a file, or a link itself. 0, or a DOS code (5 for a read-only
  // file or a folder).
  int Erase(const std::vector<std::string>& names) const;
  // Removes an empty folder, or a link that stands in a folder's place.
  // 0, or a DOS code.
  int RemoveDir(const std::vector<std::string>& names) const;
  // In a folder beneath (no names: this directory), the temporary files
  // that killed programs of the suite left (platform/dos/leftovers.h) are
  // removed, and the plain files whose DOS names match a pattern
  // ("~RULAN~.*"). Nothing is said of what cannot be removed.
  void RemoveStaleTemporaries(const std::vector<std::string>& folder) const;
  void RemoveMatching(const std::vector<std::string>& folder, std::string_view pattern) const;
  // A folder beneath (no names: this directory) opened for listing.
  int OpenFolder(const std::vector<std::string>& names, dos::Fd& out) const;

 private:
  // The host spelling of a name in the folder beneath: the name itself
  // when there is one so, else the first (by host name) that matches
  // without regard to case, else the name as given.
  std::string Spelled(const std::vector<std::string>& folders, std::string_view name) const;
  // The folder that holds the last name, and that name.
  int Parent(const std::vector<std::string>& names, dos::Fd& dir, std::string& leaf) const;

  dos::Fd fd_;
  char drive_ = 'C';
  std::vector<std::string> parts_;  // host names from the drive's root
  std::string dosPath_;
};

}  // namespace platform
