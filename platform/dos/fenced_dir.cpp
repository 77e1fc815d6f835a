// A directory held open, and what lies beneath it.
#include "platform/dos/fenced_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/errors.h"
#include "platform/dos/leftovers.h"

namespace platform {

namespace {

// The DOS code for a name beneath that could not be reached.
int ReachError(int e) {
  // ENOENT here means a folder on the way is missing, so it becomes 3, where DosErrorFromErrno
  // would say 2. EXDEV would otherwise fall through to 5.
  switch (e) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case EXDEV:
      return err::kPathNotFound;
    default:
      return DosErrorFromErrno(e);
  }
}

}  // namespace

// The members change only after the last check has passed, so a failed Open leaves a folder opened
// earlier still in place.
int FencedDir::Open(const DosFs& fs, std::string_view dosDir) {
  const ResolvedPath r = fs.Resolve(dosDir);
  if (r.error) return r.error;
  dos::Fd fd;
  if (int e = fs.Open(r, O_RDONLY | O_DIRECTORY, 0, fd)) return e;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode)) return err::kPathNotFound;
  fd_ = std::move(fd);
  drive_ = r.drive;
  parts_ = r.parts;
  dosPath_ = r.dosPath;
  return 0;
}

// With C:\GAMES held, "C:\GAMES\SAVE\A.DAT" resolves its parent to {GAMES, SAVE}; the held prefix
// {GAMES} is dropped and the leaf added, giving {SAVE, A.DAT}. Whenever the result is false, names
// is empty.
bool FencedDir::Below(const DosFs& fs, std::string_view dosPath,
                      std::vector<std::string>& names) const {
  names.clear();
  // The names later go to host calls as C strings, which an embedded zero byte would cut short.
  if (!fd_.ok() || dosPath.empty() || dosPath.find('\0') != std::string_view::npos) return false;
  // The folders are resolved as the drive resolves them; the last name is
  // only spelled, so that a link there is found as the link it is,
  // wherever it points.
  const std::size_t cut = dosPath.find_last_of("\\/:");
  const std::string_view leaf = cut == std::string_view::npos ? dosPath : dosPath.substr(cut + 1);
  const bool folderOnly = leaf.empty() || leaf == "." || leaf == "..";
  // The separator stays with the parent, because "C:" and "\" mean something else without it. A
  // bare "X.DAT" has the current directory as its parent.
  const std::string parent = folderOnly ? std::string(dosPath)
                             : cut == std::string_view::npos
                                 ? std::string(".")
                                 : std::string(dosPath.substr(0, cut + 1));
  const ResolvedPath r = fs.Resolve(parent);
  // The size test also keeps the loop below from indexing past the end of r.parts.
  if (r.error || r.drive != drive_ || r.parts.size() < parts_.size()) return false;
  // Both are host spellings from the drive's own resolving: a sibling
  // that differs only in case is another folder.
  for (std::size_t i = 0; i < parts_.size(); ++i)
    if (r.parts[i] != parts_[i]) return false;
  names.assign(r.parts.begin() + static_cast<std::ptrdiff_t>(parts_.size()), r.parts.end());
  if (!folderOnly) names.push_back(Spelled(names, leaf));
  // The path named the held folder itself, which does not count as below it.
  if (names.empty()) return false;
  return true;
}

// An exact match wins; otherwise the lowest in byte order does, so the answer does not hang on the
// order of the listing. Asked for "save" with "Save" and "SAVE" present, it gives "SAVE". A name
// not found, or a folder that cannot be read, gives the name back as it came.
std::string FencedDir::Spelled(const std::vector<std::string>& folders,
                               std::string_view name) const {
  dos::Fd dir;
  if (OpenFolder(folders, dir) != 0) return std::string(name);
  // A second descriptor is opened for the listing, since closedir closes the one it was given
  // while dir closes its own.
  const int listFd = ::openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (d == nullptr) {
    if (listFd >= 0) ::close(listFd);
    return std::string(name);
  }
  std::string best;
  bool exact = false;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view host(e->d_name);
    if (host == name) {
      exact = true;
      break;
    }
    if (SameDosName(host, name) && (best.empty() || host < best)) best = host;
  }
  ::closedir(d);
  return exact || best.empty() ? std::string(name) : best;
}

// Splits names into an open handle on the containing folder and the last name, which is not looked
// at and need not exist. O_PATH needs no read permission on that folder and is enough for the
// calls made relative to it.
int FencedDir::Parent(const std::vector<std::string>& names, dos::Fd& dir,
                      std::string& leaf) const {
  if (!fd_.ok() || names.empty()) return err::kPathNotFound;
  const std::vector<std::string> folders(names.begin(), names.end() - 1);
  if (int e = dos::OpenBeneathNoLinks(fd_.get(), folders, O_PATH | O_DIRECTORY, 0, dir))
    return ReachError(e);
  leaf = names.back();
  return 0;
}

