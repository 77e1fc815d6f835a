// DOS drives, paths and directories on host folders.
//
// Each drive letter maps to a host folder. A DOS path ("C:\GAMES\..\X.DAT",
// "SS\NEWYEAR.EXE", "\KOV.VOX") is resolved against the drive's current
// directory; ".." at a drive's root stays at the root, so no DOS path ever
// leads outside its drive's folder. Existing names are found without regard
// to case; a new name is used as the program spells it.
//
// A path is checked as names and then used only through a handle of its
// drive's folder (platform/dos/beneath.h): a symbolic link swapped in
// between the check and the use cannot lead outside the drive either.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/beneath.h"

namespace platform {

// DOS file attributes.
namespace attr {
inline constexpr std::uint8_t kReadOnly = 0x01;
inline constexpr std::uint8_t kHidden = 0x02;
inline constexpr std::uint8_t kSystem = 0x04;
inline constexpr std::uint8_t kVolumeId = 0x08;
inline constexpr std::uint8_t kDirectory = 0x10;
inline constexpr std::uint8_t kArchive = 0x20;
inline constexpr std::uint8_t kAnyFile = 0x3F;
}  // namespace attr

struct SearchRec {
  std::string name;  // in capitals, as DOS reports it
  std::uint8_t attr = 0;
  std::int64_t size = 0;
};

// A search in progress (find first / find next). Results are taken when
// the search starts, in the order the directory gives them.
struct FindState {
  std::vector<SearchRec> matches;
  std::size_t next = 0;
};

struct ResolvedPath {
  int error = 0;  // 0, or a DOS code: 3 path not found, 15 invalid drive
  std::filesystem::path host;
  char drive = 'C';
  std::string dosPath;             // absolute, "C:\GAMES\X.DAT", components as found
  std::vector<std::string> parts;  // host names below the drive's folder
};

class DosFs {
 public:
  // Drive letters ('A'-'Z') to host folders. Drive C must be present.
  explicit DosFs(std::map<char, std::filesystem::path> drives, char currentDrive = 'C');

  // The drive map from the environment: DOS_DRIVE_C .. DOS_DRIVE_Z each
  // name a host folder; C is the host root "/" unless DOS_DRIVE_C is set.
  // The current directory of C starts at the host's current directory when
  // that lies inside C's folder, else at C's root (and StartedOutside()
  // names the host's).
  static DosFs FromEnvironment();

  // The host folder the program was started in when it lies outside drive
  // C's folder, so that the DOS current directory began at C:\ instead;
  // empty otherwise.
  const std::filesystem::path& StartedOutside() const { return startedOutside_; }
  void SetStartedOutside(std::filesystem::path hostFolder) {
    startedOutside_ = std::move(hostFolder);
  }

  // "C:\GAMES\DUKE3D": the current directory as DOS reports it.
  std::string CurrentDir() const;
  std::string CurrentDir(char drive) const;
  char CurrentDrive() const { return current_; }

  // Results are 0 or a DOS error code.
  int ChDir(std::string_view dosPath);  // a drive letter also changes the drive
  int MkDir(std::string_view dosPath);  // a name DOS could not have: 3, as DOS says
  int RmDir(std::string_view dosPath);
  int Erase(std::string_view dosPath);
  int Rename(std::string_view from, std::string_view to);
  // Free bytes on a drive (0 = current, 1 = A ...); -1 for an invalid drive.
  std::int64_t DiskFree(int drive = 0) const;

  // For opening: existing components matched without regard to case; a
  // last component that does not exist keeps the given spelling.
  ResolvedPath Resolve(std::string_view dosPath) const;
  bool HasDrive(char letter) const;

  // Opens a resolved path beneath its drive's folder, so that what was
  // resolved is what is opened. Anything that is neither a regular file
  // nor a directory (a FIFO, a socket, a device) is refused with 5 without
  // blocking. 0, or a DOS code (2 not found, 3 path not found, 5 ...).
  int Open(const ResolvedPath& r, int flags, mode_t mode, dos::Fd& out) const;
  // The folder that holds a resolved path's last name, as a handle beneath
  // the drive's folder, and that name. The drive's root has no such name: 5.
  int OpenParent(const ResolvedPath& r, dos::Fd& dir, std::string& leaf) const;

  // Tests: called before each erase and rename ("erase", "rename") with
  // the DOS path; a non-zero result is given back as that call's failure.
  using FaultHook = std::function<int(std::string_view op, std::string_view dosPath)>;
  void SetFaultHook(FaultHook hook) { faultHook_ = std::move(hook); }

  // Find first: 0 and the first match, or 18 (no more files) / 3. Name
  // patterns follow DOS rules ("*.MAP", "?", 8.3 semantics); the mask says
  // which of hidden, system and directory entries are included.
  int FindFirst(std::string_view pattern, std::uint8_t attrMask, FindState& state,
                SearchRec& out) const;
  int FindNext(FindState& state, SearchRec& out) const;

  // For tests and the headless machine: the host folder of a drive.
  std::filesystem::path DriveRoot(char letter) const;

 private:
  // What a resolved name is once a link that stays in the drive is
  // followed: 0 and its status, or a DOS code.
  int StatBeneath(const ResolvedPath& r, struct stat& st) const;

  std::map<char, std::filesystem::path> drives_;
  std::map<char, std::vector<std::string>> cwd_;  // components below the root
  char current_ = 'C';
  FaultHook faultHook_;
  std::filesystem::path startedOutside_;
};

// Whether a name is one DOS can give a file or a directory: 1 to 8
// characters, an optional dot and 1 to 3 more, no blank, control byte or
// any of " * + , / : ; < = > ? [ \ ] |.
bool IsDosName(std::string_view name);

// DOS wildcard match of one name against a pattern, the 8.3 way
// ("*.MAP" matches "E1L1.MAP" but not "MAP"; "*.*" matches everything).
bool DosWildcardMatch(std::string_view pattern, std::string_view name);

// A name in capitals as DOS keeps it: a to z become A to Z, every other
// byte stays.
std::string DosUpper(std::string_view s);
inline char DosUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
// Whether two names are one to DOS: the same but for the case of a to z.
bool SameDosName(std::string_view a, std::string_view b);

}  // namespace platform
