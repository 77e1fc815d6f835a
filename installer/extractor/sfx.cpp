// The self-extractor's reader, writer and packer.
#include "installer/extractor/sfx.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "platform/dos/leftovers.h"

namespace kovsfx {

namespace {

// Reads, lists and writes tar archives through libarchive, and finds an archive appended to a
// program's bytes. Extract hands the archive to a Writer, which puts each header before Admission
// and then makes a folder or a file; List puts the headers before an Admission of its own and
// gathers the data in memory, so both judge names by the same rules. Admission remembers earlier
// names, so one instance must see a whole archive in order. Pack and Trailer produce the bytes
// that FindAppended and the two readers take apart.
constexpr char kMark[8] = {'K', 'O', 'V', 'S', 'F', 'X', '1', '\0'};
// The packer's fixed time for every entry: 1 January 1997.
constexpr long kPackTime = 852076800;

// Changes ASCII letters only, whatever the locale; other bytes pass through as they are.
char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A name as it may be shown on a terminal: control bytes become '?', so
// that no name from an archive can send the terminal a sequence.
std::string Shown(const char* raw) {
  std::string s = raw != nullptr ? raw : "";
  for (char& c : s) {
    // Where char is signed, a byte above 0x7F would be negative and count as a control byte; the
    // cast keeps UTF-8 names readable.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return s.empty() ? "(no name)" : s;
}

// The components of an entry's name, or why it is refused.
struct Checked {
  std::vector<std::string> parts;
  // nullptr means admitted. The text is not owned: it is a literal or Admission's clash_, which
  // the next clash overwrites.
  const char* refusal = nullptr;
};

Checked CheckName(const char* raw) {
  Checked c;
  std::string_view s = raw != nullptr ? raw : "";
  // Both slashes count as a root, and a colon in second place refuses drive forms such as "C:X" as
  // well as "C:\X".
  if (!s.empty() && (s[0] == '/' || s[0] == '\\' || (s.size() >= 2 && s[1] == ':'))) {
    c.refusal = "an absolute path";
    return c;
  }
  std::size_t i = 0;
  // The bound includes s.size(), so an empty name or one ending in a slash gives a last empty
  // part, which is skipped below.
  while (i <= s.size()) {
    std::size_t j = s.find_first_of("/\\", i);
    if (j == std::string_view::npos) j = s.size();
    const std::string_view part = s.substr(i, j - i);
    if (part == "..") {
      c.parts.clear();
      c.refusal = "a path that climbs out (\"..\")";
      return c;
    }
    // Empty and "." steps vanish: "a//./b\c" gives a, b, c.
    if (!part.empty() && part != ".") c.parts.emplace_back(part);
    i = j + 1;
  }
  if (c.parts.empty()) c.refusal = "an entry without a name";
  return c;
}

// Why an entry's kind is refused, or nullptr for a file or a folder.
const char* KindRefusal(archive_entry* e) {
  // The link fields are asked first because a hard link can carry the type of a regular file, as
  // the one Pack writes does.
  if (archive_entry_hardlink(e) != nullptr || archive_entry_symlink(e) != nullptr) return "a link";
  switch (archive_entry_filetype(e)) {
    case AE_IFREG:
      return archive_entry_sparse_count(e) > 0 ? "a sparse file" : nullptr;
    case AE_IFDIR:
      return nullptr;
    case AE_IFLNK:
      return "a link";
    case AE_IFCHR:
    case AE_IFBLK:
    case AE_IFIFO:
    case AE_IFSOCK:
      return "a device";
    default:
      return "an entry of unknown kind";
  }
}

std::string Joined(const std::vector<std::string>& parts, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) (s += i ? "/" : "") += parts[i];
  return s;
}

// Which entries are written: the checks that every entry must pass, and
// the names taken so far, so that no two of them differ only in the case
// of their letters (DOS, which sees names in capitals, could reach only
// one of them).
class Admission {
 public:
  // The entry's components, or why it is refused.
  Checked Admit(archive_entry* e) {
    Checked c = CheckName(archive_entry_pathname(e));
    if (c.refusal != nullptr) return c;
    if (const char* why = KindRefusal(e)) {
      c.refusal = why;
      return c;
    }
    std::vector<std::pair<std::string, std::string>> names;
    // Each leading folder is checked too: after "Games/a", the entry "GAMES/b" is refused at n =
    // 1, since "GAMES" is already taken as "Games". The identical spelling passes, so entries can
    // share folders or repeat a name.
    for (std::size_t n = 1; n <= c.parts.size(); ++n) {
      std::string name = Joined(c.parts, n);
      std::string upper = name;
      for (char& ch : upper) ch = Upper(ch);
      const auto it = taken_.find(upper);
      if (it != taken_.end() && it->second != name) {
        clash_ = "the same DOS name as " + Shown(it->second.c_str());
        c.refusal = clash_.c_str();
        return c;
      }
      names.emplace_back(std::move(upper), std::move(name));
    }
    // Names are recorded only once the whole entry has passed, so a refused entry reserves none.
    // Keys already present keep their first spelling.
    for (auto& [upper, name] : names) taken_.emplace(std::move(upper), std::move(name));
    return c;
  }