int FencedDir::Look(const std::vector<std::string>& names, Kind& kind) const {
  dos::Fd dir;
  std::string leaf;
  if (int e = Parent(names, dir, leaf)) return e;
  struct stat st {};
  // A missing last name gives 2, while a missing folder before it has already given 3 through
  // Parent.
  if (::fstatat(dir.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? err::kFileNotFound : DosErrorFromErrno(errno);
  kind = S_ISLNK(st.st_mode)   ? Kind::kLink
         : S_ISREG(st.st_mode) ? Kind::kFile
         : S_ISDIR(st.st_mode) ? Kind::kDirectory
                               : Kind::kOther;
  return 0;
}

bool FencedDir::Opens(const std::vector<std::string>& names) const {
  dos::Fd dir;
  std::string leaf;
  if (Parent(names, dir, leaf) != 0) return false;
  // Never waits on anything that is no file, never follows a link.
  constexpr int kHow = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // Read-write is tried first, then read-only when permission or a busy program file stood in the
  // way, so a read-only file still counts as one that opens.
  dos::Fd f(::openat(dir.get(), leaf.c_str(), O_RDWR | kHow));
  if (!f.ok() && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY))
    f.Reset(::openat(dir.get(), leaf.c_str(), O_RDONLY | kHow));
  struct stat st {};
  // The type is checked on the open descriptor, because a FIFO can be opened too.
  return f.ok() && ::fstat(f.get(), &st) == 0 && S_ISREG(st.st_mode);
}

// A link is removed as itself, with its target untouched, and skips the write check, which would
// judge the target.
int FencedDir::Erase(const std::vector<std::string>& names) const {
  dos::Fd dir;
  std::string leaf;
  if (int e = Parent(names, dir, leaf)) return e;
  struct stat st {};
  if (::fstatat(dir.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return err::kFileNotFound;
  // On the host, unlinking needs write permission on the folder only, so without the check that
  // follows a read-only file would be erased. faccessat adds the case of a file its owner may
  // write but this user may not.
  if (S_ISDIR(st.st_mode)) return err::kAccessDenied;
  // As the drive's erase: the owner's write bit is the read-only attribute.
  if (!S_ISLNK(st.st_mode) &&
      ((st.st_mode & S_IWUSR) == 0 || ::faccessat(dir.get(), leaf.c_str(), W_OK, 0) != 0))
    return err::kAccessDenied;
  if (::unlinkat(dir.get(), leaf.c_str(), 0) != 0) return DosErrorFromErrno(errno);
  return 0;
}

int FencedDir::RemoveDir(const std::vector<std::string>& names) const {
  dos::Fd dir;
  std::string leaf;
  if (int e = Parent(names, dir, leaf)) return e;
  struct stat st {};
  if (::fstatat(dir.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return err::kPathNotFound;
  // A link goes as a link, even when it points to a full folder or to nothing.
  if (S_ISLNK(st.st_mode))
    return ::unlinkat(dir.get(), leaf.c_str(), 0) == 0 ? 0 : DosErrorFromErrno(errno);
  if (!S_ISDIR(st.st_mode)) return err::kPathNotFound;
  // AT_REMOVEDIR takes empty folders only; a full one fails and comes back as 5.
  if (::unlinkat(dir.get(), leaf.c_str(), AT_REMOVEDIR) != 0) return DosErrorFromErrno(errno);
  return 0;
}

// Best effort: a folder that cannot be opened is passed over without a report.
void FencedDir::RemoveStaleTemporaries(const std::vector<std::string>& folder) const {
  dos::Fd dir;
  if (OpenFolder(folder, dir) != 0) return;
  RemoveStaleFiles(dir.get(), kRewriteTempPrefix);
  RemoveStaleFiles(dir.get(), kExtractTempPrefix);
}

void FencedDir::RemoveMatching(const std::vector<std::string>& folder,
                               std::string_view pattern) const {
  dos::Fd dir;
  if (OpenFolder(folder, dir) != 0) return;
  const int listFd = ::openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (d == nullptr) {
    if (listFd >= 0) ::close(listFd);
    return;
  }
  // Names are gathered first and removed after the listing is closed, since removing entries
  // during a readdir scan can upset what it returns.
  std::vector<std::string> found;
  while (const dirent* e = ::readdir(d))
    if (DosWildcardMatch(pattern, DosUpper(e->d_name))) found.emplace_back(e->d_name);
  ::closedir(d);
  for (const std::string& name : found) {
    struct stat st {};
    // The type is asked again just before removal, so folders and links that match the pattern
    // stay. Unlike Erase, this does not look at the write bit, and a failed removal is not
    // reported.
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(dir.get(), name.c_str(), 0);
  }
}

// Opens for reading, unlike Parent, because Spelled and RemoveMatching go on to list the folder.
int FencedDir::OpenFolder(const std::vector<std::string>& names, dos::Fd& out) const {
  if (!fd_.ok()) return err::kPathNotFound;
  if (int e = dos::OpenBeneathNoLinks(fd_.get(), names, O_RDONLY | O_DIRECTORY, 0, out))
    return ReachError(e);
  return 0;
}

}  // namespace platform
