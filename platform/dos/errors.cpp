// Error texts and the host errno to DOS code mapping.
#include "platform/dos/errors.h"

#include <cerrno>

namespace platform {

namespace {

// Turns failures into the numbers and words a DOS program expects, by two lookups that keep no
// state. One scans a table of code and text pairs; the other folds the many host errno values into
// a few DOS codes. Their results chain: ENOENT becomes 2, which reads "File not found".
struct CodeText {
  int code;
  std::string_view text;
};

// The codes have gaps (14, 19 to 99), so the table is searched by code and never indexed. On a
// duplicate code the first entry would win.
constexpr CodeText kErrorTexts[] = {
    {1, "Invalid function number"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {7, "Memory control blocks destroyed"},
    {8, "Not enough memory"},
    {9, "Invalid memory block address"},
    {10, "Invalid environment"},
    {11, "Invalid format"},
    {12, "Invalid file access code"},
    {13, "Invalid data"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {18, "No more files"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {150, "Disk is write-protected"},
    {151, "Unknown unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {155, "Bad drive request structure length"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {203, "Heap overflow error"},
};

}  // namespace

std::string_view ErrorText(int code) {
  for (const CodeText& e : kErrorTexts)
    if (e.code == code) return e.text;
  // Reached for a code the table lacks, 0 among them. Like the table's texts this is a literal, so
  // the returned view never dangles.
  return "Unknown error";
}

int DosErrorFromErrno(int host_errno) {
  switch (host_errno) {
    case ENOENT:
      return err::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return err::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return err::kTooManyOpenFiles;
    // Kept apart from EACCES so that a read-only host file system reads as a write-protected disk
    // (150), not as a denied file (5).
    case EROFS:
      return err::kWriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return err::kDiskWriteError;
    case EIO:
      return err::kDiskReadError;
    default:
      return err::kAccessDenied;  // EACCES, EPERM, EEXIST, EISDIR, ...
  }
}

}  // namespace platform
