// Opening host files beneath a drive's folder.
//
// A DOS path is checked as names, and then every use of it (open, create,
// rename, erase, directory change, program start) goes through a directory
// handle of the drive's folder, so that a symbolic link swapped in between
// the check and the use can never lead outside the drive: what was checked
// is what is used.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace platform::dos {

// A host file descriptor, closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      Reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// A drive's folder, opened as a directory handle. 0, or an errno value.
int OpenRoot(const std::filesystem::path& root, Fd& out);

// Opens 'parts' (host names below the root; no "." or "..") beneath the
// root handle. Symbolic links are followed only while they stay beneath
// the root; magic links (/proc) never. Where the kernel cannot resolve
// beneath a handle, each component is opened in turn without following
// links at all. 'rootIsHostRoot' says the drive is the host's "/", where
// nothing lies outside. 0, or an errno value (EXDEV or ELOOP for a link
// that would lead out).
int OpenBeneath(int rootFd, bool rootIsHostRoot, const std::vector<std::string>& parts, int flags,
                mode_t mode, Fd& out);

// As OpenBeneath, but no symbolic link is followed anywhere, not even one
// that stays beneath the handle: each name is the folder or file itself. A
// last name that is a link opens as the link with O_PATH | O_NOFOLLOW and
// fails with ELOOP otherwise; a link on the way fails with ELOOP. Beneath
// the host's "/" too.
int OpenBeneathNoLinks(int dirFd, const std::vector<std::string>& parts, int flags, mode_t mode,
                       Fd& out);

// Tests: resolve component by component, as on a kernel without openat2.
void UseComponentWalkForTests(bool on);

}  // namespace platform::dos
