// DOS drives, paths and directories on host folders.
#include "platform/dos/drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/dos/errors.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

bool IsSep(char c) {
  return c == '\\' || c == '/';
}

// "D:..." gives 'D' and the rest; without a drive letter, 0.
char SplitDrive(std::string_view& path) {
  // The view is shortened when a letter is found and left alone otherwise: "c:\x" gives 'C' and
  // leaves "\x", while "1:\x" gives '?' and stays whole.
  if (path.size() >= 2 && path[1] == ':') {
    char d = DosUpper(path[0]);
    if (d >= 'A' && d <= 'Z') {
      path.remove_prefix(2);
      return d;
    }
    return '?';  // a colon after something that is no letter
  }
  return 0;
}

// Runs of separators count as one, and those at either end give nothing: "\a\\b/" yields a and b.
// A lone "\" yields an empty list, which stands for the drive's root.
std::vector<std::string> SplitComponents(std::string_view rest) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsSep(rest[i])) ++i;
    std::size_t j = i;
    while (j < rest.size() && !IsSep(rest[j])) ++j;
    if (j > i) parts.emplace_back(rest.substr(i, j - i));
    i = j;
  }
  return parts;
}

// Uses lstat so that a dangling link counts as present; its name is then found as spelled, and
// Inside judges where it points.
bool Exists(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// Follows links, unlike Exists, so a link to a folder can serve as a folder on the way.
bool IsDir(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True when 'p' (which may not exist) stays inside 'root' once symbolic
// links are followed.
bool Inside(const fs::path& root, const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(root, ec);
  if (ec) return false;
  fs::path q = fs::weakly_canonical(p, ec);
  if (ec) return false;
  // A dangling symbolic link: weakly_canonical leaves it as it is, so look
  // at where it points, and on along a chain of such links (as the system
  // follows them when the name is opened for writing).
  constexpr int kMaxLinks = 40;
  struct stat st {};
  for (int hops = 0; ::lstat(q.c_str(), &st) == 0 && S_ISLNK(st.st_mode); ++hops) {
    if (hops == kMaxLinks) return false;  // a loop
    fs::path target = fs::read_symlink(q, ec);
    if (ec) return false;
    // A relative link counts from the folder that holds it, not from the process's current folder.
    if (target.is_relative()) target = q.parent_path() / target;
    q = fs::weakly_canonical(target, ec);
    if (ec) return false;
  }
  // Compares whole components, not characters, so "/srv/dos2" is not taken to lie inside
  // "/srv/dos". The root itself counts as inside.
  auto ri = r.begin(), qi = q.begin();
  for (; ri != r.end(); ++ri, ++qi) {
    if (ri->empty()) continue;  // the trailing empty element of "/x/"
    if (qi == q.end() || *ri != *qi) return false;
  }
  return true;
}

// The host spelling of 'name' inside 'dir': an exact match first, else the
// first (by host name) that matches without regard to case.
std::optional<std::string> FindEntry(const fs::path& dir, const std::string& name) {
  // The system calls would read the name only up to the NUL and so test a different file.
  if (name.find('\0') != std::string::npos) return std::nullopt;
  if (Exists(dir / name)) return name;
  std::error_code ec;
  std::optional<std::string> best;
  // Directory order is not fixed, so the smallest match is kept to give the same answer each time:
  // with "Readme" and "README" on the host, "readme" finds "README". A read error ends the search
  // with the best match so far.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string host = it->path().filename().string();
    if (SameDosName(host, name) && (!best || host < *best)) best = host;
  }
  return best;
}

// The DOS code for a failed open beneath a drive: a link that would lead
// out of the drive, or a component that is no folder, as DOS would say it.
int OpenError(int e, bool last) {
  switch (e) {
    case ENOENT:
      return last ? err::kFileNotFound : err::kPathNotFound;
    case ENOTDIR:
      return err::kPathNotFound;
    // ELOOP is listed here because DosErrorFromErrno would call it a missing path, while a link
    // that is refused should read as access denied. ENXIO can come from the non-blocking open that
    // DosFs::Open makes, for instance of a FIFO without a reader.
    case EXDEV:
    case ELOOP:
    case ENXIO:
    case ENODEV:
    case EOPNOTSUPP:
      return err::kAccessDenied;
    default:
      return DosErrorFromErrno(e);
  }
}

}  // namespace

