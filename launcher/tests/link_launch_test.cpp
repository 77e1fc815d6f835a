// GO! with the machine's links: two whole launchers, each on a drive of its
// own and in a process of its own, set up a modem game in their dialogs
// (one answers, one dials the host and port typed as the phone number),
// and the game's driver (the DOS link test program) of each meets the
// other's over DOSBox's modems; then both are back at their main screens.
// A malformed link setting gets the suite's error box and starts nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/kov.h"
#include "launcher/tests/fixture.h"
#include "launcher/tests/game_fixture.h"
#include "platform/exec/dosbox.h"
#include "platform/testing/link_peers.h"
#include "platform/testing/paths.h"
#include "platform/testing/scratch.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::testing::Child;
using platform::testing::Slurp;

// A launcher's run from its start to its main screen after GO!, in a
// child process: the empty password, a key at the note, the link prompt
// ("2", a modem) with the modem dialog's answers, then GO!. What it left:
// RESULT holds "main screen" when the main screen was drawn again, else
// the screen.
class Launcher {
 public:
  Launcher(std::string message, std::map<std::string, std::string> settings,
           std::string dialogAnswers)
      : msg_(std::move(message)),
        settings_(std::move(settings)),
        answers_(std::move(dialogAnswers)) {}

  void Start() {
    child_.emplace([this] {
      platform::HeadlessPlatform pf(scratch_.path());
      kovtest::LayOut(pf);
      kovtest::WritePlainPassword(pf, "");
      fs::remove(pf.HostPath("DUKE3D\\COMMIT.EXE"));
      fs::copy_file(platform::testing::BinDir() / "linktest.exe",
                    pf.HostPath("DUKE3D\\COMMIT.EXE"));
      // The modem dials twice more if the other side is not there yet.
      pf.WriteHostFile("DUKE3D\\LINK.IN", msg_ + "\r\n3\r\n");
      pf.SetStandIn("KOVFONT.COM",
                    [](platform::HeadlessPlatform&, const platform::StartRecord&) {});
      pf.SetRealStarts(true);
      pf.SetHostEnv("XDG_CACHE_HOME", (scratch_.path() / "cache").string());
      for (const auto& [name, value] : settings_) pf.SetHostEnv(name, value);
      pf.TypeKeys("\r ");
      pf.AddClick(38, 10);  // the link method
      pf.TypeKeys("2" + answers_);
      pf.AddClick(19, 17);  // GO!
      kovtest::RunKov(pf);
      const bool main = pf.Dump().find("\"V\" = Screen Saver") != std::string::npos &&
                        pf.Starts().size() >= 2 &&
                        pf.Starts().back().program.ends_with("KOVFONT.COM");
      pf.WriteHostFile("RESULT", main ? "main screen" : pf.Dump());
      return 0;
    });
  }
  // What the game received and how it ended, once the launcher is done.
  std::string Finish() {
    EXPECT_EQ(child_->Wait(90s), 0) << msg_;
    EXPECT_EQ(Slurp(scratch_.path() / "RESULT"), "main screen") << msg_;
    return Slurp(scratch_.path() / "DUKE3D" / "LINK.OUT");
  }
  std::string CommitDat() const { return Slurp(scratch_.path() / "DUKE3D" / "COMMIT.DAT"); }

 private:
  std::string msg_;
  std::map<std::string, std::string> settings_;
  std::string answers_;
  platform::testing::TempDir scratch_;
  std::optional<Child> child_;
};

