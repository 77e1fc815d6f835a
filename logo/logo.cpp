/*
 * Checks everything that can be refused, then hands the picture to the kit to be shown, held and
 * faded out. Run builds one LogoRun and passes it through the steps: ReadHoldTime leaves the hold
 * time in it, CheckCommandLine settles that there is exactly one argument, and CheckPicture opens
 * that file on trial. These come before CreateVirtualPages, which switches to graphics, so
 * refusals are written while the banner's text screen is still up. A step that fails does not
 * return, so the later ones rely on the earlier ones without testing again.
 */
#include "logo/logo.h"

#include "logo/lumen/lumen.h"
#include "platform/dos/files.h"

namespace logo {

namespace {

// The viewer's state for one run.
struct LogoRun {
  LogoRun(platform::Platform& p, const std::vector<std::string>& a) : pf(p), args(a), kit(p) {}
  platform::Platform& pf;
  const std::vector<std::string>& args;
  lumen::Lumen kit;
  std::uint16_t holdTime = 0;
};

constexpr std::size_t kMaxHoldFileBytes = 1 << 20;  // only the first word counts

struct CodeText {
  int code;
  std::string_view text;
};
// Codes not listed, 0 for success among them, get an empty text and so do not stop the run.
constexpr CodeText kOpenErrors[] = {
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {8, "Not enough memory"},
    {10, "Invalid environment"},
    {11, "Invalid format"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {150, "Disk is write protect"},
    {151, "Unknown unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC Error in data"},
    {155, "Bad drive request"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Sector not found"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
};

[[noreturn]] void Refuse(LogoRun& run, std::string_view message) {
  run.pf.Crt().WriteLn(message);
  run.pf.Crt().WriteLn(lumen::AbortLine());
  platform::Halt(platform::kFailedRun);
}

// Step 2: the hold time from $1.VOX.
void ReadHoldTime(LogoRun& run) {
  platform::ByteFile f(run.pf, "$1.VOX");
  if (f.TryReset() != 0) Refuse(run, "Cannot find '$1.VOX'");
  std::string bytes(static_cast<std::size_t>(std::min<std::int64_t>(
                        std::max<std::int64_t>(f.Size(), 0), kMaxHoldFileBytes)),
                    '\0');
  // Cut to the count really read, so that the filler zeros of a short read never reach the parser.
  bytes.resize(f.BlockRead(bytes.data(), bytes.size()));
  f.Close();
  const std::optional<std::uint16_t> hold = ParseHoldTime(bytes);
  // The dereference below relies on RunError not coming back.
  if (!hold) run.pf.RunError(platform::err::kInvalidNumericFormat);
  run.holdTime = *hold;
}

// Steps 3 and 4: one word, or the usage text.
void CheckCommandLine(LogoRun& run) {
  if (run.args.size() > 1) Refuse(run, "Only 1 PCX File.");
  if (run.args.empty()) {
    platform::Screen& crt = run.pf.Crt();
    crt.WriteLn("Usage:");
    crt.WriteLn("      $1LOGO.EXE [FileName.PCX]");
    crt.WriteLn("  Eg. $1LOGO.EXE OSKA.PCX");
    crt.WriteLn();
    crt.WriteLn("Lumen logo viewer of the KOV suite - freeware");
    platform::Halt(platform::kFailedRun);  // no picture to show
  }
}

// Steps 5 and 6: the picture can be opened.
void CheckPicture(LogoRun& run) {
  // Valid only after CheckCommandLine, which ends the run when args is empty.
  const std::string& name = run.args[0];
  {
    platform::ByteFile f(run.pf, name);
    if (f.TryReset() != 0) Refuse(run, "Cannot find " + name);
    f.Close();
  }
  // Any failure of the first open is reported as a missing file, so the table's texts appear only
  // when this second open fails after the first one worked.
  platform::ByteFile f(run.pf, name);
  const int code = f.TryReset();
  if (const std::string_view text = OpenErrorText(code); !text.empty()) Refuse(run, text);
  // A code outside the table gets this far with the file perhaps not open, hence the test before
  // closing.
  if (f.IsOpen()) f.Close();
}

}  // namespace

std::optional<std::uint16_t> ParseHoldTime(std::string_view bytes) {
  constexpr char kCtrlZ = 26;
  if (const std::size_t end = bytes.find(kCtrlZ); end != std::string_view::npos)
    bytes = bytes.substr(0, end);
  // Compared as unsigned char: where char is signed, bytes from 128 up would be negative and pass
  // for blanks.
  std::size_t i = 0;
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) <= ' ') ++i;
  std::size_t j = i;
  while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) > ' ') ++j;
  std::string_view word = bytes.substr(i, j - i);
  if (word.empty()) return 0;
  bool negative = false;
  if (word.front() == '+' || word.front() == '-') {
    negative = word.front() == '-';
    word.remove_prefix(1);
  }
  // A sign with no digits is an error, unlike an empty text, which gives 0.
  if (word.empty()) return std::nullopt;
  long long value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Tested after each digit, so value cannot overflow however long the word is. The limit is one
    // above the largest positive number because -2147483648 is valid; the check after the loop
    // refuses it without the minus.
    if (value > 2147483648LL) return std::nullopt;  // no 32-bit number
  }
  if (!negative && value > 2147483647LL) return std::nullopt;
  // Negative and large numbers wrap: "-1" gives 65535 and "70000" gives 70000 - 65536 = 4464.
  if (negative) value = -value;
  // Kept to the 16 bits of the hold time, as a word takes it.
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFF);
}

std::string_view OpenErrorText(int code) {
  for (const CodeText& e : kOpenErrors)
    if (e.code == code) return e.text;
  return {};
}

int Run(platform::Platform& pf, const std::vector<std::string>& args) {
  LogoRun run(pf, args);
  return platform::RunGuarded(pf, [&run] {
    lumen::InitLumen(run.kit);
    ReadHoldTime(run);
    CheckCommandLine(run);
    CheckPicture(run);
    lumen::CreateVirtualPages(run.kit);
    lumen::ShowPcx(run.kit, run.args[0]);
    run.pf.Delay(run.holdTime);  // keys pressed meanwhile stay unread
    // A key still waiting from the fade-in or the hold makes this return before its first step.
    lumen::FadeOut(run.kit);
    lumen::CloseLumen(run.kit);
  });
}

}  // namespace logo
