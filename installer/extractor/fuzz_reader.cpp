// libFuzzer target for the self-extractor's reader: any bytes, read as its
// archive, extracted into a scratch folder. Aborts when anything appears
// beside the scratch folder, i.e. outside the directory it was given.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "installer/extractor/sfx.h"

namespace {

std::string g_outer;  // holds only "root"
std::string g_root;
int g_rootFd = -1;

int RemoveOne(const char* path, const struct stat*, int, struct FTW* ftw) {
  if (ftw->level > 0) ::remove(path);
  return 0;
}

void Setup() {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp != nullptr ? tmp : "/tmp") + "/kovsfx-fuzz-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) std::abort();
  g_outer = templ;
  g_root = g_outer + "/root";
  if (::mkdir(g_root.c_str(), 0700) != 0) std::abort();
  g_rootFd = ::open(g_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (g_rootFd < 0) std::abort();
}

// True when the outer folder holds nothing but the scratch folder.
bool OuterClean() {
  DIR* d = ::opendir(g_outer.c_str());
  if (d == nullptr) return false;
  int others = 0;
  while (dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != ".." && n != "root") ++others;
  }
  ::closedir(d);
  return others == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (g_rootFd < 0) Setup();
  kovsfx::Extract(data, size, g_rootFd, [](const std::string&) {});
  if (!OuterClean()) std::abort();
  ::nftw(g_root.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
  return 0;
}
