// Leftover temporary files of killed programs.
#include "platform/dos/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace platform {

// The prefix must be followed by a process number and a dash: after it, "123-7" gives pid 123, and
// the name is stale once no process 123 exists.
bool IsStaleTemporary(std::string_view name, std::string_view prefix) {
  if (name.substr(0, prefix.size()) != prefix) return false;
  name.remove_prefix(prefix.size());
  std::size_t digits = 0;
  long pid = 0;
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') {
    pid = pid * 10 + (name[digits] - '0');
    // A tenth digit rejects the name, so the cast to pid_t below loses nothing.
    if (++digits > 9) return false;
  }
  if (digits == 0 || digits >= name.size() || name[digits] != '-') return false;
  if (pid <= 0 || pid == ::getpid()) return false;
  // Signal 0 only probes; EPERM means a live process of another user, whose file stays.
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void RemoveStaleFiles(int dirFd, std::string_view prefix) {
  // A separate descriptor, because closedir closes it while dirFd stays the caller's.
  const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (!d) {
    if (listFd >= 0) ::close(listFd);
    return;
  }
  // Names are gathered first, so that nothing is unlinked while readdir walks the folder.
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d))
    if (IsStaleTemporary(e->d_name, prefix)) stale.emplace_back(e->d_name);
  ::closedir(d);
  for (const auto& name : stale) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(dirFd, name.c_str(), 0);
  }
}

}  // namespace platform
