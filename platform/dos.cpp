// Error texts and the host errno to DOS code mapping.
#include "platform/dos.h"

#include <cerrno>

namespace platform {

// Codes without a case, such as 14, 19 to 99, zero and negative ones, give "Unknown error", so a
// caller has text to print whatever the code. The views refer to string literals and stay valid
// for the whole run.
std::string_view ErrorText(int code) {
  switch (code) {
    case 1:
      return "Invalid function number";
    case 2:
      return "File not found";
    case 3:
      return "Path not found";
    case 4:
      return "Too many open files";
    case 5:
      return "File access denied";
    case 6:
      return "Invalid file handle";
    case 7:
      return "Memory control blocks destroyed";
    case 8:
      return "Not enough memory";
    case 9:
      return "Invalid memory block address";
    case 10:
      return "Invalid environment";
    case 11:
      return "Invalid format";
    case 12:
      return "Invalid file access code";
    case 13:
      return "Invalid data";
    case 15:
      return "Invalid drive number";
    case 16:
      return "Cannot remove current directory";
    case 17:
      return "Cannot rename across drives";
    case 18:
      return "No more files";
    case 100:
      return "Disk read error";
    case 101:
      return "Disk write error";
    case 102:
      return "File not assigned";
    case 103:
      return "File not open";
    case 104:
      return "File not open for input";
    case 105:
      return "File not open for output";
    case 106:
      return "Invalid numeric format";
    case 150:
      return "Disk is write-protected";
    case 151:
      return "Unknown unit";
    case 152:
      return "Drive not ready";
    case 153:
      return "Unknown command";
    case 154:
      return "CRC error in data";
    case 155:
      return "Bad drive request structure length";
    case 156:
      return "Disk seek error";
    case 157:
      return "Unknown media type";
    case 158:
      return "Sector not found";
    case 159:
      return "Printer out of paper";
    case 160:
      return "Device write fault";
    case 161:
      return "Device read fault";
    case 162:
      return "Hardware failure";
    default:
      return "Unknown error";
  }
}

// Folds many host values onto a few DOS codes, so the host's reason cannot be recovered from the
// result. It expects the errno of a call that failed: 0 has no case here and would come out as
// access denied.
int DosErrorFromErrno(int host_errno) {
  switch (host_errno) {
    // ENOENT does not tell which name of a path was missing. A caller that knows it was a folder
    // on the way has to report that itself, as OpenError does for DosFs.
    case ENOENT:
      return err::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return err::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return err::kTooManyOpenFiles;
    case EROFS:
      return err::kWriteProtected;
    // A full disk, a used-up quota and a file beyond the size limit reach the program alike, as a
    // failed write.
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
