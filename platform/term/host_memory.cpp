#include "platform/term/host_memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace platform::term {

long AvailableKbIn(std::string_view meminfo, long capKb) {
  constexpr std::string_view kKey = "MemAvailable:";
  std::size_t at = meminfo.find(kKey);
  while (at != std::string_view::npos && at > 0 && meminfo[at - 1] != '\n')
    at = meminfo.find(kKey, at + 1);
  if (at == std::string_view::npos) return capKb;
  std::size_t i = at + kKey.size();
  while (i < meminfo.size() && meminfo[i] == ' ') ++i;
  long kb = 0;
  bool any = false;
  while (i < meminfo.size() && meminfo[i] >= '0' && meminfo[i] <= '9' && kb <= capKb) {
    kb = kb * 10 + (meminfo[i++] - '0');
    any = true;
  }
  return any ? std::clamp(kb, 0L, capKb) : capKb;
}

long HostAvailableKb(long capKb) {
  // Read with plain calls: a C++ file stream would set up the run-time
  // library's whole locale machinery at every start of a program, some
  // 100 KB of memory that it then keeps.
  const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return capKb;
  std::string text(8192, '\0');
  std::size_t got = 0;
  for (;;) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
    if (got == text.size()) break;
  }
  ::close(fd);
  text.resize(got);
  return AvailableKbIn(text, capKb);
}

}  // namespace platform::term
