// The self-extractor: what it writes, what it refuses, and the real
// program with its archive appended.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "installer/extractor/sfx.h"
#include "platform/testing/paths.h"
#include "platform/testing/scratch.h"

namespace {

namespace fs = std::filesystem;
using kovsfx::Entry;
using Kind = kovsfx::Entry::Kind;
using platform::testing::DeadPid;

// Reads in binary so that CR LF, 0x1A and zero bytes come back unchanged. A file that cannot be
// opened gives an empty string, the same as an empty file, so a test for emptiness needs its own
// check that the file exists.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An outer folder that holds only the extraction folder "here" (and what a
// test puts beside it on purpose).
class ExtractorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kovsfx-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    outer_ = tmpl;
    here_ = outer_ / "here";
    fs::create_directory(here_);
    // Extract works from this descriptor of the folder, not from a path. O_CLOEXEC keeps it from
    // the programs that the last test starts.
    fd_ = ::open(here_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when the folder may not have been
    // opened; fd_ is then still -1.
    if (fd_ >= 0) ::close(fd_);
    std::error_code ec;
    // The error_code form does not throw, so a failed removal cannot hide the result of the test
    // itself.
    fs::remove_all(outer_, ec);
  }

  // Runs the extractor on here_ and gathers the messages it reports. Clearing first means that
  // lines_ holds the messages of the latest run alone, which the checks on front(), back() and
  // size() rely on.
  kovsfx::Outcome Extract(const std::string& archive) {
    lines_.clear();
    return kovsfx::Extract(archive.data(), archive.size(), fd_,
                           [this](const std::string& l) { lines_.push_back(l); });
  }
  // The names in a folder, sorted.
  static std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    // The iterator also gives names that begin with a dot, so a forgotten temporary shows up in
    // the comparisons. It does not go into subfolders.
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting lets the tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Looks at the owner's run bit, 0100. A file that is missing also gives false.
  static bool Runnable(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && (st.st_mode & 0100) != 0;
  }

  fs::path outer_, here_;
  int fd_ = -1;
  std::vector<std::string> lines_;
};

TEST_F(ExtractorTest, RoundTripWritesEveryFileWholeAndMarksProgramsRunnable) {
  // 70000 bytes are 136 blocks of 512 and 368 bytes more, so the last block is part filled and its
  // padding must not reach the file. The pattern runs 3, 10, 17 and so on, wrapping after 255 to
  // 6, and passes through all 256 byte values, zero included.
  std::string big(70000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + 3);
  const std::vector<Entry> entries = {
      {"BLOODY.COM", "font program\r\n\x1a\x00", 0644},  // runnable by its name
      {"SS1", big, 0755},                                // runnable by its mode
      {"EGAVGA.BGI", "driver", 0644},
      {"EMPTY.DAT", "", 0644},
      {"SUB", "", 0755, Kind::kDirectory},
      {"./SUB/NESTED.CHR", "stroked font", 0644},
  };
  const kovsfx::Outcome out = Extract(kovsfx::Pack(entries));
  EXPECT_TRUE(out.Clean());
  // Five files and the folder SUB: a folder counts as written too.
  EXPECT_EQ(out.written, 6);
  EXPECT_EQ(Slurp(here_ / "BLOODY.COM"), entries[0].data);
  EXPECT_EQ(Slurp(here_ / "SS1"), big);
  EXPECT_EQ(Slurp(here_ / "EGAVGA.BGI"), "driver");
  // Slurp could not tell an empty file from a missing one, so existence and size are checked
  // apart.
  EXPECT_TRUE(fs::exists(here_ / "EMPTY.DAT"));
  EXPECT_EQ(fs::file_size(here_ / "EMPTY.DAT"), 0u);
  // The leading "./" of the entry's name is dropped, and the file lands in the folder made by the
  // entry before it.
  EXPECT_EQ(Slurp(here_ / "SUB" / "NESTED.CHR"), "stroked font");
  EXPECT_TRUE(Runnable(here_ / "BLOODY.COM"));
  EXPECT_TRUE(Runnable(here_ / "SS1"));
  EXPECT_FALSE(Runnable(here_ / "EGAVGA.BGI"));
  // No temporary is left, nothing is written beside the folder.
  EXPECT_EQ(Names(here_),
            (std::vector<std::string>{"BLOODY.COM", "EGAVGA.BGI", "EMPTY.DAT", "SS1", "SUB"}));
  EXPECT_EQ(Names(outer_), std::vector<std::string>{"here"});
  EXPECT_EQ(lines_.front(), "Extracting BLOODY.COM");
}

