// DOS names and the search for them: capitals, wildcards, the names DOS
// can show, find first and find next.
#include "platform/dos/drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/errors.h"

namespace platform {
namespace {

// The 11-character form of a pattern or name part: 'len' places, '*'
// filling the rest with '?', short parts padded with blanks.
std::string Template(std::string_view part, std::size_t len) {
  std::string t;
  for (char c : part) {
    if (t.size() == len) break;
    if (c == '*') {
      t.append(len - t.size(), '?');
      break;
    }
    t += DosUpper(c);
  }
  t.append(len - t.size(), ' ');
  return t;
}

}  // namespace

bool IsDosName(std::string_view name) {
  if (name.empty() || name[0] == '.') return false;
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (ext.find('.') != std::string_view::npos) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;  // "NAME."
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x21 || std::string_view("\"*+,/:;<=>?[\\]|").find(c) != std::string_view::npos)
      return false;
  }
  return true;
}

std::string DosUpper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = DosUpper(c);
  return r;
}

bool SameDosName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (DosUpper(a[i]) != DosUpper(b[i])) return false;
  return true;
}

bool DosWildcardMatch(std::string_view pattern, std::string_view name) {
  std::string_view base, ext;
  if (name == "." || name == "..") {
    base = name;
  } else {
    std::size_t dot = name.find('.');
    base = name.substr(0, dot);
    if (dot != std::string_view::npos) ext = name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 ||
        ext.find('.') != std::string_view::npos)
      return false;
  }
  std::size_t pdot = pattern.find('.');
  std::string_view pbase = pattern.substr(0, pdot);
  std::string_view pext;
  if (pdot != std::string_view::npos) {
    pext = pattern.substr(pdot + 1);
    pext = pext.substr(0, pext.find('.'));
  }
  std::string p = Template(pbase, 8) + Template(pext, 3);
  std::string n = Template(base, 8) + Template(ext, 3);
  for (std::size_t i = 0; i < p.size(); ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

int DosFs::FindFirst(std::string_view pattern, std::uint8_t attrMask, FindState& state,
                     SearchRec& out) const {
  state = FindState{};
  // Split into the folder and the name pattern.
  std::size_t cut = pattern.find_last_of("\\/");
  std::string dir;
  std::string_view name;
  if (cut != std::string_view::npos) {
    dir = std::string(pattern.substr(0, cut + 1));
    name = pattern.substr(cut + 1);
  } else if (pattern.size() >= 2 && pattern[1] == ':') {
    dir = std::string(pattern.substr(0, 2));
    name = pattern.substr(2);
  } else {
    name = pattern;
  }
  ResolvedPath r = Resolve(dir);
  if (r.error) return r.error;
  dos::Fd dirFd;
  if (Open(r, O_RDONLY | O_DIRECTORY, 0, dirFd) != 0) return err::kPathNotFound;
  bool atRoot = r.parts.empty();

  if ((attrMask & attr::kDirectory) && !atRoot) {
    for (const char* dot : {".", ".."})
      if (DosWildcardMatch(name, dot)) state.matches.push_back({dot, attr::kDirectory, 0});
  }
  // Entries are listed in the order of their names as DOS shows them (and
  // of the host names among equals), so that a listing does not depend on
  // the order in which the host folder happens to keep them.
  std::vector<std::pair<std::string, std::string>> names;  // DOS name, host name
  {
    const int listFd = ::openat(dirFd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!d) {
      if (listFd >= 0) ::close(listFd);
      return err::kPathNotFound;
    }
    while (const dirent* e = ::readdir(d)) {
      std::string host = e->d_name;
      if (host == "." || host == "..") continue;
      names.emplace_back(DosUpper(host), host);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  for (const auto& [upper, host] : names) {
    if (!IsDosName(host)) continue;  // DOS would not see it
    if (!DosWildcardMatch(name, upper)) continue;
    struct stat st {};
    if (::fstatat(dirFd.get(), host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      // Only a link that stays in the drive is listed, as what it leads to.
      ResolvedPath entry = r;
      entry.parts.push_back(host);
      if (StatBeneath(entry, st) != 0) continue;
    }
    SearchRec rec{upper, 0, 0};
    if (S_ISDIR(st.st_mode)) {
      if (!(attrMask & attr::kDirectory)) continue;
      rec.attr = attr::kDirectory;
    } else if (S_ISREG(st.st_mode)) {
      rec.attr = attr::kArchive;
      rec.size = st.st_size;
    } else {
      continue;  // devices, pipes, sockets
    }
    if ((st.st_mode & S_IWUSR) == 0 || ::faccessat(dirFd.get(), host.c_str(), W_OK, 0) != 0)
      rec.attr |= attr::kReadOnly;
    state.matches.push_back(rec);
  }
  return FindNext(state, out);
}

int DosFs::FindNext(FindState& state, SearchRec& out) const {
  if (state.next >= state.matches.size()) return err::kNoMoreFiles;
  out = state.matches[state.next++];
  return 0;
}

}  // namespace platform
