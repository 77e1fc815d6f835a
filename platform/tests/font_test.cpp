// The loadable character set: loading and giving back the standard set, a
// set kept per terminal between machines, the file read with care, and the
// terminal renderer drawing with it.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/font/font_file.h"
#include "platform/font/screen_font.h"
#include "platform/headless/headless.h"
#include "platform/term/renderer.h"
#include "platform/testing/scratch.h"

namespace {

namespace fs = std::filesystem;
using platform::FontFile;
using platform::GlyphTable;
using platform::HeadlessPlatform;
using platform::RomGlyphs;

// A set with a capital A of Fraktur for byte 0x92 and for 'A'.
GlyphTable Fraktur() {
  GlyphTable t = RomGlyphs();
  t['A'] = U'\U0001D504';
  t[0x92] = U'\U0001D504';
  return t;
}

using platform::testing::TempDir;

void Attach(HeadlessPlatform& pf, const fs::path& folder, const std::string& id) {
  pf.Font().Attach(std::make_unique<FontFile>(folder, id));
}

void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

TEST(ScreenFont, StartsWithTheRomSetAndLoadsOnlyDrawableSets) {
  HeadlessPlatform pf;
  EXPECT_TRUE(pf.Font().IsRom());
  EXPECT_EQ(pf.Font().Glyph(0x92), U'\u00C6');
  EXPECT_EQ(pf.Font().Utf8(0xCD), "\u2550");

  const std::uint64_t before = pf.Font().Revision();
  EXPECT_TRUE(pf.Font().Load(Fraktur()));
  EXPECT_EQ(pf.Font().Utf8(0x92), "\U0001D504");
  EXPECT_NE(pf.Font().Revision(), before);

  // A set that would send the terminal an escape, a combining mark or a wide
  // character is refused whole.
  for (char32_t bad :
       {U'\x1B', U'\x9B', U'\u0301', U'\u200B', U'\uFE0F', U'\u4E00', char32_t{0xD800}}) {
    GlyphTable t = RomGlyphs();
    t[0x41] = bad;
    const std::uint64_t rev = pf.Font().Revision();
    EXPECT_FALSE(pf.Font().Load(t)) << static_cast<unsigned>(bad);
    EXPECT_EQ(pf.Font().Revision(), rev);
    EXPECT_EQ(pf.Font().Glyph(0x92), U'\U0001D504');
  }

  pf.Font().LoadRomFont();
  EXPECT_TRUE(pf.Font().IsRom());
  EXPECT_EQ(pf.Font().ByteOf(U'\u00C6'), 0x92);
}

TEST(ScreenFont, ALoadedSetIsKeptForItsTerminalOnly) {
  TempDir dir;
  HeadlessPlatform loader, sameTerminal, otherTerminal;
  Attach(loader, dir.path(), "tty136.4-100");
  Attach(sameTerminal, dir.path(), "tty136.4-100");
  Attach(otherTerminal, dir.path(), "tty136.5-200");

  ASSERT_TRUE(loader.Font().Load(Fraktur()));
  // A program started later in the same terminal draws with it ...
  HeadlessPlatform later;
  Attach(later, dir.path(), "tty136.4-100");
  EXPECT_EQ(later.Font().Glyph(0x92), U'\U0001D504');
  // ... and so does one that was running, once it looks again.
  sameTerminal.Font().Refresh();
  EXPECT_EQ(sameTerminal.Font().Table(), Fraktur());
  otherTerminal.Font().Refresh();
  EXPECT_TRUE(otherTerminal.Font().IsRom());

  // The text mode set gives the terminal its standard set back.
  later.Font().LoadRomFont();
  EXPECT_FALSE(fs::exists(dir.path() / "tty136.4-100.font"));
  loader.Font().Refresh();
  EXPECT_TRUE(loader.Font().IsRom());
}

TEST(ScreenFont, ASetForTheProgramAloneLeavesTheTerminalsSetAlone) {
  TempDir dir;
  HeadlessPlatform pf;
  Attach(pf, dir.path(), "tty136.4-100");
  ASSERT_TRUE(pf.Font().Load(Fraktur()));
  const auto kept = fs::last_write_time(dir.path() / "tty136.4-100.font");

  GlyphTable braille;
  for (int b = 0; b < 256; ++b) braille[static_cast<std::size_t>(b)] = U'\u2800' + b;
  const std::uint64_t rev = pf.Font().Revision();
  ASSERT_TRUE(pf.Font().LoadForProgram(braille));
  EXPECT_EQ(pf.Font().Utf8(0xFF), "\u28FF");
  EXPECT_NE(pf.Font().Revision(), rev);
  // The terminal still keeps the user's set: a program started now, or
  // after this one was killed, draws with it.
  HeadlessPlatform next;
  Attach(next, dir.path(), "tty136.4-100");
  EXPECT_EQ(next.Font().Table(), Fraktur());
  EXPECT_EQ(fs::last_write_time(dir.path() / "tty136.4-100.font"), kept);

  // Refused whole like a load.
  GlyphTable bad = braille;
  bad[7] = 0x1B;
  EXPECT_FALSE(pf.Font().LoadForProgram(bad));
  EXPECT_EQ(pf.Font().Table(), braille);
  // Putting back the set that was in force.
  ASSERT_TRUE(pf.Font().LoadForProgram(Fraktur()));
  EXPECT_EQ(pf.Font().Glyph(0x92), U'\U0001D504');
}

TEST(ScreenFont, AProgramThatLoadedASetIsSeenByItsCallerAfterwards) {
  TempDir dir;
  HeadlessPlatform pf;
  Attach(pf, dir.path(), "tty136.4-100");
  pf.WriteHostFile("FONT.COM", "stand-in");
  pf.SetStandIn("FONT.COM", [&](HeadlessPlatform&, const platform::StartRecord&) {
    // Another process of the terminal, with a store of its own.
    FontFile other(dir.path(), "tty136.4-100");
    const GlyphTable t = Fraktur();
    EXPECT_TRUE(other.Write(&t));
  });
  pf.RunProgram("C:\\FONT.COM", "");
  EXPECT_EQ(pf.Font().Glyph(0x92), U'\U0001D504');
}

TEST(FontFile, ADamagedOrForeignFileMeansTheStandardSet) {
  const std::string good = platform::EncodeFontFile(Fraktur());
  ASSERT_EQ(platform::DecodeFontFile(good), Fraktur());
  std::string badSum = good;
  badSum[20] ^= 1;
  // A glyph that cannot be drawn, with a sum that fits it.
  GlyphTable escape = RomGlyphs();
  escape['A'] = 0x1B;
  const std::string badGlyph = platform::EncodeFontFile(escape);

  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"cut short", [&](const fs::path& p) { WriteBytes(p, good.substr(0, 500)); }},
      {"longer", [&](const fs::path& p) { WriteBytes(p, good + "x"); }},
      {"empty", [&](const fs::path& p) { WriteBytes(p, ""); }},
      {"another mark", [&](const fs::path& p) { WriteBytes(p, "KOVFONT2" + good.substr(8)); }},
      {"wrong check sum", [&](const fs::path& p) { WriteBytes(p, badSum); }},
      {"a control glyph", [&](const fs::path& p) { WriteBytes(p, badGlyph); }},
      {"a link to a good file",
       [&](const fs::path& p) {
         WriteBytes(p.string() + ".real", good);
         fs::create_symlink(p.string() + ".real", p);
       }},
      {"a folder", [&](const fs::path& p) { fs::create_directory(p); }},
      {"a pipe", [&](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  if (::geteuid() == 0) {
    all.push_back({"another user's", [&](const fs::path& p) {
                     WriteBytes(p, good);
                     ASSERT_EQ(::chown(p.c_str(), 1, 1), 0);
                   }});
  }
  for (const Case& c : all) {
    TempDir dir;
    c.make(dir.path() / "t.font");
    HeadlessPlatform pf;
    Attach(pf, dir.path(), "t");
    EXPECT_TRUE(pf.Font().IsRom()) << c.what;
  }
}

TEST(FontFile, IsWrittenWholeAndSaysWhenItCannotBe) {
  TempDir dir;
  HeadlessPlatform pf;
  Attach(pf, dir.path(), "t");
  ASSERT_TRUE(pf.Font().Load(Fraktur()));
  // No temporary file is left beside the set.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
  EXPECT_EQ((fs::status(dir.path() / "t.font").permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write);

  // A set that cannot be kept is in force for the program, and it is told.
  HeadlessPlatform lost;
  Attach(lost, dir.path() / "missing", "t");
  EXPECT_FALSE(lost.Font().Load(Fraktur()));
  EXPECT_EQ(lost.Font().Glyph(0x92), U'\U0001D504');
}

TEST(FontFile, TerminalNamesAreCheckedBeforeTheyNameAFile) {
  for (const char* good : {"tty136.4-100", "a", "tty_4.0-1"})
    EXPECT_TRUE(platform::ValidTerminalId(good)) << good;
  for (const char* bad : {"", "../x", "a/b", ".hidden", "a b", "x\n",
                          "0123456789012345678901234567890123456789012345678901234567890123456"})
    EXPECT_FALSE(platform::ValidTerminalId(bad)) << bad;
}

// A program on a pseudo-terminal of its own: a child process in a session
// of its own whose controlling terminal is the pseudo-terminal's slave. It
// runs body, sends its answer back and lives on until Release.
class OnTerminal {
 public:
  OnTerminal(int slave, const std::function<std::string()>& body) {
    int answer[2];
    EXPECT_EQ(::pipe(answer), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(answer[0]);
      ::setsid();
      ::ioctl(slave, TIOCSCTTY, 0);
      ::unsetenv(platform::kTerminalVariable);
      // Nothing may climb out of the child into the test runner, which
      // would run the remaining tests a second time.
      std::string said;
      try {
        said = body();
      } catch (...) {
        ::_exit(1);
      }
      [[maybe_unused]] const ssize_t w = ::write(answer[1], said.data(), said.size());
      ::close(answer[1]);
      for (;;) ::pause();
    }
    ::close(answer[1]);
    char buf[256];
    ssize_t n;
    while ((n = ::read(answer[0], buf, sizeof buf)) > 0)
      said_.append(buf, static_cast<std::size_t>(n));
    ::close(answer[0]);
  }
  ~OnTerminal() { Release(); }
  const std::string& Said() const { return said_; }
  // The program ends, and its session with it.
  void Release() {
    if (pid_ <= 0) return;
    EndUnreaped();
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // The program ends but is not reaped: it stays a zombie, its number and
  // start time still in /proc, until Release.
  void EndUnreaped() {
    ::kill(pid_, SIGKILL);
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  }

 private:
  pid_t pid_ = -1;
  std::string said_;
};

struct Pty {
  Pty() { EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
  ~Pty() {
    ::close(slave);
    ::close(master);
  }
  // "pts-7" for /dev/pts/7.
  std::string Name() const {
    std::string name = ::ptsname(master);
    name.erase(0, 5);
    name[3] = '-';
    return name;
  }
  int master = -1, slave = -1;
};

TEST(TerminalIdentity, EachTerminalKeepsItsOwnSetAndAGoneTerminalsSetGoesWithIt) {
  TempDir dir;
  const auto keepFraktur = [&dir] {
    const std::optional<std::string> id = platform::ControllingTerminalId();
    if (!id) return std::string("none");
    FontFile(dir.path(), *id).Write(&static_cast<const GlyphTable&>(Fraktur()));
    return *id;
  };
  const auto idAndSet = [&dir] {
    const std::optional<std::string> id = platform::ControllingTerminalId();
    if (!id) return std::string("none");
    return *id + (FontFile(dir.path(), *id).Read() ? " kept" : " standard");
  };
  auto a = std::make_unique<Pty>();
  Pty b;
  const std::string nameA = a->Name();
  auto onA = std::make_unique<OnTerminal>(a->slave, keepFraktur);
  OnTerminal onB(b.slave, idAndSet);
  // Named by the device and its session: two terminals, two names, and the
  // set chosen in one is not the other's.
  const std::string idA = onA->Said();
  ASSERT_EQ(idA.rfind(nameA + "-", 0), 0u) << idA;
  EXPECT_TRUE(platform::ValidTerminalId(idA));
  EXPECT_EQ(onB.Said().rfind(b.Name() + "-", 0), 0u) << onB.Said();
  EXPECT_TRUE(onB.Said().ends_with(" standard")) << onB.Said();
  EXPECT_TRUE(platform::TerminalStillThere(idA));

  // A terminal that had A's device before, its session long gone (a
  // process number that is free again): its set goes at the next clearing,
  // the sets of the terminals still there stay.
  const pid_t dead = platform::testing::DeadPid();
  const std::string before = nameA + "-" + std::to_string(dead) + ".1";
  EXPECT_FALSE(platform::TerminalStillThere(before));
  ASSERT_TRUE(FontFile(dir.path(), before).Write(&static_cast<const GlyphTable&>(Fraktur())));
  WriteBytes(dir.path() / (before + ".Ab12Cd"), "half written");
  WriteBytes(dir.path() / "tty5.0-1234.font", "an old name");
  platform::RemoveGoneTerminals(dir.path());
  EXPECT_FALSE(fs::exists(dir.path() / (before + ".font")));
  EXPECT_FALSE(fs::exists(dir.path() / (before + ".Ab12Cd")));
  EXPECT_FALSE(fs::exists(dir.path() / "tty5.0-1234.font"));
  EXPECT_TRUE(fs::exists(dir.path() / (idA + ".font")));

  // A's session leader ends: while it is a zombie not yet reaped, its
  // terminal counts as gone all the same.
  onA->EndUnreaped();
  EXPECT_FALSE(platform::TerminalStillThere(idA));
  platform::RemoveGoneTerminals(dir.path());
  EXPECT_FALSE(fs::exists(dir.path() / (idA + ".font")));

  // A is reaped; a new terminal (which may well get A's device again)
  // starts with the standard set, and A's goes.
  onA->Release();
  a.reset();
  Pty c;
  OnTerminal onC(c.slave, idAndSet);
  EXPECT_NE(onC.Said().substr(0, onC.Said().find(' ')), idA);
  EXPECT_TRUE(onC.Said().ends_with(" standard")) << onC.Said();
  EXPECT_FALSE(platform::TerminalStillThere(idA));
  platform::RemoveGoneTerminals(dir.path());
  EXPECT_FALSE(fs::exists(dir.path() / (idA + ".font")));
}

// Sets XDG_RUNTIME_DIR for one test and puts it back.
class RuntimeDir {
 public:
  explicit RuntimeDir(const fs::path& dir) {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old;
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  ~RuntimeDir() {
    if (old_)
      ::setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
  }

 private:
  std::optional<std::string> old_;
};

TEST(FontFolder, APrivateFolderInTheRuntimeDirElseOneOfTheUsersOwnInTmp) {
  TempDir run;
  {
    RuntimeDir env(run.path());
    const auto folder = platform::FontFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, run.path() / "kov-fonts");
    struct stat st {};
    ASSERT_EQ(::lstat(folder->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  // A runtime folder that others may write to is not used.
  fs::permissions(run.path(), fs::perms::all);
  RuntimeDir env(run.path());
  const auto folder = platform::FontFolder();
  if (folder) {
    EXPECT_EQ(folder->parent_path(), fs::path("/tmp"));
  }
}

TEST(FontRenderer, DrawsTheLoadedGlyphsAndRedrawsWholeWhenTheSetChanges) {
  platform::Screen screen;
  screen.Write("\x92\xE1orting");
  platform::ScreenFont font;
  platform::TermRenderer r;
  r.UseFont(&font);
  const std::string first = r.Render(platform::ComposeFrame(screen));
  EXPECT_NE(first.find("\u00C6\u00DForting"), std::string::npos);
  EXPECT_EQ(r.Render(platform::ComposeFrame(screen)), "");  // nothing changed

  GlyphTable t = Fraktur();
  t[0xE1] = U'\U0001D51F';
  ASSERT_TRUE(font.Load(t));
  EXPECT_FALSE(r.Valid());
  const std::string again = r.Render(platform::ComposeFrame(screen));
  EXPECT_NE(again.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(again.find("\U0001D504\U0001D51Forting"), std::string::npos);
}

}  // namespace
