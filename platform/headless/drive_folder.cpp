/*
 * Makes the host folder behind drive C and turns DOS paths into host paths below it. HostPathIn
 * walks a path part by part, and FindEntry picks the real spelling of each part in the folder
 * reached so far.
 */
#include "platform/headless/drive_folder.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/dos/drives.h"

namespace platform::headless {

namespace {

namespace fs = std::filesystem;

// The entry of a folder whose name matches without regard to case, or the
// name as given when there is none.
fs::path FindEntry(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  // An exact match wins over entries that differ only in case.
  if (fs::exists(folder / name, ec)) return folder / name;
  const std::string wanted = DosUpper(name);
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (DosUpper(it->path().filename().string()) == wanted) return it->path();
  }
  return folder / name;
}

}  // namespace

fs::path MakeTempFolder(const char* pattern) {
  // mkdtemp writes the final name over the pattern, so it needs a string of its own.
  std::string templ = (fs::temp_directory_path() / pattern).string();
  if (::mkdtemp(templ.data()) == nullptr)
    throw std::runtime_error(std::string("cannot create a temporary folder ") + pattern);
  return fs::path(templ);
}

fs::path DriveFolder(const fs::path& given) {
  return given.empty() ? MakeTempFolder("kov-drive-c-XXXXXX") : given;
}

fs::path HostPathIn(const fs::path& root, std::string_view dosPath) {
  if (dosPath.size() >= 2 && dosPath[1] == ':') dosPath.remove_prefix(2);
  fs::path host = root;
  std::string part;
  auto take = [&] {
    // Empty parts come from a leading or doubled separator and change nothing.
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      if (host != root) host = host.parent_path();
    } else {
      host = FindEntry(host, part);
    }
    part.clear();
  };
  for (char c : dosPath) {
    if (c == '\\' || c == '/')
      take();
    else
      part.push_back(c);
  }
  // The last part has no separator after it to trigger this.
  take();
  return host;
}

}  // namespace platform::headless