// Throws invalid_argument for a letter outside A to Z or when C is missing; an unmapped current
// drive falls back to C instead. Folders are made absolute here, so a later change of the
// process's directory does not move a drive.
DosFs::DosFs(std::map<char, fs::path> drives, char currentDrive) {
  for (auto& [letter, folder] : drives) {
    char d = DosUpper(letter);
    if (d < 'A' || d > 'Z') throw std::invalid_argument("drive letter");
    drives_[d] = fs::absolute(folder);
    // Gives each mapped drive an entry, empty for its root. Resolve and RmDir look drives up with
    // at() and depend on this.
    cwd_[d] = {};
  }
  if (!drives_.count('C')) throw std::invalid_argument("drive C must be mapped");
  current_ = HasDrive(DosUpper(currentDrive)) ? DosUpper(currentDrive) : 'C';
}

DosFs DosFs::FromEnvironment() {
  // C is the host's root unless DOS_DRIVE_C names another folder. An empty variable counts as
  // unset, and the loop starts at C, so A and B cannot be mapped this way.
  std::map<char, fs::path> drives{{'C', "/"}};
  for (char d = 'C'; d <= 'Z'; ++d) {
    std::string var = std::string("DOS_DRIVE_") + d;
    const char* v = std::getenv(var.c_str());
    if (v && *v) drives[d] = v;
  }
  DosFs dfs(std::move(drives), 'C');
  std::error_code ec;
  fs::path here = fs::current_path(ec);
  if (!ec) {
    fs::path root = fs::weakly_canonical(dfs.drives_['C'], ec);
    fs::path cur = fs::weakly_canonical(here, ec);
    if (!ec && Inside(root, cur)) {
      // With C on /srv/dos and the process in /srv/dos/Games/X, the parts are Games and X. In the
      // root itself the relative path is ".", which is dropped and leaves an empty list.
      fs::path rel = cur.lexically_relative(root);
      std::vector<std::string> parts;
      for (const auto& part : rel)
        if (!part.empty() && part != ".") parts.push_back(part.string());
      dfs.cwd_['C'] = parts;
    } else if (!ec) {
      dfs.startedOutside_ = cur;
    }
  }
  return dfs;
}

bool DosFs::HasDrive(char letter) const {
  return drives_.count(DosUpper(letter)) != 0;
}

fs::path DosFs::DriveRoot(char letter) const {
  auto it = drives_.find(DosUpper(letter));
  return it == drives_.end() ? fs::path{} : it->second;
}

std::string DosFs::CurrentDir() const {
  return CurrentDir(current_);
}

// Upper case is for display; cwd_ keeps the host spelling, which is needed to open the folder
// again. An unmapped letter still gives its root, such as "X:\".
std::string DosFs::CurrentDir(char drive) const {
  drive = DosUpper(drive);
  std::string s = std::string(1, drive) + ":\\";
  auto it = cwd_.find(drive);
  if (it == cwd_.end()) return s;
  for (std::size_t i = 0; i < it->second.size(); ++i) {
    if (i) s += '\\';
    s += DosUpper(it->second[i]);
  }
  return s;
}

