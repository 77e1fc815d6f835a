// The password gate, the password file and its screens.
//
// The password file "gen3dl.dll" holds on its first line a salted slow hash
// of the password (yescrypt), never the password itself. While it is not
// being read the file is kept rewritten through a substitution table that
// turns every digit and letter into a byte above 0x7F; such bytes never
// occur in a hash, so the table can be undone exactly.
//
// Every buffer that held a typed password is wiped as soon as the entry has
// been checked.
#include <crypt.h>
#include <string.h>
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "launcher/kov.h"
#include "launcher/steps.h"
#include "platform/dos/files.h"
#include "textui/suite.h"

namespace kov {

namespace {

using platform::Halt;
using platform::TextFile;

constexpr const char* kPasswordFile = "gen3dl.dll";
constexpr const char* kTempFile = "tmp005.dat";
constexpr std::size_t kEntryMax = 10;    // characters kept of an entry
constexpr std::size_t kPasswordMax = 8;  // characters a password may have
constexpr const char* kHashPrefix = "$y$";

// ---- The substitution table ---------------------------------------------------

constexpr std::string_view kDigitsAndLetters =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Image of the n-th digit or letter: a distinct byte from 0x80 to 0xBD.
constexpr std::uint8_t ImageOf(std::size_t n) {
  return static_cast<std::uint8_t>(0x80 + (n * 37) % kDigitsAndLetters.size());
}

struct SubstitutionTables {
  std::array<std::uint8_t, 256> forward{};
  std::array<std::uint8_t, 256> reverse{};
};

constexpr SubstitutionTables MakeTables() {
  SubstitutionTables t;
  for (std::size_t b = 0; b < 256; ++b) {
    t.forward[b] = static_cast<std::uint8_t>(b);
    t.reverse[b] = static_cast<std::uint8_t>(b);
  }
  for (std::size_t n = 0; n < kDigitsAndLetters.size(); ++n) {
    const auto plain = static_cast<std::uint8_t>(kDigitsAndLetters[n]);
    t.forward[plain] = ImageOf(n);
    t.reverse[ImageOf(n)] = plain;
  }
  return t;
}

constexpr SubstitutionTables kTables = MakeTables();

// A refusal: its message and the abort line, each a line.
void WriteRefusal(Kov& k, std::string_view message) {
  k.pf.Crt().WriteLn(message);
  k.pf.Crt().WriteLn(textui::AbortLine());
}

// Clears a string's whole buffer, not only its length.
void Wipe(std::string& s) {
  explicit_bzero(s.data(), s.capacity());
  s.clear();
}

// A typed password: wiped whichever way its dialog ends.
struct Entry {
  Entry() { text.reserve(kEntryMax + 1); }  // never moved to a larger buffer
  ~Entry() { Wipe(text); }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  std::string text;
};

// Whether the file can be opened for reading (it is closed again).
bool CanOpen(Kov& k, const std::string& name) {
  TextFile f(k.pf, name);
  if (f.TryReset() != 0) return false;
  f.Close();
  return true;
}

// Whether the password file was rewritten; when it could not be, it is
// left as it was.
bool RewriteThrough(Kov& k, const std::array<std::uint8_t, 256>& table) {
  auto& crt = k.pf.Crt();
  TextFile in(k.pf, kPasswordFile);
  if (in.TryReset() != 0) {
    WriteRefusal(k, std::string("Cannot find '") + kPasswordFile + "'");
    return false;
  }
  TextFile out(k.pf, kTempFile);
  if (out.TryRewrite() != 0) {
    crt.WriteLn("Cannot write file 'TMP005.DAT'");
    crt.WriteLn(std::string(" \xAF \x92") + "boting...");
    return false;
  }
  while (!in.Eof()) {
    std::string line = in.ReadLn();
    for (char& c : line) c = static_cast<char>(table[static_cast<std::uint8_t>(c)]);
    out.WriteLn(line);
  }
  in.Close();
  out.Close();
  // tmp005.dat is only ever a finished copy: from here on, an interrupted
  // rewrite is mended at the next gate (RecoverInterruptedRewrite).
  if (const int code = k.pf.Fs().Erase(kPasswordFile); code != 0) {
    k.pf.Fs().Erase(kTempFile);
    k.pf.RunError(code);
  }
  if (const int code = k.pf.Fs().Rename(kTempFile, kPasswordFile); code != 0) k.pf.RunError(code);
  return true;
}

// A rewrite killed between erasing the password file and renaming
// tmp005.dat into its place: the finished copy becomes the password file
// again, so that the lock is never lost.
void RecoverInterruptedRewrite(Kov& k) {
  if (CanOpen(k, kPasswordFile) || !CanOpen(k, kTempFile)) return;
  if (const int code = k.pf.Fs().Rename(kTempFile, kPasswordFile); code != 0) k.pf.RunError(code);
}

// ---- Hashing --------------------------------------------------------------------

// A line in the form of a crypt hash ("$id$..."), longer than any entry.
bool IsHash(const std::string& line) {
  if (line.size() <= kEntryMax || line[0] != '$') return false;
  const std::size_t end = line.find('$', 1);
  if (end == std::string::npos || end == 1) return false;
  return std::all_of(line.begin() + 1, line.begin() + static_cast<std::ptrdiff_t>(end), [](char c) {
    return std::islower(static_cast<unsigned char>(c)) ||
           std::isdigit(static_cast<unsigned char>(c));
  });
}

bool IsHashChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '/';
}

// The method and cost of the launcher's own hashes ("$y$j9T$"), as the
// crypt library sets them by default.
std::string OwnHashParameters() {
  const std::array<char, 16> random{};
  std::array<char, CRYPT_GENSALT_OUTPUT_SIZE> setting{};
  if (crypt_gensalt_rn(kHashPrefix, 0, random.data(), static_cast<int>(random.size()),
                       setting.data(), static_cast<int>(setting.size())) == nullptr)
    return {};
  const std::string s = setting.data();
  const std::size_t end = s.find('$', std::string_view(kHashPrefix).size());
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// Whether a hash is one of the launcher's own: its method and cost, a salt
// and a hash of the method's length. Any other is never computed: a hand-made
// hash could ask for any amount of time and memory.
bool IsOwnHash(const std::string& line) {
  constexpr std::size_t kHashLength = 43;  // yescrypt's 256 bits
  const std::string params = OwnHashParameters();
  if (params.empty() || line.rfind(params, 0) != 0) return false;
  const std::string rest = line.substr(params.size());
  const std::size_t cut = rest.find('$');
  if (cut == std::string::npos || cut == 0 || cut > 64) return false;
  if (rest.size() - cut - 1 != kHashLength) return false;
  return std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(cut), IsHashChar) &&
         std::all_of(rest.begin() + static_cast<std::ptrdiff_t>(cut) + 1, rest.end(), IsHashChar);
}

// crypt_r's answer, or "" when it refused.
std::string Crypt(const std::string& phrase, const std::string& setting) {
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof(crypt_data));
  const char* out = crypt_r(phrase.c_str(), setting.c_str(), data.get());
  std::string result = out != nullptr && out[0] != '*' ? out : "";
  explicit_bzero(data.get(), sizeof(crypt_data));
  return result;
}