TEST_F(ExtractorTest, AnExistingFileIsReplacedWhole) {
  // The stream is a temporary that closes at the end of the statement, so the old text is on disk
  // before the extraction. It has 37 characters against 3 in the new one; a write over it without
  // truncation would leave a tail.
  std::ofstream(here_ / "GREEK.COM") << "an old and longer version of the font";
  EXPECT_TRUE(Extract(kovsfx::Pack({{"GREEK.COM", "new", 0644}})).Clean());
  EXPECT_EQ(Slurp(here_ / "GREEK.COM"), "new");
}

// One entry to be refused: "what" names the case in the test's name and in failures, "reason" is
// the exact end of the message expected.
struct Unsafe {
  const char* what;
  Entry entry;
  const char* reason;
};

class UnsafeEntryTest : public ExtractorTest, public ::testing::WithParamInterface<Unsafe> {};

TEST_P(UnsafeEntryTest, IsRefusedNamedAndNothingLeavesTheFolder) {
  const Unsafe& u = GetParam();
  // The entry sits between two good ones. FIRST.TXT gives the cases about letter case a name to
  // collide with, and LAST.TXT shows that a refusal does not end the extraction.
  const std::string archive =
      kovsfx::Pack({{"FIRST.TXT", "1", 0644}, u.entry, {"LAST.TXT", "2", 0644}});
  const kovsfx::Outcome out = Extract(archive);
  EXPECT_EQ(out.refused, 1) << u.what;
  EXPECT_EQ(out.written, 2);
  // A refused entry is no damage: the archive itself could be read to its end.
  EXPECT_FALSE(out.damaged);
  // The message repeats the name as the archive spells it, for example "Refused C:ESCAPE.TXT: an
  // absolute path".
  const std::string expected = "Refused " + u.entry.name + ": " + u.reason;
  EXPECT_NE(std::find(lines_.begin(), lines_.end(), expected), lines_.end())
      << u.what << ": " << testing::PrintToString(lines_);
  // A refused path must not leave its folders behind either: SUB of "SUB/../../ESCAPE.TXT" would
  // show here.
  EXPECT_EQ(Names(here_), (std::vector<std::string>{"FIRST.TXT", "LAST.TXT"})) << u.what;
  EXPECT_EQ(Names(outer_), std::vector<std::string>{"here"}) << u.what;
}

// Paths are judged by DOS rules as well: a backslash separates folders, and a drive letter makes a
// path absolute even with no slash after it. Links are refused whatever they point to.
INSTANTIATE_TEST_SUITE_P(
    Entries, UnsafeEntryTest,
    ::testing::Values(
        Unsafe{"absolute", {"/tmp/kovsfx-escape", "x", 0644}, "an absolute path"},
        Unsafe{"climbs", {"../ESCAPE.TXT", "x", 0644}, "a path that climbs out (\"..\")"},
        Unsafe{
            "climbs later", {"SUB/../../ESCAPE.TXT", "x", 0644}, "a path that climbs out (\"..\")"},
        Unsafe{"DOS climb", {"..\\ESCAPE.TXT", "x", 0644}, "a path that climbs out (\"..\")"},
        Unsafe{"drive", {"C:ESCAPE.TXT", "x", 0644}, "an absolute path"},
        Unsafe{"case of another name", {"first.txt", "x", 0644}, "the same DOS name as FIRST.TXT"},
        Unsafe{"case of another name as a folder",
               {"First.Txt/INNER.TXT", "x", 0644},
               "the same DOS name as FIRST.TXT"},
        Unsafe{"symlink", {"LINK.COM", "", 0777, Kind::kSymlink, "/etc/passwd"}, "a link"},
        Unsafe{"hardlink", {"HARD.COM", "", 0644, Kind::kHardlink, "/etc/passwd"}, "a link"},
        Unsafe{"device", {"NULL.DEV", "", 0666, Kind::kCharDevice}, "a device"},
        Unsafe{"fifo", {"PIPE", "", 0666, Kind::kFifo}, "a device"}),
    [](const ::testing::TestParamInfo<Unsafe>& p) {
      // GoogleTest takes only letters, digits and underscores in these names, so "DOS climb"
      // becomes "DOS_climb". Two cases must not end up with the same name.
      std::string n = p.param.what;
      for (char& c : n)
        if (c == ' ') c = '_';
      return n;
    });

