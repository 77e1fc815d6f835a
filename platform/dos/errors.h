// DOS and run-time error codes, and the one way a program ends.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// DOS error codes (as the DOS services report them) and the run-time's own
// codes for I/O failures.
namespace err {
inline constexpr int kOk = 0;
inline constexpr int kInvalidFunction = 1;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kInvalidFormat = 11;
inline constexpr int kInvalidAccessCode = 12;
inline constexpr int kInvalidDrive = 15;
inline constexpr int kCannotRemoveCurrentDir = 16;
inline constexpr int kNotSameDevice = 17;
inline constexpr int kNoMoreFiles = 18;
inline constexpr int kDiskReadError = 100;
inline constexpr int kDiskWriteError = 101;
inline constexpr int kFileNotAssigned = 102;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kFileNotOpenForInput = 104;
inline constexpr int kFileNotOpenForOutput = 105;
inline constexpr int kInvalidNumericFormat = 106;
inline constexpr int kWriteProtected = 150;
inline constexpr int kUnknownUnit = 151;
inline constexpr int kDriveNotReady = 152;
inline constexpr int kUnknownCommand = 153;
inline constexpr int kCrcError = 154;
inline constexpr int kBadDriveRequest = 155;
inline constexpr int kSeekError = 156;
inline constexpr int kUnknownMediaType = 157;
inline constexpr int kSectorNotFound = 158;
inline constexpr int kPrinterOutOfPaper = 159;
inline constexpr int kDeviceWriteFault = 160;
inline constexpr int kDeviceReadFault = 161;
inline constexpr int kHardwareFailure = 162;
}  // namespace err

// The text that names an error code, e.g. "Path not found" for 3.
std::string_view ErrorText(int code);

// The DOS error code for a host errno (ENOENT -> 2, ENOTDIR -> 3,
// EMFILE -> 4, EACCES/EPERM/EEXIST/EISDIR -> 5, EROFS -> 150, ENOSPC -> 101,
// EIO -> 100, anything else -> 5).
int DosErrorFromErrno(int host_errno);

// Thrown to end a program: Halt, a refused check, a run-time error. Each
// program's Run catches it and returns the code as the exit code.
struct ProgramEnd {
  int code = 0;
};

// The exit code of a run that ends in a failure or a refusal it reports on
// the screen with no run-time error number of its own.
inline constexpr int kFailedRun = 1;

// The exit code of a run that Ctrl+C ended, as a shell shows one that
// SIGINT ended.
inline constexpr int kInterruptedCode = 130;

[[noreturn]] inline void Halt(int code = 0) {
  throw ProgramEnd{code};
}

// Thrown by the headless back end when a program reads past the end of its
// scripted keys or mouse states: a test failure, never a hang.
struct ScriptExhausted {
  std::string what;
};

}  // namespace platform