 private:
  std::map<std::string, std::string> taken_;  // in capitals -> as first written
  std::string clash_;
};

// Opens the folders parts[0 .. n-1] beneath dirfd one step at a time,
// making those that are missing; never through a symbolic link. The open
// folder, or -1 with errno set.
int OpenFolders(int dirfd, const std::vector<std::string>& parts, std::size_t n) {
  // Works on a duplicate, so the loop can close each folder as it steps down while the caller's
  // dirfd stays open. With n = 0 the duplicate itself is returned.
  int fd = ::fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
  for (std::size_t i = 0; fd >= 0 && i < n; ++i) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const char* name = parts[i].c_str();
    int next = ::openat(fd, name, kFlags);
    if (next < 0 && errno == ENOENT) {
      // EEXIST means that something else made the name in between; opening it again with the same
      // flags still refuses a link or a plain file.
      if (::mkdirat(fd, name, 0777) == 0 || errno == EEXIST) next = ::openat(fd, name, kFlags);
    }
    // close may overwrite errno, which the caller needs for its message.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    fd = next;
  }
  return fd;
}

// The mask can only be read by setting it, so it is 0 for a moment for the whole process; no other
// thread should create files meanwhile.
mode_t Umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

bool WriteAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // A write of nothing sets no errno, so one is supplied for the caller to report.
      if (w == 0) errno = ENOSPC;
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// A name for the temporary file that no DOS name can meet.
std::string TempName() {
  static std::atomic<unsigned> counter{0};
  // The process number keeps concurrent extractions apart and the counter keeps calls apart:
  // process 1234 gets endings "1234-0", then "1234-1".
  return std::string(platform::kExtractTempPrefix) + std::to_string(::getpid()) + "-" +
         std::to_string(counter++);
}

// State of one extraction. A refused entry or a disk error is counted and the run goes on; only
// damage to the archive ends it. Extract fills the members by position, so their order matters.
struct Writer {
  archive* a;
  int dirfd;
  const Say& say;
  mode_t umask;
  Outcome out;
  Admission admission;
  std::set<std::pair<dev_t, ino_t>> cleared;  // folders rid of stale temporaries

  // The temporaries that an extraction killed before it could rename them
  // left in a folder, removed the first time the folder is written to.
  void ClearStale(int folder) {
    struct stat st {};
    // Device and inode identify a folder however often it is reopened; emplace reports true only
    // the first time. File calls this before making its own temporary, which bears the same
    // prefix.
    if (::fstat(folder, &st) == 0 && cleared.emplace(st.st_dev, st.st_ino).second)
      platform::RemoveStaleFiles(folder, platform::kExtractTempPrefix);
  }

  void Fail(const std::string& shown, int error) {
    ++out.failed;
    say("Cannot write " + shown + ": " + std::strerror(error));
  }

  void Folder(const Checked& c, const std::string& shown) {
    // A folder that already exists opens just as well and is counted as written.
    const int fd = OpenFolders(dirfd, c.parts, c.parts.size());
    if (fd < 0) return Fail(shown, errno);
    ::close(fd);
    ++out.written;
  }

