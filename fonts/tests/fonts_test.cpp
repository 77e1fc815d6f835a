// The five font programs: what each set draws, the programs run headless,
// from the launcher, and as the real binaries.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cwchar>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fonts/fonts.h"
#include "launcher/tests/fixture.h"
#include "platform/font/font_file.h"
#include "platform/headless/headless.h"
#include "platform/testing/paths.h"
#include "platform/testing/tmux.h"

namespace {

namespace fs = std::filesystem;
using fonts::Face;
using fonts::Glyphs;
using platform::HeadlessPlatform;
using platform::RomGlyphs;

// 55 bytes count as letters: 26 capitals, 26 small ones and the three decorated bytes. The tests
// below hold every other byte to its standard glyph, so a newly decorated byte must be added here
// too.
bool IsLetter(int b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == 0x92 || b == 0xE1 || b == 0xE4;
}

class EachFace : public ::testing::TestWithParam<Face> {};

TEST_P(EachFace, DrawsTheDecoratedBytesAsItsLettersAndKeepsTheSymbols) {
  const platform::GlyphTable t = Glyphs(GetParam());
  EXPECT_TRUE(platform::DrawableTable(t));
  // "\x92borting...", "\x92\xE1orting..." and the name fields' 0xE4 read as words.
  EXPECT_EQ(t[0x92], t['A']);
  EXPECT_EQ(t[0xE1], t['b']);
  EXPECT_EQ(t[0xE4], t['s']);
  for (int b = 0; b < 256; ++b) {
    const auto i = static_cast<std::size_t>(b);
    // Both directions are checked: a letter left at its standard glyph fails, and so does a symbol
    // that a face has redrawn.
    if (IsLetter(b)) {
      EXPECT_NE(t[i], RomGlyphs()[i]) << "byte " << b << " has no look of the face";
    } else {
      EXPECT_EQ(t[i], RomGlyphs()[i]) << "byte " << b << " changed";
    }
  }
  // No two letters look the same.
  std::set<char32_t> letters;
  // A set drops duplicates, so two letters sharing a glyph would leave fewer than 26 + 26 = 52.
  // The decorated bytes stay out, since they repeat A, b and s on purpose.
  for (int b = 'A'; b <= 'Z'; ++b) letters.insert(t[static_cast<std::size_t>(b)]);
  for (int b = 'a'; b <= 'z'; ++b) letters.insert(t[static_cast<std::size_t>(b)]);
  EXPECT_EQ(letters.size(), 52u);
}

TEST_P(EachFace, EveryGlyphTakesOneCell) {
  // wcwidth answers by the current LC_CTYPE; in the plain "C" locale it would not know these code
  // points. The last line of the test sets "C" again, so that later tests in this process do not
  // inherit UTF-8.
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  const platform::GlyphTable t = Glyphs(GetParam());
  for (int b = 0x20; b < 256; ++b) {
    if (!IsLetter(b)) continue;
    const char32_t cp = t[static_cast<std::size_t>(b)];
    EXPECT_EQ(::wcwidth(static_cast<wchar_t>(cp)), 1) << std::hex << static_cast<unsigned>(cp);
  }
  std::setlocale(LC_CTYPE, "C");
}

TEST_P(EachFace, TheProgramLoadsItsSetAndSaysNothing) {
  HeadlessPlatform pf;
  // The inner check sees what Run returns, the outer one how the guarded run ended. Both are
  // needed, because a program that halts inside Run never reaches the inner check.
  EXPECT_EQ(platform::RunGuarded(pf, [&] { EXPECT_EQ(fonts::Run(pf, {}, GetParam()), 0); }), 0);
  EXPECT_EQ(pf.Font().Table(), Glyphs(GetParam()));
  for (int row = 1; row <= pf.Crt().Rows(); ++row)
    EXPECT_EQ(kovtest::Trimmed(pf.Row(row)), "") << row;
  // An empty list shows that the program asked for no pause either.
  EXPECT_TRUE(pf.Delays().empty());
}

INSTANTIATE_TEST_SUITE_P(Fonts, EachFace, ::testing::ValuesIn(fonts::kAllFaces),
                         [](const ::testing::TestParamInfo<Face>& p) {
                           std::string name = fonts::ProgramName(p.param);
                           // Test names may hold letters and digits but no dot, so "BLOODY.COM" is
                           // cut to "BLOODY".
                           return name.substr(0, name.find('.'));
                         });

TEST(Fonts, EachFaceHasALookOfItsOwn) {
  std::set<char32_t> capitalA;
  // One byte stands for the whole face: five faces must give five different glyphs for 0x92, or
  // the set comes out smaller than kAllFaces.
  for (Face f : fonts::kAllFaces) capitalA.insert(Glyphs(f)[0x92]);
  EXPECT_EQ(capitalA.size(), std::size(fonts::kAllFaces));
}

// ---- From the launcher --------------------------------------------------------------

// The launcher's installation with a real font program as KOV.INI line 7;
// the program runs in-process on the same machine, as a started program of
// the same terminal would.
void LayOutWithFont(HeadlessPlatform& pf, Face face) {
  kovtest::Install in;
  in.iniLines[6] = std::string("C:\\DUKE3D\\FONTS\\") + fonts::ProgramName(face);
  kovtest::LayOut(pf, in);
  pf.WriteHostFile(std::string("DUKE3D\\FONTS\\") + fonts::ProgramName(face), "font program");
  pf.SetStandIn(
      fonts::ProgramName(face),
      [face](HeadlessPlatform& m, const platform::StartRecord&) { fonts::Run(m, {}, face); });
  // With an empty password, the "\r" that the tests type first is enough to pass the gate.
  kovtest::WritePlainPassword(pf, "");
}

TEST(FontsFromTheLauncher, TheMainScreenIsDrawnInTheChosenFont) {
  HeadlessPlatform pf;
  LayOutWithFont(pf, Face::kBloody);
  pf.TypeKeys("\r ");  // the password, then past the closing note
  ASSERT_EQ(kovtest::RunKov(pf), kovtest::kScriptEnd);
  // Text gives the characters as written, DrawnRow what the loaded set makes of them. The title is
  // therefore still "KOV v2.0" here, while the drawn row has its letters in Fraktur and "2.0"
  // unchanged.
  EXPECT_EQ(pf.Text(35, 2, 8), "KOV v2.0");
  EXPECT_NE(pf.DrawnRow(2).find("\U0001D576\U0001D57A\U0001D581 \U0001D59B2.0"), std::string::npos)
      << pf.DrawnRow(2);
}

TEST(FontsFromTheLauncher, NoFontShowsTheStandardGlyphsEvenAfterAnEarlierFont) {
  HeadlessPlatform pf;
  LayOutWithFont(pf, Face::kGreek);
  // Without this load the check for the standard set at the end would pass even if the launcher
  // did nothing about the font.
  ASSERT_TRUE(pf.Font().Load(Glyphs(Face::kGreek)));  // left by an earlier run
  pf.TypeKeys("\r ");
  ASSERT_EQ(kovtest::RunKov(pf, {"/NOFONT"}), kovtest::kScriptEnd);
  // No program was started, so the standard set came back through the launcher itself and not
  // through a font program.
  EXPECT_TRUE(pf.Starts().empty());
  EXPECT_TRUE(pf.Font().IsRom());
  EXPECT_NE(pf.DrawnRow(2).find("KOV v2.0"), std::string::npos) << pf.DrawnRow(2);
}

// ---- The programs themselves ------------------------------------------------------------

struct Ran {
  // Stays -1 when the pipe could not be made or the program did not exit by itself.
  int status = -1;
  std::string output;  // standard output and standard error
};

// Runs a built program with extra environment, standard input closed.
Ran RunProgram(const fs::path& exe, const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string v(*e);
    // Inherited values are left out because a lookup takes the first match: a copy from the tests'
    // own environment would hide the one in extraEnv.
    if (v.starts_with("KOV_TERMINAL=") || v.starts_with("XDG_RUNTIME_DIR=")) continue;
    env.push_back(v);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  // These pointers lead into the strings of env, so env must not grow or change from here until
  // the fork.
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string path = exe.string();
  char* argv[] = {path.data(), nullptr};
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ::close(0);
    ::setsid();  // no controlling terminal: the identity comes from the environment
    ::execve(argv[0], argv, envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  Ran r;
  char buf[512];
  // read returns 0 once every write end is closed, which is why the parent closed its own first.
  // Reading to the end before waitpid also keeps a child with much output from blocking on a full
  // pipe while the parent waits for it.
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
    r.output.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  // A status of 127 can mean that execve failed in the child; death by a signal gives -1.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

class FontPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kov-fonts-run-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    run_ = tmpl;
  }
  void TearDown() override { fs::remove_all(run_); }
  fs::path run_;
};

TEST_F(FontPrograms, EachBinaryKeepsItsSetForTheTerminalItWasStartedIn) {
  for (Face face : fonts::kAllFaces) {
    const fs::path exe = platform::testing::BinDir() / fonts::ProgramName(face);
    ASSERT_TRUE(fs::exists(exe)) << exe;
    // All faces use the same folder and terminal name, so each program has to replace the set kept
    // by the one before it. KOV_TERMINAL names the terminal, and the same name finds the kept file
    // below.
    const Ran r = RunProgram(exe, {"XDG_RUNTIME_DIR=" + run_.string(), "KOV_TERMINAL=tty9.9-1"});
    EXPECT_EQ(r.status, 0) << fonts::ProgramName(face);
    EXPECT_EQ(r.output, "") << fonts::ProgramName(face);
    platform::FontFile kept(run_ / "kov-fonts", "tty9.9-1");
    EXPECT_EQ(kept.Read(), Glyphs(face)) << fonts::ProgramName(face);
  }
}

TEST(FontProgram, ASetThatCannotBeKeptForTheTerminalIsReported) {
  HeadlessPlatform pf;
  // The store's folder does not exist, so the set cannot be written there, and Run has to report
  // it with status 1 and a line on the screen.
  pf.Font().Attach(std::make_unique<platform::FontFile>(pf.DriveC() / "no such folder", "t"));
  EXPECT_EQ(fonts::Run(pf, {}, Face::kScribble), 1);
  EXPECT_EQ(kovtest::Trimmed(pf.Row(1)), "Cannot keep the screen font for this terminal");
}

}  // namespace
