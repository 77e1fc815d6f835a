// Key codes as ReadKey gives them: a plain key is its character code; an
// extended key is 0 followed by one of the scan codes below.
#pragma once

namespace platform::key {
inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kEnter = 13;
inline constexpr int kCtrlQ = 17;
inline constexpr int kCtrlS = 19;
inline constexpr int kCtrlZ = 26;
inline constexpr int kEsc = 27;

inline constexpr int kF1 = 59;  // F1..F10 are 59..68
inline constexpr int kF10 = 68;
inline constexpr int kHome = 71;
inline constexpr int kUp = 72;
inline constexpr int kPgUp = 73;
inline constexpr int kLeft = 75;
inline constexpr int kRight = 77;
inline constexpr int kEnd = 79;
inline constexpr int kDown = 80;
inline constexpr int kPgDn = 81;
inline constexpr int kIns = 82;
inline constexpr int kDel = 83;
inline constexpr int kF11 = 133;
inline constexpr int kF12 = 134;

// An extended key as one number (Platform::TakeKey): its scan code above
// every character code.
constexpr int Extended(int scan) {
  return 0x100 | scan;
}
}  // namespace platform::key