// Names that DOS sees as one: only the first is written, and the listing
// that tells what an extraction writes agrees.
TEST_F(ExtractorTest, NamesThatDifferOnlyInCaseAreWrittenOnce) {
  const std::string archive = kovsfx::Pack({{"KOV.EXE", "first", 0755},
                                            {"kov.exe", "second", 0755},
                                            {"SS", "", 0755, Kind::kDirectory},
                                            {"Kov.Exe", "third", 0755},
                                            {"ss/SS1.EXE", "saver", 0755},
                                            {"SS/SS2.EXE", "saver", 0755}});
  const kovsfx::Outcome out = Extract(archive);
  // Refused are kov.exe, Kov.Exe and ss/SS1.EXE. The last one falls because its folder is spelled
  // otherwise than SS, although no file SS1.EXE exists yet.
  EXPECT_EQ(out.refused, 3);
  EXPECT_EQ(Names(here_), (std::vector<std::string>{"KOV.EXE", "SS"}));
  EXPECT_EQ(Slurp(here_ / "KOV.EXE"), "first");
  EXPECT_EQ(Names(here_ / "SS"), std::vector<std::string>{"SS2.EXE"});
  EXPECT_NE(
      std::find(lines_.begin(), lines_.end(), "Refused Kov.Exe: the same DOS name as KOV.EXE"),
      lines_.end())
      << testing::PrintToString(lines_);
  const auto listed = kovsfx::List(archive.data(), archive.size());
  ASSERT_TRUE(listed);
  std::vector<std::string> names;
  // Puts each item into one string, a folder as "SS/" and a file as "KOV.EXE=first", so that name,
  // kind, bytes and order are compared at once.
  for (const auto& l : *listed) names.push_back(l.name + (l.folder ? "/" : "=" + l.data));
  EXPECT_EQ(names, (std::vector<std::string>{"KOV.EXE=first", "SS/", "SS/SS2.EXE=saver"}));
  // A cut archive gives no listing at all, not the part that could be read.
  EXPECT_FALSE(kovsfx::List(archive.data(), archive.size() - 700));  // cut short
}

TEST_F(ExtractorTest, TemporariesOfAKilledExtractionAreClearedFromTheFoldersItWrites) {
  // The test's own process stands for an extraction that is still running, and DeadPid supplies
  // the number of one that is not.
  const std::string dead = std::to_string(DeadPid()), alive = std::to_string(::getpid());
  fs::create_directory(here_ / "SUB");
  for (const std::string& name : {".kovsfx-" + dead + "-0", ".kovsfx-" + alive + "-0",
                                  "SUB/.kovsfx-" + dead + "-12", ".kovtmp-" + dead + "-1"})
    std::ofstream(here_ / name) << "part";
  // The archive writes into both folders, so the clearing has to reach SUB as well as the top.
  EXPECT_TRUE(Extract(kovsfx::Pack({{"A.TXT", "a", 0644}, {"SUB/B.TXT", "b", 0644}})).Clean());
  // Its own are gone; a running extraction's and the platform's stay.
  EXPECT_EQ(Names(here_), (std::vector<std::string>{".kovsfx-" + alive + "-0",
                                                    ".kovtmp-" + dead + "-1", "A.TXT", "SUB"}));
  EXPECT_EQ(Names(here_ / "SUB"), std::vector<std::string>{"B.TXT"});
}

TEST_F(ExtractorTest, NeverWritesThroughALinkFoundOnTheDisk) {
  fs::create_directory(outer_ / "elsewhere");
  std::ofstream(outer_ / "elsewhere" / "VICTIM.TXT") << "keep";
  // Two places for a link: here as a folder on the way to an entry, below as the entry's own last
  // name. The first makes the entry fail, the second is replaced.
  fs::create_directory_symlink(outer_ / "elsewhere", here_ / "SUB");
  fs::create_symlink(outer_ / "elsewhere" / "VICTIM.TXT", here_ / "VICTIM.TXT");
  const kovsfx::Outcome out =
      Extract(kovsfx::Pack({{"SUB/NEW.TXT", "x", 0644}, {"VICTIM.TXT", "replaced", 0644}}));
  // This counts as failed, not refused: the entry's name is acceptable, and it is the disk that
  // stands in the way.
  EXPECT_EQ(out.failed, 1);  // SUB is no folder of ours
  EXPECT_EQ(Names(outer_ / "elsewhere"), std::vector<std::string>{"VICTIM.TXT"});
  EXPECT_EQ(Slurp(outer_ / "elsewhere" / "VICTIM.TXT"), "keep");
  // The link itself was replaced by the file.
  EXPECT_FALSE(fs::is_symlink(here_ / "VICTIM.TXT"));
  EXPECT_EQ(Slurp(here_ / "VICTIM.TXT"), "replaced");
}

TEST_F(ExtractorTest, ACutArchiveLeavesNoPartFileAndSaysSo) {
  const std::string whole =
      kovsfx::Pack({{"A.TXT", "a", 0644}, {"BIG.BIN", std::string(5000, 'b'), 0644}});
  // The header of A.TXT, its one padded data block, the header of BIG.BIN and then 1000 of its
  // 5000 bytes: the cut falls in the middle of the second file's data.
  const kovsfx::Outcome out = Extract(whole.substr(0, 512 + 512 + 512 + 1000));
  EXPECT_TRUE(out.damaged);
  // A.TXT was complete before the cut and stays. BIG.BIN must appear neither under its own name
  // nor as a temporary.
  EXPECT_EQ(Names(here_), std::vector<std::string>{"A.TXT"});
  ASSERT_FALSE(lines_.empty());
  // Finding the text at position 0 means that the line begins with it; the rest of the wording is
  // left open.
  EXPECT_EQ(lines_.back().rfind("The archive is damaged", 0), 0u) << lines_.back();
}