  // The entry's data into a temporary beside its place, then renamed into
  // place. False when the archive itself broke off.
  bool File(archive_entry* e, const Checked& c, const std::string& shown) {
    // Stops one short of the file's own name: "a/b/c.txt" opens a/b. Admit refuses empty names, so
    // there is at least one part.
    const int parent = OpenFolders(dirfd, c.parts, c.parts.size() - 1);
    if (parent < 0) {
      Fail(shown, errno);
      // True although nothing was written: the archive is still readable, and the next header read
      // skips this entry's data.
      return true;
    }
    ClearStale(parent);
    std::string temp;
    int fd = -1;
    // Only a name already in use is worth another try; any other error ends the loop with errno
    // kept for Fail.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      temp = TempName();
      fd = ::openat(parent, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
      Fail(shown, errno);
      ::close(parent);
      return true;
    }
    int error = 0;
    bool broken = false;
    la_int64_t written = 0;
    const void* block = nullptr;
    std::size_t len = 0;
    la_int64_t offset = 0;
    int r;
    while ((r = archive_read_data_block(a, &block, &len, &offset)) == ARCHIVE_OK) {
      // Blocks must follow one another without gaps, since the data is written in sequence and
      // offsets are not used to seek.
      if (offset != written) {
        broken = true;
        break;
      }
      // After a disk error the blocks are still read but no longer written, so damage further on
      // is noticed. For the same reason written counts archive bytes, not bytes on disk.
      if (error == 0 && !WriteAll(fd, static_cast<const char*>(block), len)) error = errno;
      written += static_cast<la_int64_t>(len);
    }
    if (r != ARCHIVE_OK && r != ARCHIVE_EOF) broken = true;
    // Catches an entry whose data ends before, or runs past, the size its header gives.
    if (archive_entry_size_is_set(e) && archive_entry_size(e) != written) broken = true;
    const bool program = (archive_entry_perm(e) & 0111) != 0 || IsProgramName(c.parts.back());
    // fchmod does not apply the umask, so it is done here: with 022 a program gets 0755 and
    // another file 0644. Other mode bits in the archive are ignored.
    if (error == 0 && !broken && ::fchmod(fd, (program ? 0777 : 0666) & ~umask) != 0) error = errno;
    // Some file systems report a failed write only at close, so this must be known before the
    // rename.
    if (::close(fd) != 0 && error == 0) error = errno;
    // A rename within one folder replaces an old file in a single step, and a symbolic link of
    // that name is itself replaced, not followed.
    if (error == 0 && !broken &&
        ::renameat(parent, temp.c_str(), parent, c.parts.back().c_str()) != 0)
      error = errno;
    if (error != 0 || broken) ::unlinkat(parent, temp.c_str(), 0);
    ::close(parent);
    // Damage outranks a disk error: Run reports it and stops, and the entry is not counted as
    // failed.
    if (broken) return false;
    if (error != 0) {
      Fail(shown, error);
    } else {
      ++out.written;
      say("Extracting " + shown);
    }
    return true;
  }

  void Damaged() {
    out.damaged = true;
    // There may be no libarchive message when File itself found the mismatch. One that exists may
    // quote bytes of the archive, hence Shown.
    const char* why = archive_error_string(a);
    say(std::string("The archive is damaged") + (why != nullptr ? ": " + Shown(why) : ""));
  }

  void Run() {
    archive_entry* e = nullptr;
    for (;;) {
      const int r = archive_read_next_header(a, &e);
      if (r == ARCHIVE_EOF) return;
      // A warning still leaves a usable header, so the entry goes on to Admit.
      if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return Damaged();
      const std::string shown = Shown(archive_entry_pathname(e));
      const Checked c = admission.Admit(e);
      if (c.refusal != nullptr) {
        ++out.refused;
        say("Refused " + shown + ": " + c.refusal);
        continue;
      }
      if (archive_entry_filetype(e) == AE_IFDIR) {
        Folder(c, shown);
      } else if (!File(e, c, shown)) {
        return Damaged();
      }
    }
  }
};

// Write callback for Pack, whose output string is client. Returning n says that all bytes were
// taken.
la_ssize_t AppendToString(archive*, void* client, const void* data, std::size_t n) {
  static_cast<std::string*>(client)->append(static_cast<const char*>(data), n);
  return static_cast<la_ssize_t>(n);
}

}  // namespace

bool IsProgramName(std::string_view name) {
  // Guards the subtraction below. Four characters are enough, so a bare ".com" counts as a
  // program.
  if (name.size() < 4) return false;
  std::string ext(name.substr(name.size() - 4));
  for (char& ch : ext) ch = Upper(ch);
  return ext == ".EXE" || ext == ".COM" || ext == ".BAT";
}

