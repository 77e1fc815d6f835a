// The password gate, the password file and the change and show screens.
#include <crypt.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "launcher/tests/fixture.h"
#include "textui/suite.h"

namespace {

using kovtest::kScriptEnd;
using kovtest::LayOut;
using kovtest::Lines;
using kovtest::RunKov;
using kovtest::Trimmed;
using platform::HeadlessPlatform;

const std::string kAbort = textui::AbortLine();
constexpr const char* kFile = "DUKE3D\\gen3dl.dll";

std::string FirstLine(const std::string& file) {
  return file.substr(0, file.find("\r\n"));
}

// The stored line as the launcher reads it after unscrambling.
std::string StoredLine(HeadlessPlatform& pf) {
  auto k = kovtest::ReadyState(pf);
  kov::UnscrambleFile(*k);
  std::string line = FirstLine(pf.ReadHostFile(kFile));
  kov::ScrambleFile(*k);
  return line;
}

// A scrambled file holds no digit or letter at all.
bool Scrambled(const std::string& file) {
  return std::none_of(file.begin(), file.end(),
                      [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// Sets a password the way a user does: first start, the entry twice, then
// Ctrl+Q at the closing note.
void SetPassword(HeadlessPlatform& pf, const std::string& password) {
  pf.TypeKeys(password + "\r" + password + "\r");
  pf.TypeKey(platform::key::kCtrlQ);
  ASSERT_EQ(RunKov(pf), 0) << pf.Dump();
  pf.Crt().SetMode({});
  pf.ClearDelays();
}

// Runs the launcher up to the closing note; true when the gate let it pass.
bool PassesGate(HeadlessPlatform& pf, const std::string& typed,
                const std::vector<std::string>& args = {}) {
  pf.TypeKeys(typed);
  const int code = RunKov(pf, args);
  return code == kScriptEnd && Trimmed(pf.Row(24)) == "Just press [Ctrl + Q] to quit.";
}

// Runs the launcher with the typed keys; true when the gate refused the
// entry: "Incorrect Password" at (1,19), the abort line below, exit code 1.
bool RefusedAtGate(HeadlessPlatform& pf, const std::string& typed) {
  pf.TypeKeys(typed);
  return RunKov(pf) == 1 && Trimmed(pf.Text(1, 19, 20)) == "Incorrect Password" &&
         Trimmed(pf.Row(20)) == kAbort;
}

// ---- First start --------------------------------------------------------------

TEST(FirstPassword, TheNewPasswordFrameGivesWayToTheGatesFrame) {
  HeadlessPlatform pf;
  LayOut(pf);
  pf.TypeKeys("Duke1\r");
  ASSERT_EQ(RunKov(pf), kScriptEnd);  // now waiting at the gate
  EXPECT_EQ(pf.Text(25, 14, 31), "*  *  *  *  *  *  *  *  *  *  *");
  EXPECT_EQ(pf.Text(25, 15, 31), "*       Enter Password        *");
  EXPECT_EQ(pf.Text(25, 16, 31), "*                             *");
  EXPECT_EQ(pf.Text(25, 17, 31), "*                             *");
  EXPECT_EQ(pf.Text(25, 18, 31), "*  *  *  *  *  *  *  *  *  *  *");
  EXPECT_EQ(Trimmed(pf.Text(29, 19, 25)), "Type 'Quit' to Abort");  // over "... to Quit"
  EXPECT_EQ(pf.AttrAt(25, 14), 0x07);
  EXPECT_EQ(pf.AttrAt(33, 15), 0x0F);
  EXPECT_EQ(pf.Text(1, 14, 12), "Verifying : ");
  // While the gate reads, the file is in its plain form: a hash.
  const std::string line = FirstLine(pf.ReadHostFile(kFile));
  EXPECT_EQ(line.rfind("$y$", 0), 0u) << line;
  EXPECT_EQ(line.find("Duke1"), std::string::npos);
}

TEST(FirstPassword, TheNewPasswordIsStoredAsAScrambledHash) {
  HeadlessPlatform pf;
  LayOut(pf);
  EXPECT_TRUE(PassesGate(pf, "Duke1\rDuke1\r"));
  const std::string file = pf.ReadHostFile(kFile);
  EXPECT_TRUE(Scrambled(file));
  EXPECT_FALSE(pf.HostFileExists("DUKE3D\\tmp005.dat"));
  const std::string stored = StoredLine(pf);
  EXPECT_EQ(stored.rfind("$y$", 0), 0u) << stored;
  EXPECT_EQ(stored.find("Duke1"), std::string::npos);
  EXPECT_GT(stored.size(), 50u);
}

TEST(FirstPassword, TheFrameBeforeAnyEntry) {
  HeadlessPlatform pf;
  LayOut(pf);
  ASSERT_EQ(RunKov(pf), kScriptEnd);
  EXPECT_EQ(pf.Text(25, 15, 31), "*    Enter New Password       *");
  EXPECT_EQ(pf.Text(25, 17, 31), "*   Maximum 8 Characters      *");
  EXPECT_EQ(Trimmed(pf.Text(29, 19, 25)), "Type 'Quit' to Quit");
  EXPECT_EQ(pf.AttrAt(29, 19), 0x07);
  EXPECT_EQ(pf.Crt().CursorCol(), 30);
  EXPECT_EQ(pf.Crt().CursorRow(), 16);
}

TEST(FirstPassword, EnterAloneSetsAnEmptyPasswordThatEnterAlonePasses) {
  HeadlessPlatform pf;
  LayOut(pf);
  EXPECT_TRUE(PassesGate(pf, "\r\r")) << pf.Dump();
  EXPECT_TRUE(Scrambled(pf.ReadHostFile(kFile)));
}

TEST(FirstPassword, MoreThanEightCharactersEndsAndWritesNoFile) {
  HeadlessPlatform pf;
  LayOut(pf);
  pf.TypeKeys("ninechars\r");
  ASSERT_EQ(RunKov(pf), 1);
  EXPECT_EQ(Trimmed(pf.Row(20)), "Password has to many characters");
  EXPECT_EQ(Trimmed(pf.Row(21)), kAbort);
  EXPECT_FALSE(pf.HostFileExists(kFile));
  EXPECT_EQ(pf.Text(30, 16, 10), "********* ");  // the echo only
}

TEST(FirstPassword, TheQuitWordsEndAtOnceAndAnotherMixIsAPassword) {
  for (const char* word : {"quit", "Quit", "QUIT"}) {
    HeadlessPlatform pf;
    LayOut(pf);
    pf.TypeKeys(std::string(word) + "\r");
    EXPECT_EQ(RunKov(pf), 0) << word;
    EXPECT_FALSE(pf.HostFileExists(kFile)) << word;
  }
  HeadlessPlatform pf;
  LayOut(pf);
  EXPECT_TRUE(PassesGate(pf, "qUIT\rqUIT\r"));
}

// ---- Entry -------------------------------------------------------------------------

TEST(PasswordEntry, EchoesAsterisksKeepsTenAndBackspaceTakesBack) {
  // Twelve characters typed keep ten; two taken back and two more typed
  // give the first eight and the two new ones; extended keys are passed
  // over.
  auto typeEntry = [](HeadlessPlatform& pf) {
    pf.TypeKeys("abcdefghijkl\b\b");
    pf.TypeExtended(platform::key::kLeft);
    pf.TypeKeys("ij");
  };
  HeadlessPlatform pf;
  LayOut(pf);
  kovtest::WritePlainPassword(pf, "abcdefghij");
  typeEntry(pf);
  ASSERT_EQ(RunKov(pf), kScriptEnd);  // the Enter is still to come
  EXPECT_EQ(pf.Text(30, 16, 11), "********** ");

  HeadlessPlatform again;
  LayOut(again);
  kovtest::WritePlainPassword(again, "abcdefghij");
  typeEntry(again);
  EXPECT_TRUE(PassesGate(again, "\r")) << again.Dump();
}

TEST(PasswordEntry, BackspaceClearsTheEchoedStar) {
  HeadlessPlatform pf;
  LayOut(pf);
  kovtest::WritePlainPassword(pf, "x");
  pf.TypeKeys("abc\b");
  ASSERT_EQ(RunKov(pf), kScriptEnd);
  EXPECT_EQ(pf.Text(30, 16, 4), "**  ");
}

// ---- The gate ------------------------------------------------------------------------

TEST(PasswordGate, TheRightPasswordPassesAndTheFileStaysScrambledAndUnchanged) {
  HeadlessPlatform pf;
  LayOut(pf);
  SetPassword(pf, "Secret");
  const std::string before = pf.ReadHostFile(kFile);
  EXPECT_TRUE(PassesGate(pf, "Secret\r"));
  EXPECT_EQ(pf.Dump().find("Secret"), std::string::npos);  // shown as asterisks only
  EXPECT_EQ(pf.ReadHostFile(kFile), before);
  EXPECT_EQ(pf.Text(30, 16 - 14, 6), "******");  // scrolled up by 14 rows
}

TEST(PasswordGate, AWrongPasswordOrOneDifferingInCapitalsEnds) {
  for (const char* typed : {"Secrets", "secret", "SECRET", ""}) {
    HeadlessPlatform pf;
    LayOut(pf);
    SetPassword(pf, "Secret");
    const std::string before = pf.ReadHostFile(kFile);
    EXPECT_TRUE(RefusedAtGate(pf, std::string(typed) + "\r")) << typed << "\n" << pf.Dump();
    EXPECT_EQ(pf.AttrAt(1, 19), 0x07);
    EXPECT_EQ(pf.ReadHostFile(kFile), before) << typed;
    EXPECT_FALSE(pf.HostFileExists("DUKE3D\\tmp005.dat"));
  }
}

TEST(PasswordGate, TheQuitWordsEndAndAnotherMixIsAWrongEntry) {
  for (const char* word : {"quit", "Quit", "QUIT"}) {
    HeadlessPlatform pf;
    LayOut(pf);
    SetPassword(pf, "Secret");
    const std::string before = pf.ReadHostFile(kFile);
    pf.TypeKeys(std::string(word) + "\r");
    ASSERT_EQ(RunKov(pf), 0) << word;
    EXPECT_EQ(Trimmed(pf.Text(1, 19, 20)), "") << word;  // no refusal shown
    EXPECT_EQ(pf.ReadHostFile(kFile), before) << word;
  }
  HeadlessPlatform pf;
  LayOut(pf);
  SetPassword(pf, "Secret");
  EXPECT_TRUE(RefusedAtGate(pf, "quIT\r"));
}

TEST(PasswordGate, APasswordWrittenByHandIsComparedPlainAndThenStoredAsAHash) {
  HeadlessPlatform pf;
  LayOut(pf);
  kovtest::WritePlainPassword(pf, "Opensesame");  // ten characters, more than the dialogs allow
  // Unscrambling a file of digits and letters changes nothing, so it reads
  // as written.
  HeadlessPlatform wrong;
  LayOut(wrong);
  kovtest::WritePlainPassword(wrong, "Opensesame");
  EXPECT_TRUE(RefusedAtGate(wrong, "opensesame\r"));

  EXPECT_TRUE(PassesGate(pf, "Opensesame\r")) << pf.Dump();
  const std::string file = pf.ReadHostFile(kFile);
  EXPECT_TRUE(Scrambled(file));
  EXPECT_EQ(StoredLine(pf).rfind("$y$", 0), 0u);
  pf.Crt().SetMode({});
  EXPECT_TRUE(PassesGate(pf, "Opensesame\r"));
}

TEST(PasswordGate, AHandWrittenLineIsCutToTenCharacters) {
  HeadlessPlatform pf;
  LayOut(pf);
  kovtest::WritePlainPassword(pf, "abcdefghijXYZ");
  EXPECT_TRUE(PassesGate(pf, "abcdefghij\r")) << pf.Dump();
}

TEST(PasswordGate, AHandWrittenPasswordWithAnImageByteCanNeverMatch) {
  HeadlessPlatform pf;
  LayOut(pf);
  const std::string odd = std::string("a") + "\x85";
  kovtest::WritePlainPassword(pf, odd);
  EXPECT_TRUE(RefusedAtGate(pf, odd + "\r"));
}

// ---- The bypass setting ------------------------------------------------------------------

struct BypassCase {
  const char* setting;  // KOVSET.INI, or nullptr for none
  const char* sw;
  bool skips;
};

class PasswordBypass : public ::testing::TestWithParam<BypassCase> {};

TEST_P(PasswordBypass, SkipsTheGateOnlyWhenTheInstallationAllowsIt) {
  const BypassCase& c = GetParam();
  HeadlessPlatform pf;
  LayOut(pf);
  SetPassword(pf, "Secret");
  if (c.setting != nullptr) pf.WriteHostFile("DUKE3D\\KOVSET.INI", c.setting);
  const std::string before = pf.ReadHostFile(kFile);
  pf.TypeKeys("Secret\r");
  ASSERT_EQ(RunKov(pf, {c.sw}), kScriptEnd);
  if (c.skips) {
    // Nothing was asked: the closing note took the first key, and the main
    // screen waits for the mouse.
    EXPECT_EQ(pf.KeysLeft(), 6u);
    EXPECT_EQ(pf.Text(35, 2, 8), "KOV v2.0");
  } else {
    EXPECT_EQ(pf.KeysLeft(), 0u);
    EXPECT_EQ(Trimmed(pf.Row(24)), "Just press [Ctrl + Q] to quit.") << pf.Dump();
  }
  EXPECT_EQ(pf.ReadHostFile(kFile), before);
}

INSTANTIATE_TEST_SUITE_P(Settings, PasswordBypass,
                         ::testing::Values(BypassCase{nullptr, "$LNPD", false},
                                           BypassCase{"PasswordBypass=off\r\n", "$LNPD", false},
                                           BypassCase{"PasswordBypass=yes\r\n", "$LNPD", false},
                                           BypassCase{"; PasswordBypass=on\r\n", "$LNPD", false},
                                           BypassCase{"PasswordBypass=on\r\n", "$LNPD", true},
                                           BypassCase{"[kov]\r\npasswordbypass = ON\r\n", "$LNPD",
                                                      true},
                                           BypassCase{"PasswordBypass=on\r\n", "$lnpd", false},
                                           BypassCase{"PasswordBypass=on\r\n", "", false}));

TEST(PasswordBypass, TheSkippedGateWritesTheMakerAndScramblesAgain) {
  HeadlessPlatform pf;
  LayOut(pf);
  kovtest::WritePlainPassword(pf, "abc");
  pf.WriteHostFile("DUKE3D\\KOVSET.INI", "PasswordBypass=on\r\n");
  pf.TypeKey(platform::key::kCtrlQ);
  auto k = std::make_unique<kov::Kov>(pf, std::vector<std::string>{"$LNPD"});
  // Run the start-up until the closing note, then look at what the gate
  // left: row 14 has scrolled to row 0, so check the file instead.
  ASSERT_EQ(platform::RunGuarded(pf, [&k] { kov::StartUp(*k); }), 0);
  EXPECT_TRUE(k->allowPasswordBypass);
  EXPECT_TRUE(Scrambled(pf.ReadHostFile(kFile)));  // a plain file is scrambled on the way
}

TEST(PasswordBypass, TheMakerLineFollowsVerifyingAndAMissingFileIsReported) {
  HeadlessPlatform pf;
  LayOut(pf);
  pf.WriteHostFile("DUKE3D\\KOVSET.INI", "PasswordBypass=on\r\n");
  // Stop the report right after the gate: no KOV.TXT check can stop it, so
  // look at the screen through the writes instead.
  struct Seen {
    std::vector<std::pair<int, std::string>> writes;
  } seen;
  pf.Crt().SetWriteObserver(
      [](void* ctx, std::string_view bytes, int, int row) {
        static_cast<Seen*>(ctx)->writes.emplace_back(row, std::string(bytes));
      },
      &seen);
  ASSERT_EQ(RunKov(pf, {"$LNPD"}), kScriptEnd);
  pf.Crt().SetWriteObserver(nullptr, nullptr);
  std::string row14, row20, row21;
  for (const auto& [row, text] : seen.writes) {
    if (text.find_first_of("\r\n") != std::string::npos) continue;
    if (row == 14 && row14.size() < 40) row14 += text;
    if (row == 20 && row20.empty()) row20 = text;
    if (row == 21 && row21.empty()) row21 = text;
  }
  EXPECT_EQ(row14, "Verifying : OskaMarle Productions");
  EXPECT_EQ(row20, "Cannot find 'gen3dl.dll'");
  EXPECT_EQ(row21, kAbort);
  EXPECT_FALSE(pf.HostFileExists(kFile));
}

// ---- Scrambling -----------------------------------------------------------------------------

TEST(Scramble, ScramblingTwiceOrUnscramblingPlainLettersChangesNothing) {
  HeadlessPlatform pf;
  LayOut(pf);
  auto k = kovtest::ReadyState(pf);
  pf.WriteHostFile(kFile, "Abc09xyz\r\n$y$./\r\n");
  kov::UnscrambleFile(*k);
  EXPECT_EQ(pf.ReadHostFile(kFile), "Abc09xyz\r\n$y$./\r\n");
  kov::ScrambleFile(*k);
  const std::string once = pf.ReadHostFile(kFile);
  EXPECT_TRUE(Scrambled(once));
  EXPECT_EQ(once.size(), std::string("Abc09xyz\r\n$y$./\r\n").size());
  EXPECT_EQ(once.substr(10, 1) + once.substr(12), "$$./\r\n");  // punctuation passes unchanged
  kov::ScrambleFile(*k);
  EXPECT_EQ(pf.ReadHostFile(kFile), once);
  kov::UnscrambleFile(*k);
  EXPECT_EQ(pf.ReadHostFile(kFile), "Abc09xyz\r\n$y$./\r\n");
  EXPECT_FALSE(pf.HostFileExists("DUKE3D\\tmp005.dat"));
  EXPECT_TRUE(Lines(pf).empty());
}

TEST(Scramble, TheImagesAreDistinctHighBytes) {
  HeadlessPlatform pf;
  LayOut(pf);
  auto k = kovtest::ReadyState(pf);
  const std::string all = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  pf.WriteHostFile(kFile, all + "\r\n");
  kov::ScrambleFile(*k);
  const std::string line = FirstLine(pf.ReadHostFile(kFile));
  ASSERT_EQ(line.size(), all.size());
  std::set<unsigned char> images;
  for (char c : line) {
    const auto b = static_cast<unsigned char>(c);
    EXPECT_GE(b, 0x80);
    images.insert(b);
  }
  EXPECT_EQ(images.size(), all.size());
}

TEST(Scramble, MissingFileAndUnwritableTemporaryFileAreReported) {
  HeadlessPlatform pf;
  LayOut(pf);
  auto k = kovtest::ReadyState(pf);
  kov::ScrambleFile(*k);
  EXPECT_EQ(Lines(pf), (std::vector<std::string>{"Cannot find 'gen3dl.dll'", kAbort}));

  HeadlessPlatform blocked;
  LayOut(blocked);
  auto kb = kovtest::ReadyState(blocked);
  blocked.WriteHostFile(kFile, "abc\r\n");
  std::filesystem::create_directories(blocked.HostPath("DUKE3D\\tmp005.dat"));
  kov::ScrambleFile(*kb);
  EXPECT_EQ(Lines(blocked), (std::vector<std::string>{"Cannot write file 'TMP005.DAT'",
                                                      std::string(" \xAF \x92") + "boting..."}));
  EXPECT_EQ(blocked.ReadHostFile(kFile), "abc\r\n");
}

// ---- The change screen ------------------------------------------------------------------

struct ChangeCase {
  const char* name;
  std::string keys;
  std::vector<std::string> screen;
  std::string passesWith;  // the password afterwards
};

class ChangePassword : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangePassword, RefusesOrChangesAndEnds) {
  const ChangeCase& c = GetParam();
  HeadlessPlatform pf;
  LayOut(pf);
  SetPassword(pf, "Old1");
  pf.TypeKeys(c.keys);
  // A refusal is a failed run; a changed password a finished one.
  const int expected = c.screen.back() == "Complete..." ? 0 : 1;
  ASSERT_EQ(RunKov(pf, {"/N_PASSWORD"}), expected) << pf.Dump();
  EXPECT_EQ(Lines(pf), c.screen) << pf.Dump();
  EXPECT_TRUE(Scrambled(pf.ReadHostFile(kFile)));
  EXPECT_FALSE(pf.HostFileExists("DUKE3D\\tmp005.dat"));
  const std::string stored = StoredLine(pf);
  EXPECT_EQ(stored.rfind("$y$", 0), 0u) << stored;
  for (const char* entry : {"Old1", "New2", "New3"})
    EXPECT_EQ(stored.find(entry), std::string::npos) << entry;
  pf.Crt().SetMode({});
  EXPECT_TRUE(PassesGate(pf, c.passesWith + "\r")) << c.name;
}

const std::vector<std::string> kAsked = {"Change Password System", "Verifying : Found", "",
                                         "Enter Old Password?"};

std::vector<std::string> Screen(std::vector<std::string> rest) {
  std::vector<std::string> all = kAsked;
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ChangePassword,
    ::testing::Values(
        ChangeCase{"WrongOld", "old1\r", Screen({"- ****Incorrect Password", kAbort}), "Old1"},
        ChangeCase{"QuitAsNew", "Old1\rQuit\r",
                   Screen({"- ****", "Enter New Password?  ( Maximum of 8 Characters )", "- ****",
                           "", "The Password cannot be Quit", kAbort}),
                   "Old1"},
        ChangeCase{"TooLong", "Old1\rninechars\r",
                   Screen({"- ****", "Enter New Password?  ( Maximum of 8 Characters )",
                           "- Password has to many characters", kAbort}),
                   "Old1"},
        ChangeCase{"Mismatch", "Old1\rNew2\rNew3\r",
                   Screen({"- ****", "Enter New Password?  ( Maximum of 8 Characters )", "- ****",
                           "Confirm New Password?", "- ****", "Passwords do not match", kAbort}),
                   "Old1"},
        ChangeCase{"Changed", "Old1\rNew2\rNew2\r",
                   Screen({"- ****", "Enter New Password?  ( Maximum of 8 Characters )", "- ****",
                           "Confirm New Password?", "- ****", "Please Wait...", "Complete..."}),
                   "New2"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ChangePassword, WithoutAPasswordFileThereIsNothingToChange) {
  HeadlessPlatform pf;
  LayOut(pf);
  ASSERT_EQ(RunKov(pf, {"/n_password"}), 1);
  EXPECT_EQ(Lines(pf),
            (std::vector<std::string>{"Change Password System", "Verifying : Not Found",
                                      "Yer cannot change the Password,", "when there is no one."}));
  EXPECT_FALSE(pf.HostFileExists(kFile));
  EXPECT_EQ(pf.Delays(), std::vector<int>{100});
}

TEST(ChangePassword, TheOldPasswordNoLongerPasses) {
  HeadlessPlatform pf;
  LayOut(pf);
  SetPassword(pf, "Old1");
  pf.TypeKeys("Old1\rNew2\rNew2\r");
  ASSERT_EQ(RunKov(pf, {"/N_PASSWORD"}), 0);
  pf.Crt().SetMode({});
  EXPECT_TRUE(RefusedAtGate(pf, "Old1\r"));
}

// ---- The show screen --------------------------------------------------------------------

TEST(ShowPasswordScreen, ShowsTheWindowsFileOrSaysThereIsNone) {
  HeadlessPlatform pf;
  LayOut(pf);
  SetPassword(pf, "Secret");
  ASSERT_EQ(RunKov(pf, {"$KILH"}), 1);
  EXPECT_EQ(Lines(pf), (std::vector<std::string>{"There is no Password", kAbort}));

  pf.Crt().SetMode({});
  pf.WriteHostFile("WINDOWS\\GEN3DL.DLL", "Hello12345678\r\nmore\r\n");
  ASSERT_EQ(RunKov(pf, {"$KILH"}), 0);
  EXPECT_EQ(Lines(pf), (std::vector<std::string>{"The Current Password is Hello12345", "THANX"}));
}

// ---- A lock that is never lost ----------------------------------------------------------

// The program is killed between erasing gen3dl.dll and renaming tmp005.dat
// into its place (the rename fails and ends the run): the next start takes
// the finished copy back and still asks for the same password.
TEST(PasswordLock, ARewriteInterruptedBeforeItsRenameKeepsThePassword) {
  HeadlessPlatform pf;
  LayOut(pf);
  SetPassword(pf, "Secret");
  pf.Fs().SetFaultHook([](std::string_view op, std::string_view path) {
    return op == "rename" && path == "tmp005.dat" ? platform::err::kDiskWriteError : 0;
  });
  EXPECT_EQ(RunKov(pf), platform::err::kDiskWriteError);  // before the prompt
  ASSERT_FALSE(pf.HostFileExists(kFile));
  ASSERT_TRUE(pf.HostFileExists("DUKE3D\\tmp005.dat"));
  pf.Fs().SetFaultHook(nullptr);

  pf.Crt().SetMode({});
  EXPECT_TRUE(RefusedAtGate(pf, "Other\r")) << pf.Dump();
  EXPECT_TRUE(pf.HostFileExists(kFile));
  EXPECT_FALSE(pf.HostFileExists("DUKE3D\\tmp005.dat"));
  pf.Crt().SetMode({});
  EXPECT_TRUE(PassesGate(pf, "Secret\r")) << pf.Dump();
  EXPECT_TRUE(Scrambled(pf.ReadHostFile(kFile)));
}

// When the file cannot be rewritten (here a folder stands in the way of
// tmp005.dat), the line is unscrambled in memory: the right password
// passes, a wrong one is refused, and the file stays as it was.
TEST(PasswordLock, AFileThatCannotBeRewrittenIsUnscrambledInMemory) {
  HeadlessPlatform pf;
  LayOut(pf);
  SetPassword(pf, "Secret");
  const std::string before = pf.ReadHostFile(kFile);
  std::filesystem::create_directories(pf.HostPath("DUKE3D\\tmp005.dat"));
  EXPECT_TRUE(PassesGate(pf, "Secret\r")) << pf.Dump();
  EXPECT_NE(pf.Dump().find("Cannot write file 'TMP005.DAT'"), std::string::npos);
  EXPECT_EQ(pf.ReadHostFile(kFile), before);
  pf.Crt().SetMode({});
  EXPECT_TRUE(RefusedAtGate(pf, "Secrets\r"));
  EXPECT_EQ(pf.ReadHostFile(kFile), before);

  // A password written by hand is let through too, and stays as written.
  HeadlessPlatform plain;
  LayOut(plain);
  kovtest::WritePlainPassword(plain, "Duke");
  std::filesystem::create_directories(plain.HostPath("DUKE3D\\tmp005.dat"));
  EXPECT_TRUE(PassesGate(plain, "Duke\r")) << plain.Dump();
}

// A hash with another method or cost than the launcher's own is a damaged
// file: refused at once, before anything is typed, and never computed.
TEST(PasswordLock, AForeignOrCostlyHashIsRefusedAtOnce) {
  // yescrypt at a cost that takes seconds and hundreds of megabytes.
  const char random[16] = "0123456789abcde";
  char costly[CRYPT_GENSALT_OUTPUT_SIZE] = {};
  ASSERT_NE(crypt_gensalt_rn("$y$", 9, random, sizeof random, costly, sizeof costly), nullptr);
  const std::vector<std::string> hashes = {
      std::string(costly) + "$" + std::string(43, 'A'),
      "$6$rounds=999999999$abcdefgh$" + std::string(86, 'A'),  // 10^9 rounds of SHA-512
      "$y$j9T$abcdefghij",                                     // cut short
      "$2b$31$" + std::string(53, 'a'),                        // bcrypt at its highest cost
  };
  for (const std::string& hash : hashes) {
    SCOPED_TRACE(hash);
    HeadlessPlatform pf;
    LayOut(pf);
    kovtest::WritePlainPassword(pf, hash);
    pf.TypeKeys("Secret\r");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunKov(pf), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(Trimmed(pf.Row(19)), "The password file 'gen3dl.dll' is damaged") << pf.Dump();
    EXPECT_EQ(Trimmed(pf.Row(20)), kAbort);
    EXPECT_EQ(pf.KeysLeft(), 7u);  // nothing was asked for
    EXPECT_TRUE(Scrambled(pf.ReadHostFile(kFile).substr(1)));
  }
}

// The launcher writes no core file while it runs, whatever the limit it
// was given: SIGQUIT in the middle of the start-up leaves none.
TEST(PasswordLock, SigquitLeavesNoCoreFile) {
  class QuitOnFirstPause : public HeadlessPlatform {
   protected:
    void HostDelay(int) override { ::raise(SIGQUIT); }
  };
  const auto dir =
      std::filesystem::temp_directory_path() / ("kov-core-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const pid_t pid = ::fork();
  if (pid == 0) {
    rlimit unlimited{};
    ::getrlimit(RLIMIT_CORE, &unlimited);
    unlimited.rlim_cur = unlimited.rlim_max;
    ::setrlimit(RLIMIT_CORE, &unlimited);
    ::signal(SIGQUIT, SIG_DFL);
    if (::chdir(dir.c_str()) != 0) ::_exit(2);
    QuitOnFirstPause pf;
    LayOut(pf);
    RunKov(pf);
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGQUIT);
  EXPECT_FALSE(WCOREDUMP(status));
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    left.push_back(e.path().filename());
  EXPECT_TRUE(left.empty()) << left.front();
  std::filesystem::remove_all(dir);
}

// The lock is the launcher's own: a program it starts keeps the user's core
// limit.
TEST(PasswordLock, TheUsersCoreLimitStaysForTheProgramsStarted) {
  struct Seen {
    rlimit core{};
    int dumpable = -1;
  };
  class SeeOnFirstPause : public HeadlessPlatform {
   public:
    std::optional<Seen> seen;

   protected:
    void HostDelay(int ms) override {
      if (!seen) {
        seen.emplace();
        ::getrlimit(RLIMIT_CORE, &seen->core);
        seen->dumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
      }
      HeadlessPlatform::HostDelay(ms);
    }
  };
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_CORE, &before), 0);
  const int dumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
  SeeOnFirstPause pf;
  LayOut(pf);
  RunKov(pf);
  ASSERT_TRUE(pf.seen);
  EXPECT_EQ(pf.seen->core.rlim_cur, before.rlim_cur);
  EXPECT_EQ(pf.seen->dumpable, 0);
  EXPECT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), dumpable) << "given back after the run";
}

}  // namespace