TEST_F(ExtractorTest, NamesWithControlBytesAreShownHarmlessly) {
  // ESC [2J would clear a terminal if it were printed as it is. The ".." makes the entry refused,
  // so its name appears in exactly one message.
  Extract(kovsfx::Pack({{"\x1b[2J/../X", "x", 0644}}));
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0], "Refused ?[2J/../X: a path that climbs out (\"..\")");
}

TEST(ExtractorTrailer, FoundOnlyWhenWholeAndInRange) {
  const std::string archive = "ARCHIVE";
  const std::string program = "ELF..." + archive + kovsfx::Trailer(archive.size());
  const auto span = kovsfx::FindAppended(program);
  ASSERT_TRUE(span);
  // The span leaves out both the program in front and the trailer behind: here offset 6 and size
  // 7.
  EXPECT_EQ(program.substr(span->offset, span->size), archive);
  EXPECT_FALSE(kovsfx::FindAppended("ELF without an archive"));
  EXPECT_FALSE(kovsfx::FindAppended("AB" + kovsfx::Trailer(3)));  // longer than the file
}

// Every input that the fuzzer ever found troublesome, replayed.
TEST_F(ExtractorTest, KeptFuzzInputsAreReadSafely) {
  const fs::path kept = platform::testing::SourceDir() / "installer" / "extractor" / "regressions";
  int replayed = 0;
  for (const auto& e : fs::directory_iterator(kept)) {
    if (!e.is_regular_file() || e.path().filename() == "README") continue;
    const std::string bytes = Slurp(e.path());
    Extract(bytes);
    // The inputs may be broken in different ways, so the outcome is not checked, just that nothing
    // appears beside the folder.
    EXPECT_EQ(Names(outer_), std::vector<std::string>{"here"}) << e.path();
    // Empties the folder so that one input's files cannot affect the next. The folder itself must
    // stay, since fd_ refers to it.
    for (const auto& f : fs::directory_iterator(here_)) fs::remove_all(f.path());
    ++replayed;
  }
  // An empty folder of inputs would otherwise pass without testing anything.
  EXPECT_GT(replayed, 0);
}

// The real program: kovpack appends an archive to kovsfx, and the result,
// started in a folder with no words, fills that folder.
TEST_F(ExtractorTest, PackedProgramExtractsIntoItsCurrentDirectory) {
  const fs::path bin = platform::testing::BinDir();
  std::ofstream(outer_ / "MEDIEVAL.COM") << "font";
  std::ofstream(outer_ / "SANS.CHR") << "chr";
  const fs::path sfx = outer_ / "_setup.exe";
  const pid_t pack = ::fork();
  // The child becomes kovpack, given the output, the bare extractor and then the files to append.
  // If exec fails it leaves by _exit, so that it does not run on as a second copy of the test.
  if (pack == 0) {
    ::execl((bin / "kovpack").c_str(), "kovpack", sfx.c_str(), (bin / "kovsfx").c_str(),
            (outer_ / "MEDIEVAL.COM").c_str(), (outer_ / "SANS.CHR").c_str(), nullptr);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pack, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // With the sources gone, the contents can come from the appended archive alone.
  fs::remove(outer_ / "MEDIEVAL.COM");
  fs::remove(outer_ / "SANS.CHR");

  const pid_t run = ::fork();
  if (run == 0) {
    // Standard output goes to /dev/null to keep the extractor's messages out of the test's own
    // output.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    // The folder is changed in the child, so the test's own current directory stays. Status 126
    // tells a failed chdir from a failed exec, 127.
    if (::chdir(here_.c_str()) != 0) ::_exit(126);
    ::execl(sfx.c_str(), "_setup.exe", nullptr);
    ::_exit(127);
  }
  ::waitpid(run, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Names(here_), (std::vector<std::string>{"MEDIEVAL.COM", "SANS.CHR"}));
  EXPECT_EQ(Slurp(here_ / "MEDIEVAL.COM"), "font");
  // The source was made by a plain stream, without run bits, so the bit here comes from the name's
  // .COM.
  EXPECT_TRUE(Runnable(here_ / "MEDIEVAL.COM"));
  EXPECT_FALSE(Runnable(here_ / "SANS.CHR"));
}

}  // namespace
