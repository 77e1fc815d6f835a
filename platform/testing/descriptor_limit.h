// A process short of file descriptors: while one of these lives, the
// process may open only a few more than it holds now.
#pragma once

#include <sys/resource.h>

#include <filesystem>

namespace platform::testing {

// The descriptors the process has open.
inline int OpenFds() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

class DescriptorLimit {
 public:
  // Room for `spare` descriptors beyond those open now.
  explicit DescriptorLimit(int spare) {
    ::getrlimit(RLIMIT_NOFILE, &old_);
    rlimit lim = old_;
    lim.rlim_cur = static_cast<rlim_t>(OpenFds() + spare);
    set_ = ::setrlimit(RLIMIT_NOFILE, &lim) == 0;
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &old_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

  // Whether the limit is in force.
  bool Set() const { return set_; }

 private:
  rlimit old_{};
  bool set_ = false;
};

}  // namespace platform::testing
