// The launcher in a real terminal (tmux) with a real font program as KOV.INI
// line 7: from the font's run at the end of the start-up on, the terminal
// shows the suite's texts in the font's letters.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fonts/fonts.h"
#include "launcher/tests/e2e_fixture.h"
#include "platform/cp437.h"
#include "platform/testing/tmux.h"

namespace {

namespace fs = std::filesystem;
using platform::tmux::Session;

// A CP437 text as the terminal shows it with a face loaded.
std::string InFace(fonts::Face face, std::string_view text) {
  const platform::GlyphTable t = fonts::Glyphs(face);
  std::string out;
  for (unsigned char c : text) platform::cp437::AppendUtf8(out, t[c]);
  return out;
}

class KovFontInTerminal : public kovtest::DemoDriveTest {
 protected:
  void SetUp() override {
    kovtest::DemoDriveTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    char tmpl[] = "/tmp/kov-fonts-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    run_ = tmpl;
  }
  void TearDown() override {
    if (!run_.empty()) fs::remove_all(run_);
    kovtest::DemoDriveTest::TearDown();
  }
  fs::path run_;
};

TEST_F(KovFontInTerminal, TheChosenFontDrawsTheStartUpsEndAndTheMainScreen) {
  // KOV.INI with MEDIEVAL.COM as the font program, in the installation's
  // font folder.
  fs::create_directories(Game() / "FONTS");
  fs::copy_file(bin_ / "MEDIEVAL.COM", Game() / "FONTS" / "MEDIEVAL.COM");
  const char* lines[] = {"[KOV v2.0]",
                         "DUKE3D.GRP",
                         "DIRDAT.DAT",
                         "SETUP.EXE",
                         "BUILD.EXE",
                         "EDITART.EXE",
                         "C:\\DUKE3D\\FONTS\\MEDIEVAL.COM",
                         "",
                         "v1.3D",
                         "KOV v2.0 (c) 1997 OskaMarle Productions - Freeware"};
  {
    std::ofstream ini(Game() / "KOV.INI", std::ios::binary | std::ios::trunc);
    for (const char* l : lines) ini << l << "\r\n";
  }
  Session s({.argv = {(bin_ / "kov").string()},
             .env = {"DOS_DRIVE_C=" + drive_.string(), "XDG_RUNTIME_DIR=" + run_.string(),
                     "KOV_TERMINAL="},
             .cwd = Game()});
  ASSERT_TRUE(s.Started());
  ASSERT_TRUE(s.WaitFor("Enter New Password")) << s.Capture();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor("Enter Password")) << s.Capture();
  s.SendKeys({"Enter"});

  const std::string quit = InFace(fonts::Face::kMedieval, "Just press [Ctrl + Q] to quit.");
  ASSERT_TRUE(s.WaitFor(quit)) << s.Capture();
  s.SendText("x");
  const std::string title = InFace(fonts::Face::kMedieval, "KOV v2.0");
  ASSERT_TRUE(s.WaitFor(InFace(fonts::Face::kMedieval, "\"V\" = Screen Saver"))) << s.Capture();
  EXPECT_NE(s.Line(2).find(title), std::string::npos) << s.Capture();
  // The frame stays as code page 437 draws it.
  EXPECT_EQ(s.Line(3).substr(0, 3), "\u2560");
}

}  // namespace