TEST(LinkLaunch, TwoLaunchersPlayAModemGameTheCallerDiallingTheHostAndPortTyped) {
  if (!platform::testing::HasDosBox()) GTEST_SKIP() << "DOSBox is not installed";
  const std::string port = std::to_string(platform::testing::FreePort(SOCK_STREAM));
  // Modem 1 of the list, COM port, speed 57600, answer (1) or dial (0),
  // tone, no statistics, the phone number.
  Launcher a("answering", {{"DOS_COM1", "modem:" + port}}, "1\r1\r5\r1\r1\r0\r\r");
  Launcher b("calling", {{"DOS_COM4", "modem"}}, "1\r4\r5\r0\r1\r0\r127.0.0.1:" + port + "\r");
  a.Start();
  b.Start();
  const std::string answered = a.Finish();
  const std::string called = b.Finish();
  EXPECT_NE(answered.find("M:RING\r\nM:CONNECT 57600\r\nR:calling\r\nD:DONE\r\n"),
            std::string::npos)
      << answered;
  EXPECT_NE(called.find("M:CONNECT 57600\r\nR:answering\r\nD:DONE\r\n"), std::string::npos)
      << called;
  EXPECT_NE(b.CommitDat().find("PHONENUMBER = \"127.0.0.1:" + port + "\"\r\n"), std::string::npos);
  EXPECT_NE(b.CommitDat().find("COMPORT = 4\r\n"), std::string::npos);
}

// ---- Malformed settings -------------------------------------------------------------

class LinkRefusal : public kovtest::GameTest {
 protected:
  LinkRefusal() {
    pf.SetStandIn("KOVFONT.COM", [](platform::HeadlessPlatform&, const platform::StartRecord&) {});
    pf.SetRealStarts(true);
    fs::remove(pf.HostPath("DUKE3D\\COMMIT.EXE"));
    fs::copy_file(platform::testing::BinDir() / "linktest.exe", pf.HostPath("DUKE3D\\COMMIT.EXE"));
    // A name service that knows no host.
    pf.Exec().SetResolver([](const std::string&) { return std::nullopt; });
  }
};

TEST_F(LinkRefusal, GetsTheErrorBoxNamingTheVariableAndStartsNoDosBox) {
  const std::pair<std::pair<const char*, const char*>, std::string> cases[] = {
      {{"DOS_IPX", ":::"}, "DOS_IPX=:::: not serve[:PORT] or HOST[:PORT]"},
      {{"DOS_COM1", "nullmodem:listen:99999"}, "DOS_COM1: port 99999 is not 1 to 65535"},
      {{"DOS_COM5", "modem"}, "DOS_COM5: DOS has COM1 to COM4 only"},
      {{"DOS_COM2", "fax"}, "DOS_COM2=fax: not a null modem or modem"},
      {{"DOS_IPX", "player-a.example"}, "DOS_IPX: cannot find the host player-a.example"},
  };
  SetOpt(0, "/q2\r\n");
  SetOpt(2, "ipx\r\n");
  k->menu.players = "2";
  for (const auto& [setting, refusal] : cases) {
    for (const auto& [name, value] : cases) pf.SetHostEnv(name.first, std::nullopt);
    pf.SetHostEnv(setting.first, setting.second);
    log.clear();
    pf.TypeKeys("x");  // for the box
    kov::LaunchMultiplayer(*k);

    const platform::StartRecord& commit = pf.Starts()[pf.Starts().size() - 2];
    EXPECT_EQ(commit.program, "COMMIT.EXE");
    EXPECT_FALSE(commit.started);
    EXPECT_EQ(commit.refusal, refusal);
    EXPECT_TRUE(WroteAt(refusal.substr(0, 56), 12, 12, kovtest::kRedOnBlack)) << pf.Dump();
    EXPECT_TRUE(WroteAt("Program: COMMIT.EXE", 12, 13, kovtest::kRedOnBlack));
    EXPECT_EQ(pf.KeysLeft(), 0u);  // the box waited for its key
    EXPECT_EQ(pf.Starts().back().program, "C:\\DUKE3D\\FONTS\\KOVFONT.COM");  // then on as usual
    EXPECT_FALSE(fs::exists(platform::dosbox::LogFile(pf.Exec().Env())));     // no DOSBox ran
    // Nothing lost: the options and the game's file as GO! leaves them.
    EXPECT_EQ(Opt(2), "ipx\r\n");
    EXPECT_EQ(k->menu.players, "2");
    EXPECT_NE(pf.ReadHostFile("DUKE3D\\COMMIT.DAT").find("COMMTYPE = 3\r\n"), std::string::npos);
  }
}

}  // namespace