std::string HashPassword(Kov& k, const std::string& password) {
  std::array<char, 32> random{};
  std::size_t got = 0;
  while (got < random.size()) {
    const ssize_t n = getrandom(random.data() + got, random.size() - got, 0);
    if (n <= 0) k.pf.RunError(platform::err::kDiskReadError);
    got += static_cast<std::size_t>(n);
  }
  std::array<char, CRYPT_GENSALT_OUTPUT_SIZE> setting{};
  if (crypt_gensalt_rn(kHashPrefix, 0, random.data(), static_cast<int>(random.size()),
                       setting.data(), static_cast<int>(setting.size())) == nullptr)
    k.pf.RunError(platform::err::kInvalidFunction);
  std::string hash = Crypt(password, setting.data());
  if (hash.empty()) k.pf.RunError(platform::err::kInvalidFunction);
  return hash;
}

bool SameInConstantTime(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Writes the password file in its plain form: the hash as its only line.
void WriteHashedPassword(Kov& k, const std::string& password) {
  TextFile f(k.pf, kPasswordFile);
  f.Rewrite();
  f.WriteLn(HashPassword(k, password));
  f.Close();
}

// The stored line of the password file: a hash whole, a password written
// by hand cut to the entry's length. The line is unscrambled here too, for
// when the file could not be rewritten in its plain form (a read-only
// installation); undoing the table on a plain line changes nothing, since
// the file then holds no image.
std::string ReadStoredPassword(Kov& k) {
  TextFile f(k.pf, kPasswordFile);
  f.Reset();
  std::string line = f.ReadLn();
  f.Close();
  for (char& c : line) c = static_cast<char>(kTables.reverse[static_cast<std::uint8_t>(c)]);
  if (!IsHash(line) && line.size() > kEntryMax) line.resize(kEntryMax);
  return line;
}

// Whether the entry is the password. A password written by hand in plain
// text is compared as it stands and, when it matches, stored as a hash
// (where the file can be written). Only the launcher's own hashes are
// computed; RefuseForeignHash has turned any other away.
bool Matches(Kov& k, const std::string& entry, const std::string& stored) {
  if (IsHash(stored)) {
    if (!IsOwnHash(stored)) return false;
    std::string computed = Crypt(entry, stored);
    const bool same = SameInConstantTime(computed, stored);
    Wipe(computed);
    return same;
  }
  if (!SameInConstantTime(entry, stored)) return false;
  TextFile f(k.pf, kPasswordFile);
  if (f.TryRewrite() == 0) {  // else a read-only installation keeps its file
    f.WriteLn(HashPassword(k, entry));
    f.Close();
  }
  return true;
}

// ---- Entry ------------------------------------------------------------------------

bool IsQuitWord(const std::string& s) {
  return s == "quit" || s == "Quit" || s == "QUIT";
}

// A typed line shown as asterisks: Backspace takes back the last character,
// Enter ends the line; at most kEntryMax characters are kept.
void ReadEntry(Kov& k, Entry& typed) {
  auto& crt = k.pf.Crt();
  std::string& entry = typed.text;
  for (;;) {
    const int key = k.pf.ReadKey();
    if (key == 0) {
      k.pf.ReadKey();  // the second code of an extended key
      continue;
    }
    if (key == platform::key::kEnter) {
      crt.Write("\r\n");
      return;
    }
    if (key == platform::key::kBackspace) {
      if (!entry.empty()) {
        entry.pop_back();
        crt.Write("\b \b");
      }
      continue;
    }
    if (key < 32 || entry.size() >= kEntryMax) continue;
    entry.push_back(static_cast<char>(key));
    crt.WriteChar('*');
  }
}

void WriteStars(Kov& k, int x, int y, const std::string& entry) {
  WriteAt(k, x, y, std::string(entry.size(), '*'));
}

// Light grey: the frame of asterisks over columns 25 to 55 of rows 14 to
// 18.
void StarFrame(Kov& k) {
  k.pf.Crt().TextColor(7);
  const std::string edge = "*  *  *  *  *  *  *  *  *  *  *";
  const std::string side = "*" + std::string(29, ' ') + "*";
  WriteAt(k, 25, 14, edge);
  for (int row = 15; row <= 17; ++row) WriteAt(k, 25, row, side);
  WriteAt(k, 25, 18, edge);
}

void PasswordPrompt(Kov& k, Entry& entry) {
  StarFrame(k);
  WriteAt(k, 29, 19, "Type 'Quit' to Abort");
  k.pf.Crt().TextColor(15);
  WriteAt(k, 33, 15, "Enter Password");
  k.pf.Crt().GotoXY(30, 16);
  ReadEntry(k, entry);
  WriteStars(k, 30, 16, entry.text);
}

// Whether the installation lets "$LNPD" and "/$XqPux" pass the gate: a line
// "PasswordBypass=on" in KOVSET.INI (key and value in any case).
bool BypassAllowed(Kov& k) {
  TextFile f(k.pf, "KOVSET.INI");
  if (f.TryReset() != 0) return false;
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  auto trim = [](const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
  };
  bool allowed = false;
  while (!f.Eof()) {
    const std::string line = f.ReadLn();
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (lower(trim(line.substr(0, eq))) == "passwordbypass")
      allowed = lower(trim(line.substr(eq + 1))) == "on";
  }
  f.Close();
  return allowed;
}

// A refusal once the password file has been unscrambled: the file goes
// back to its stored form and the program ends.
[[noreturn]] void RefuseAndScramble(Kov& k, std::string_view message) {
  WriteRefusal(k, message);
  ScrambleFile(k);
  Halt(platform::kFailedRun);
}

// A stored hash that is not one of the launcher's own is a damaged
// password file: refused before anything is typed, and never computed.
void RefuseForeignHash(Kov& k, const std::string& stored) {
  if (!IsHash(stored) || IsOwnHash(stored)) return;
  RefuseAndScramble(k, std::string("The password file '") + kPasswordFile + "' is damaged");
}

}  // namespace