// Walks the path name by name, keeping parts (the host spellings below the root) in step with host
// (the path they lead to). The last name may be missing, as creating a file or folder needs, and
// is then kept as typed. On failure error is set and the paths stay unfilled. Using the result
// goes through Open or OpenParent, which resolve parts afresh beneath the drive's handle.
ResolvedPath DosFs::Resolve(std::string_view dosPath) const {
  ResolvedPath r;
  std::string_view rest = dosPath;
  char d = SplitDrive(rest);
  if (d == '?') {
    r.error = err::kInvalidDrive;
    return r;
  }
  r.drive = d ? d : current_;
  auto root = drives_.find(r.drive);
  if (root == drives_.end()) {
    r.error = err::kInvalidDrive;
    return r;
  }
  std::vector<std::string> parts;
  // Without a leading separator the path starts in that drive's own current folder: with D: in
  // GAMES, "D:x" means D:\GAMES\x, whichever drive is current.
  if (rest.empty() || !IsSep(rest[0])) parts = cwd_.at(r.drive);
  std::vector<std::string> given = SplitComponents(rest);
  fs::path host = root->second;
  for (const auto& p : parts) host /= p;
  for (std::size_t i = 0; i < given.size(); ++i) {
    const std::string& name = given[i];
    bool last = i + 1 == given.size();
    if (name == ".") continue;
    if (name == "..") {
      // Steps back by name, so after a linked folder it returns to the folder holding the link,
      // not to the parent of the link's target. At the root it stays there.
      if (!parts.empty()) parts.pop_back();
      host = root->second;
      for (const auto& p : parts) host /= p;
      continue;
    }
    std::optional<std::string> found = FindEntry(host, name);
    if (!found && !last) {
      r.error = err::kPathNotFound;
      return r;
    }
    // FindEntry finds nothing for a name with a NUL, and a last name may be missing, so such a
    // name has to be refused here.
    if (name.find('\0') != std::string::npos) {
      r.error = err::kPathNotFound;
      return r;
    }
    std::string spelled = found ? *found : name;
    fs::path next = host / spelled;
    if (!last && !IsDir(next)) {
      r.error = err::kPathNotFound;
      return r;
    }
    if (!Inside(root->second, next)) {
      // A symbolic link that leads out of the drive's folder.
      r.error = last ? err::kAccessDenied : err::kPathNotFound;
      return r;
    }
    parts.push_back(spelled);
    host = next;
  }
  r.host = host;
  r.parts = parts;
  // Built from the host spellings without upper-casing. ChDir drops the three characters of "C:\"
  // and stores the rest as its new folder, so both the prefix and the spelling matter.
  r.dosPath = std::string(1, r.drive) + ":\\";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) r.dosPath += '\\';
    r.dosPath += parts[i];
  }
  return r;
}

