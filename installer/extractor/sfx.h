// The self-extracting programs "_setup.dll" and "_ss.dll": one small
// program with a tar archive appended to it. Started, it writes the
// archive's files into its current directory. What it writes stays beneath
// that directory: an entry with an absolute path, a ".." step, a link or a
// device is refused and named, and every file is written whole (into a
// temporary beside it, then renamed into place) or not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovsfx {

// What one extraction did.
struct Outcome {
  int written = 0;       // files and folders put in place
  int refused = 0;       // unsafe entries left out
  int failed = 0;        // entries the disk would not take
  bool damaged = false;  // the archive could not be read to its end

  bool Clean() const { return refused == 0 && failed == 0 && !damaged; }
};

// Receives the extractor's lines, one at a time, without a line end.
using Say = std::function<void(const std::string&)>;

// Reads a tar archive held in memory and writes its files and folders
// beneath the directory dirfd. Never follows a symbolic link found on the
// disk, never writes outside dirfd.
Outcome Extract(const void* archive, std::size_t size, int dirfd, const Say& say);

// A file or a folder that an extraction writes, with a file's bytes.
struct Listed {
  std::string name;  // as in the archive, folders divided by "/"
  std::string data;
  bool folder = false;
};

// What Extract writes of an archive held in memory, in the archive's order
// (the entries it refuses left out); nullopt when the archive cannot be
// read to its end.
std::optional<std::vector<Listed>> List(const void* archive, std::size_t size);

// An entry as the packer writes it (the tests also craft unsafe ones).
struct Entry {
  enum class Kind { kFile, kDirectory, kSymlink, kHardlink, kCharDevice, kFifo };
  std::string name;
  std::string data;  // a file's bytes
  unsigned mode = 0644;
  Kind kind = Kind::kFile;
  std::string target;  // what a link points at
};

// A tar (ustar) archive of the entries, with fixed owners and times so
// that the same entries give the same bytes.
std::string Pack(const std::vector<Entry>& entries);

// The 16 bytes that end a program with an appended archive: the archive's
// length (8 bytes, little endian) and the mark "KOVSFX1" with a zero.
std::string Trailer(std::size_t archiveSize);
inline constexpr std::size_t kTrailerSize = 16;

struct Span {
  std::size_t offset = 0, size = 0;
};
// Where the appended archive lies in a program's bytes; nullopt when the
// bytes end in no trailer or its length does not fit.
std::optional<Span> FindAppended(std::string_view program);

// Whether a name is that of a program DOS can run (.EXE, .COM, .BAT).
bool IsProgramName(std::string_view name);

}  // namespace kovsfx