void ScrambleFile(Kov& k) {
  if (RewriteThrough(k, kTables.forward)) k.passwordOpen = false;
}

void UnscrambleFile(Kov& k) {
  k.passwordOpen = RewriteThrough(k, kTables.reverse);
}

void FirstPasswordDialog(Kov& k) {
  auto& crt = k.pf.Crt();
  StarFrame(k);
  WriteAt(k, 29, 19, "Type 'Quit' to Quit");
  crt.TextColor(15);
  WriteAt(k, 30, 15, "Enter New Password");
  WriteAt(k, 29, 17, "Maximum 8 Characters");
  crt.GotoXY(30, 16);
  Entry entry;
  ReadEntry(k, entry);
  if (IsQuitWord(entry.text)) Halt(0);
  if (entry.text.size() > kPasswordMax) {
    crt.GotoXY(1, 20);
    WriteRefusal(k, "Password has to many characters");
    Halt(platform::kFailedRun);
  }
  WriteStars(k, 30, 16, entry.text);
  WriteHashedPassword(k, entry.text);
}

void PasswordGate(Kov& k) {
  auto& crt = k.pf.Crt();
  k.allowPasswordBypass = BypassAllowed(k);
  RecoverInterruptedRewrite(k);
  if (k.skipPassword && k.allowPasswordBypass) {
    crt.WriteLn(textui::MakerName());
    k.pf.Delay(100);
  } else {
    if (!CanOpen(k, kPasswordFile)) {
      FirstPasswordDialog(k);
      ScrambleFile(k);
    }
    UnscrambleFile(k);
    const std::string stored = ReadStoredPassword(k);
    if (IsHash(stored) && !IsOwnHash(stored)) {
      crt.TextColor(7);
      crt.GotoXY(1, 19);
      RefuseForeignHash(k, stored);
    }
    k.pf.Delay(100);
    Entry entry;
    PasswordPrompt(k, entry);
    if (IsQuitWord(entry.text)) {
      ScrambleFile(k);
      Halt(0);
    }
    const bool matches = Matches(k, entry.text, stored);
    Wipe(entry.text);
    if (!matches) {
      crt.TextColor(7);
      crt.GotoXY(1, 19);
      RefuseAndScramble(k, "Incorrect Password");
    }
  }
  crt.GotoXY(1, 20);
  ScrambleFile(k);
}