std::optional<std::vector<Listed>> List(const void* data, std::size_t size) {
  archive* a = archive_read_new();
  archive_read_support_format_tar(a);
  std::vector<Listed> listed;
  Admission admission;
  // If opening fails, the loop is skipped and the result is nullopt, not an empty list.
  bool whole = archive_read_open_memory(a, data, size) == ARCHIVE_OK;
  archive_entry* e = nullptr;
  while (whole) {
    const int r = archive_read_next_header(a, &e);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      whole = false;
      break;
    }
    const Checked c = admission.Admit(e);
    if (c.refusal != nullptr) continue;
    // The name is rebuilt from its checked parts, so ".\a\b" is listed as "a/b".
    Listed item{Joined(c.parts, c.parts.size()), {}, archive_entry_filetype(e) == AE_IFDIR};
    const void* block = nullptr;
    std::size_t len = 0;
    la_int64_t offset = 0;
    int d;
    while ((d = archive_read_data_block(a, &block, &len, &offset)) == ARCHIVE_OK) {
      // The same rule as in Writer::File: a gap or an overlap makes the archive unreadable.
      if (static_cast<std::size_t>(offset) != item.data.size()) {
        whole = false;
        break;
      }
      item.data.append(static_cast<const char*>(block), len);
    }
    if (d != ARCHIVE_OK && d != ARCHIVE_EOF) whole = false;
    if (archive_entry_size_is_set(e) &&
        archive_entry_size(e) != static_cast<la_int64_t>(item.data.size()))
      whole = false;
    // A later entry of the same name takes the earlier one's place.
    std::erase_if(listed, [&item](const Listed& l) { return l.name == item.name; });
    listed.push_back(std::move(item));
  }
  archive_read_free(a);
  if (!whole) return std::nullopt;
  return listed;
}

Outcome Extract(const void* data, std::size_t size, int dirfd, const Say& say) {
  archive* a = archive_read_new();
  archive_read_support_format_tar(a);
  // The three empty braces start the outcome, the admission and the set of cleaned folders afresh
  // for each call.
  Writer w{a, dirfd, say, Umask(), {}, {}, {}};
  if (archive_read_open_memory(a, data, size) != ARCHIVE_OK)
    w.Damaged();
  else
    w.Run();
  archive_read_free(a);
  return w.out;
}

std::string Pack(const std::vector<Entry>& entries) {
  std::string out;
  archive* a = archive_write_new();
  archive_write_set_format_ustar(a);
  // A last block size of 1 keeps libarchive from padding the final block to its full length.
  archive_write_set_bytes_in_last_block(a, 1);
  archive_write_open(a, &out, nullptr, AppendToString, nullptr);
  for (const Entry& en : entries) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, en.name.c_str());
    archive_entry_set_perm(e, en.mode);
    archive_entry_set_uid(e, 0);
    archive_entry_set_gid(e, 0);
    archive_entry_set_mtime(e, kPackTime, 0);
    // Only a plain file has data after its header, and the file case below replaces this zero.
    archive_entry_set_size(e, 0);
    switch (en.kind) {
      case Entry::Kind::kFile:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_size(e, static_cast<la_int64_t>(en.data.size()));
        break;
      case Entry::Kind::kDirectory:
        archive_entry_set_filetype(e, AE_IFDIR);
        break;
      case Entry::Kind::kSymlink:
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_set_symlink(e, en.target.c_str());
        break;
      case Entry::Kind::kHardlink:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_hardlink(e, en.target.c_str());
        break;
      case Entry::Kind::kCharDevice:
        archive_entry_set_filetype(e, AE_IFCHR);
        archive_entry_set_rdevmajor(e, 1);
        archive_entry_set_rdevminor(e, 3);
        break;
      case Entry::Kind::kFifo:
        archive_entry_set_filetype(e, AE_IFIFO);
        break;
    }
    archive_write_header(a, e);
    if (en.kind == Entry::Kind::kFile && !en.data.empty())
      archive_write_data(a, en.data.data(), en.data.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

std::string Trailer(std::size_t archiveSize) {
  std::string t;
  auto n = static_cast<std::uint64_t>(archiveSize);
  // Lowest byte first: a length of 0x1234 becomes 34 12 and six zero bytes.
  for (int i = 0; i < 8; ++i) t.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  t.append(kMark, sizeof kMark);
  return t;
}

std::optional<Span> FindAppended(std::string_view program) {
  // Without this, the subtraction below would wrap round for short input.
  if (program.size() < kTrailerSize) return std::nullopt;
  const std::string_view tail = program.substr(program.size() - kTrailerSize);
  if (tail.substr(8) != std::string_view(kMark, sizeof kMark)) return std::nullopt;
  std::uint64_t n = 0;
  // Undoes Trailer's order from the highest byte down; the unsigned cast stops a byte above 0x7F
  // from spreading its sign over the sum.
  for (int i = 7; i >= 0; --i)
    n = (n << 8) | static_cast<unsigned char>(tail[static_cast<std::size_t>(i)]);
  const std::size_t room = program.size() - kTrailerSize;
  // Compared at 64 bits before any narrowing or subtraction. For a 1000-byte program with n = 300,
  // room is 984 and the archive starts at 684.
  if (n > room) return std::nullopt;
  return Span{room - static_cast<std::size_t>(n), static_cast<std::size_t>(n)};
}

}  // namespace kovsfx
