/*
 * Carries the text screen to a started program, and unread keys back from it, in memory files
 * whose descriptor numbers travel in environment variables. The caller encodes its screen into one
 * file; the started program parses the number, checks the file against its own screen and loads
 * the cells. Keys go the other way: the caller makes an empty file, the started program fills it
 * at its end, and the caller then reads it. Both readers use positional reads, so the file offset
 * that inherited descriptors share does not matter.
 */
#include "platform/term/screen_handoff.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace platform::term {

namespace {

constexpr std::string_view kMark = "KOVSCRN1";

// mark, cols, rows, cursor col and row, then a byte and an attribute a cell.
std::vector<std::uint8_t> Encode(const Screen& s) {
  std::vector<std::uint8_t> out(kMark.begin(), kMark.end());
  // Each value takes two bytes, low byte first: 80 becomes 0x50 0x00.
  for (int v : {s.Cols(), s.Rows(), s.CursorCol(), s.CursorRow()}) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  for (int row = 1; row <= s.Rows(); ++row) {
    for (int col = 1; col <= s.Cols(); ++col) {
      out.push_back(s.At(col, row).ch);
      out.push_back(s.At(col, row).attr);
    }
  }
  return out;
}

}  // namespace

int WriteScreenHandoff(const Screen& screen) {
  // Without MFD_CLOEXEC in the flags the descriptor stays open across exec, which the handover
  // depends on.
  const int fd = ::memfd_create("kov-screen", 0);
  if (fd < 0) return -1;
  const std::vector<std::uint8_t> bytes = Encode(screen);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return fd;
}

bool ReadScreenHandoff(int fd, Screen& screen) {
  struct stat st {};
  // For 80x25 this is 8 bytes of mark, 8 of header and 4000 of cells: 4016.
  const std::size_t want =
      kMark.size() + 8 + 2 * static_cast<std::size_t>(screen.Cols() * screen.Rows());
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) != want)
    return false;
  std::vector<std::uint8_t> bytes(want);
  std::size_t done = 0;
  while (done < want) {
    const ssize_t n = ::pread(fd, bytes.data() + done, want - done, static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  if (std::memcmp(bytes.data(), kMark.data(), kMark.size()) != 0) return false;
  const auto word = [&](std::size_t i) {
    return bytes[kMark.size() + 2 * i] | (bytes[kMark.size() + 2 * i + 1] << 8);
  };
  // The size alone does not settle the mode: 40x50 and 80x25 both have 2000 cells. This is the
  // last check before the screen is changed.
  if (word(0) != screen.Cols() || word(1) != screen.Rows()) return false;
  std::size_t at = kMark.size() + 8;
  for (int row = 1; row <= screen.Rows(); ++row) {
    for (int col = 1; col <= screen.Cols(); ++col, at += 2)
      screen.PutCell(col, row, Cell{bytes[at], bytes[at + 1]});
  }
  screen.PlaceCursor(word(2), word(3));
  return true;
}

void TakeHandedScreen(Screen& screen) {
  const char* value = std::getenv(kScreenHandoffVariable);
  if (value == nullptr) return;
  const std::string_view text(value);
  int fd = -1;
  // Parsed before unsetenv, which may invalidate the string that getenv returned.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), fd);
  ::unsetenv(kScreenHandoffVariable);
  // The whole value must be a number, so "7x" is refused; 0 to 2 are the standard files.
  if (ec != std::errc() || end != text.data() + text.size() || fd < 3) return;
  ReadScreenHandoff(fd, screen);
  ::close(fd);
}

bool TakeRelayedMark() {
  const char* value = std::getenv(kRelayedVariable);
  const bool set = value != nullptr && std::string_view(value) == "1";
  ::unsetenv(kRelayedVariable);
  return set;
}

int MakeKeysHandoff() {
  return ::memfd_create("kov-keys", 0);
}

std::string ReadKeysHandoff(int fd) {
  std::string keys;
  char buf[4096];
  for (off_t at = 0;;) {
    // An error counts as the end: the keys read so far are returned.
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n <= 0) return keys;
    keys.append(buf, static_cast<std::size_t>(n));
    at += n;
  }
}

int TakeKeysHandoff() {
  const char* value = std::getenv(kKeysHandoffVariable);
  if (value == nullptr) return -1;
  const std::string_view text(value);
  int fd = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), fd);
  ::unsetenv(kKeysHandoffVariable);
  struct stat st {};
  if (ec != std::errc() || end != text.data() + text.size() || fd < 3 || ::fstat(fd, &st) != 0 ||
      !S_ISREG(st.st_mode))
    return -1;
  // The descriptor stays open until WriteKeysHandoff closes it.
  return fd;
}

void WriteKeysHandoff(int fd, std::string_view keys) {
  if (fd < 0) return;
  // Emptied first, so that a shorter text leaves no tail of older keys.
  if (::ftruncate(fd, 0) == 0) {
    std::size_t done = 0;
    while (done < keys.size()) {
      const ssize_t n =
          ::pwrite(fd, keys.data() + done, keys.size() - done, static_cast<off_t>(done));
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
}

}  // namespace platform::term
