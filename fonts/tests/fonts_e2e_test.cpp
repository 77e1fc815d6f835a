// The font programs in real terminals (tmux): a font program started in one
// terminal changes the glyphs that terminal shows, for the program that
// started it and for the programs started there later, until a text mode
// set gives the standard set back; another terminal is not touched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/testing/paths.h"
#include "platform/testing/tmux.h"

namespace {

namespace fs = std::filesystem;
using platform::tmux::Session;

// The probe's first row in the standard set and in BLOODY.COM's bold Fraktur.
constexpr const char* kRomRow =
    " \u00BB \u00C6\u00DForting... \u03A3 \u2554\u2550\u2557\u2593\u25A0";
constexpr const char* kBloodyRow =
    " \u00BB \U0001D56C\U0001D587\U0001D594\U0001D597\U0001D599\U0001D58E\U0001D593\U0001D58C..."
    " \U0001D598 \u2554\u2550\u2557\u2593\u25A0";
// "probe" in bold Fraktur.
constexpr const char* kBloodyProbe = "\U0001D595\U0001D597\U0001D594\U0001D587\U0001D58A";

class FontsInTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::tmux::Available()) GTEST_SKIP() << "no tmux";
    bin_ = platform::testing::BinDir();
    char tmpl[] = "/tmp/kov-fonts-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    run_ = tmpl;
  }
  void TearDown() override {
    if (!run_.empty()) fs::remove_all(run_);
  }

  platform::tmux::Options Probe() const {
    return {.argv = {(bin_ / "FPROBE").string(), "C:\\BLOODY.COM", "C:\\FPROBE"},
            .env = {"DOS_DRIVE_C=" + bin_.string(), "XDG_RUNTIME_DIR=" + run_.string(),
                    "KOV_TERMINAL="}};
  }

  fs::path bin_, run_;
};

TEST_F(FontsInTerminal, AFontProgramChangesItsTerminalUntilATextModeSet) {
  Session a(Probe());
  Session b(Probe());
  ASSERT_TRUE(a.Started() && b.Started());
  ASSERT_TRUE(a.WaitFor("probe 0")) << a.Capture();
  ASSERT_TRUE(b.WaitFor("probe 0")) << b.Capture();
  EXPECT_EQ(a.Line(1), kRomRow);

  // The font program ends; its set stays in the terminal it ran in.
  a.SendText("f");
  ASSERT_TRUE(a.WaitFor(std::string(kBloodyProbe) + " 1")) << a.Capture();
  EXPECT_EQ(a.Line(1), kBloodyRow);

  // The other terminal, and a program started there now, keep the standard set.
  b.SendText("x");
  ASSERT_TRUE(b.WaitFor("probe 1")) << b.Capture();
  b.SendText("n");
  ASSERT_TRUE(b.WaitFor("probe 0")) << b.Capture();
  EXPECT_EQ(b.Line(1), kRomRow);

  // A program started later in the first terminal draws with the loaded set.
  a.SendText("n");
  ASSERT_TRUE(a.WaitFor(std::string(kBloodyProbe) + " 0")) << a.Capture();
  EXPECT_EQ(a.Line(1), kBloodyRow);
  a.SendText("q");
  ASSERT_TRUE(a.WaitFor(std::string(kBloodyProbe) + " 2")) << a.Capture();

  // The text mode set gives the standard set back, to later programs too.
  a.SendText("r");
  ASSERT_TRUE(a.WaitFor("probe 3")) << a.Capture();
  EXPECT_EQ(a.Line(1), kRomRow);
  a.SendText("n");
  ASSERT_TRUE(a.WaitFor("probe 0")) << a.Capture();
  EXPECT_EQ(a.Line(1), kRomRow);

  a.SendText("q");
  ASSERT_TRUE(a.WaitFor("probe 4")) << a.Capture();
  a.SendText("q");
  b.SendText("q");
  ASSERT_TRUE(b.WaitFor("probe 2")) << b.Capture();
  b.SendText("q");
  ASSERT_TRUE(a.WaitForExit());
  ASSERT_TRUE(b.WaitForExit());
  EXPECT_EQ(a.ExitStatus(), 0);
  EXPECT_EQ(b.ExitStatus(), 0);
}

}  // namespace