// Opens by r.parts from a fresh handle of the drive's folder, not by r.host, so links are resolved
// again at the moment of use. Returns a DOS code, and 'out' changes only on success.
int DosFs::Open(const ResolvedPath& r, int flags, mode_t mode, dos::Fd& out) const {
  if (r.error) return r.error;
  const fs::path root = DriveRoot(r.drive);
  dos::Fd rootFd;
  if (int e = dos::OpenRoot(root, rootFd)) return OpenError(e, false);
  // Never waits on a FIFO or a device: they are refused below.
  const bool path = (flags & O_PATH) != 0;
  // O_PATH goes without the extra flags because openat2 rejects it in their company. O_NOCTTY
  // keeps a terminal from becoming the process's controlling one before it is refused.
  const int how = path ? flags : flags | O_NONBLOCK | O_NOCTTY;
  dos::Fd fd;
  if (int e = dos::OpenBeneath(rootFd.get(), root == "/", r.parts, how, mode, fd)) {
    // Whether it was the last name that could not be found.
    if (e == ENOENT && !r.parts.empty()) {
      // ENOENT fits either case, so the parent is tried: for A\B\X, if A\B opens then X was
      // missing and the answer is file not found, otherwise path not found.
      std::vector<std::string> parent(r.parts.begin(), r.parts.end() - 1);
      dos::Fd dir;
      if (dos::OpenBeneath(rootFd.get(), root == "/", parent, O_PATH | O_DIRECTORY, 0, dir) != 0)
        return err::kPathNotFound;
    }
    return OpenError(e, true);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return DosErrorFromErrno(errno);
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return err::kAccessDenied;
  // Non-blocking mode was wanted for the opening alone, so it is taken off again unless the caller
  // asked for it.
  if (!path && !(flags & O_NONBLOCK)) {
    const int fl = ::fcntl(fd.get(), F_GETFL);
    if (fl < 0 || ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0)
      return DosErrorFromErrno(errno);
  }
  out = std::move(fd);
  return 0;
}

// Splits a path into an open parent folder and a last name, for the calls that act on a name
// within a folder. The last name need not exist. The root has no parent and gives access denied.
int DosFs::OpenParent(const ResolvedPath& r, dos::Fd& dir, std::string& leaf) const {
  if (r.error) return r.error;
  if (r.parts.empty()) return err::kAccessDenied;
  ResolvedPath parent = r;
  parent.parts.pop_back();
  if (int e = Open(parent, O_RDONLY | O_DIRECTORY, 0, dir))
    return e == err::kFileNotFound ? err::kPathNotFound : e;
  leaf = r.parts.back();
  return 0;
}

// The O_PATH handle needs no read permission on the file. A link as the last name is followed, so
// the result describes its target.
int DosFs::StatBeneath(const ResolvedPath& r, struct stat& st) const {
  dos::Fd fd;
  if (int e = Open(r, O_PATH, 0, fd)) return e;
  return ::fstat(fd.get(), &st) == 0 ? 0 : DosErrorFromErrno(errno);
}

// "D:" alone changes the current drive, "\X" changes the folder of the current drive, and "D:\X"
// does both. Current drive and folders are set after the checks, so a failure leaves them as they
// were.
int DosFs::ChDir(std::string_view dosPath) {
  std::string_view rest = dosPath;
  char d = SplitDrive(rest);
  if (d == '?') return err::kInvalidDrive;
  if (d && !HasDrive(d)) return err::kInvalidDrive;
  if (d && rest.empty()) {
    current_ = d;
    return 0;
  }
  if (dosPath.empty()) return err::kPathNotFound;
  ResolvedPath r = Resolve(dosPath);
  if (r.error) return r.error == err::kAccessDenied ? err::kPathNotFound : r.error;
  dos::Fd dir;
  if (Open(r, O_PATH | O_DIRECTORY, 0, dir) != 0) return err::kPathNotFound;
  std::string_view comps = r.dosPath;
  comps.remove_prefix(3);
  cwd_[r.drive] = SplitComponents(comps);
  if (d) current_ = d;
  return 0;
}

int DosFs::MkDir(std::string_view dosPath) {
  ResolvedPath r = Resolve(dosPath);
  dos::Fd dir;
  std::string leaf;
  if (int e = OpenParent(r, dir, leaf)) return e;
  // A folder that DOS could not name would be one where DOS programs
  // cannot run.
  if (!IsDosName(leaf)) return err::kPathNotFound;
  // An existing name fails here with EEXIST and becomes access denied. The process's umask reduces
  // the 0777.
  if (::mkdirat(dir.get(), leaf.c_str(), 0777) != 0) return DosErrorFromErrno(errno);
  return 0;
}

int DosFs::RmDir(std::string_view dosPath) {
  ResolvedPath r = Resolve(dosPath);
  if (r.error) return r.error;
  if (r.parts.empty())
    return cwd_.at(r.drive).empty() ? err::kCannotRemoveCurrentDir : err::kAccessDenied;
  dos::Fd dir;
  std::string leaf;
  if (int e = OpenParent(r, dir, leaf)) return e;
  struct stat st {};
  if (::fstatat(dir.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return err::kPathNotFound;
  // A link is not removed as a folder: one to a folder within the drive gives access denied, one
  // to a file or to nothing gives path not found.
  if (S_ISLNK(st.st_mode)) {
    struct stat target {};
    return StatBeneath(r, target) == 0 && S_ISDIR(target.st_mode) ? err::kAccessDenied
                                                                  : err::kPathNotFound;
  }
  if (!S_ISDIR(st.st_mode)) return err::kPathNotFound;
  std::string_view comps = r.dosPath;
  comps.remove_prefix(3);
  std::vector<std::string> parts = SplitComponents(comps);
  // Compares with the current folder of the path's own drive, even when another drive is current.
  // A parent of that folder passes this test, but unlinkat refuses it as not empty.
  const auto& cur = cwd_.at(r.drive);
  bool isCurrent =
      parts.size() == cur.size() &&
      std::equal(parts.begin(), parts.end(), cur.begin(),
                 [](const std::string& a, const std::string& b) { return SameDosName(a, b); });
  if (isCurrent) return err::kCannotRemoveCurrentDir;
  if (::unlinkat(dir.get(), leaf.c_str(), AT_REMOVEDIR) != 0) return DosErrorFromErrno(errno);
  return 0;
}

int DosFs::Erase(std::string_view dosPath) {
  ResolvedPath r = Resolve(dosPath);
  if (r.error) return r.error;
  dos::Fd dir;
  std::string leaf;
  if (int e = OpenParent(r, dir, leaf)) return e == err::kAccessDenied ? e : err::kFileNotFound;
  struct stat st {};
  if (::fstatat(dir.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return err::kFileNotFound;
  // Replaces st with the target's data, so the folder and read-only tests below judge the target,
  // while unlinkat removes the link itself. A link whose target cannot be reached is refused.
  if (S_ISLNK(st.st_mode) && StatBeneath(r, st) != 0) return err::kAccessDenied;
  if (S_ISDIR(st.st_mode)) return err::kAccessDenied;
  // The owner's write bit stands for the DOS read-only attribute, also for
  // a superuser, who could write anyway.
  if ((st.st_mode & S_IWUSR) == 0 || ::faccessat(dir.get(), leaf.c_str(), W_OK, 0) != 0)
    return err::kAccessDenied;
  // Runs after the checks and just before the removal; a nonzero code is returned as the result
  // and the file stays.
  if (faultHook_)
    if (int e = faultHook_("erase", dosPath)) return e;
  if (::unlinkat(dir.get(), leaf.c_str(), 0) != 0) return DosErrorFromErrno(errno);
  return 0;
}

int DosFs::Rename(std::string_view from, std::string_view to) {
  ResolvedPath a = Resolve(from);
  if (a.error) return a.error;
  ResolvedPath b = Resolve(to);
  if (b.error) return b.error;
  if (a.drive != b.drive) return err::kNotSameDevice;
  dos::Fd dirA, dirB;
  std::string leafA, leafB;
  if (int e = OpenParent(a, dirA, leafA)) return e == err::kAccessDenied ? e : err::kFileNotFound;
  if (int e = OpenParent(b, dirB, leafB)) return e;
  struct stat st {};
  if (::fstatat(dirA.get(), leafA.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return err::kFileNotFound;
  // An existing target of whatever kind is refused. As Resolve ignores case, renaming "a.txt" to
  // "A.TXT" finds the file itself and is refused too.
  if (::fstatat(dirB.get(), leafB.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    return err::kAccessDenied;
  if (faultHook_)
    if (int e = faultHook_("rename", from)) return e;
  // Never replaces a file that appears between the test and the rename.
  if (::renameat2(dirA.get(), leafA.c_str(), dirB.get(), leafB.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  // A file system without the flag answers EINVAL and a kernel without the call ENOSYS; the plain
  // rename is then tried.
  if (errno == EINVAL || errno == ENOSYS) {
    if (::renameat(dirA.get(), leafA.c_str(), dirB.get(), leafB.c_str()) == 0) return 0;
  }
  return DosErrorFromErrno(errno);
}

// Drive 0 is the current one, 1 is A and 3 is C. Numbers outside 0 to 26, unmapped drives and a
// failed query give -1.
std::int64_t DosFs::DiskFree(int drive) const {
  char d = drive == 0 ? current_ : static_cast<char>('A' + drive - 1);
  if (drive < 0 || drive > 26 || !HasDrive(d)) return -1;
  struct statvfs sv {};
  if (::statvfs(DriveRoot(d).c_str(), &sv) != 0) return -1;
  // Counts the blocks open to ordinary users, leaving out those reserved for the superuser: 1000
  // blocks of 4096 bytes give 4096000. Both factors are widened first so that the product is taken
  // in 64 bits.
  return static_cast<std::int64_t>(sv.f_bavail) * static_cast<std::int64_t>(sv.f_frsize);
}

}  // namespace platform