bool ChangePasswordScreen(Kov& k) {
  auto& crt = k.pf.Crt();
  ClearForProgram(k);
  crt.WriteLn("Change Password System");
  crt.Write("Verifying : ");
  k.pf.Delay(100);
  RecoverInterruptedRewrite(k);
  if (!CanOpen(k, kPasswordFile)) {
    crt.WriteLn("Not Found");
    crt.WriteLn("Yer cannot change the Password,");
    crt.WriteLn("when there is no one.");
    return false;
  }

  UnscrambleFile(k);
  const std::string stored = ReadStoredPassword(k);
  crt.WriteLn("Found");
  RefuseForeignHash(k, stored);
  crt.WriteLn();
  crt.WriteLn("Enter Old Password?");
  crt.Write("- ");
  Entry old;
  ReadEntry(k, old);
  WriteStars(k, 3, 5, old.text);
  const bool matches = Matches(k, old.text, stored);
  Wipe(old.text);
  if (!matches) RefuseAndScramble(k, "Incorrect Password");

  crt.WriteLn();
  crt.WriteLn("Enter New Password?  ( Maximum of 8 Characters )");
  crt.Write("- ");
  Entry fresh;
  ReadEntry(k, fresh);
  if (IsQuitWord(fresh.text)) {
    crt.WriteLn();
    RefuseAndScramble(k, "The Password cannot be " + fresh.text);
  }
  crt.GotoXY(3, 7);
  if (fresh.text.size() > kPasswordMax) RefuseAndScramble(k, "Password has to many characters");

  WriteStars(k, 3, 7, fresh.text);
  crt.WriteLn();
  crt.WriteLn("Confirm New Password?");
  crt.Write("- ");
  Entry confirm;
  ReadEntry(k, confirm);
  const bool same = confirm.text == fresh.text;
  Wipe(fresh.text);
  if (!same) RefuseAndScramble(k, "Passwords do not match");

  WriteStars(k, 3, 9, confirm.text);
  crt.WriteLn();
  crt.WriteLn("Please Wait...");
  WriteHashedPassword(k, confirm.text);
  Wipe(confirm.text);
  ScrambleFile(k);
  crt.WriteLn("Complete...");
  return true;
}

bool ShowPasswordScreen(Kov& k) {
  auto& crt = k.pf.Crt();
  ClearForProgram(k);
  TextFile f(k.pf, "C:\\windows\\gen3dl.dll");
  if (f.TryReset() != 0) {
    WriteRefusal(k, "There is no Password");
    return false;
  }
  std::string line = f.ReadLn();
  if (line.size() > kEntryMax) line.resize(kEntryMax);
  f.Close();
  crt.WriteLn("The Current Password is " + line);
  crt.WriteLn("THANX");
  return true;
}

}  // namespace kov
