#include "platform/dos/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <functional>
#include <string>

#include "platform/headless/headless.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Host names in drive C's root folder, to see that no temporary is left.
std::vector<std::string> HostNames(const HeadlessPlatform& pf) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(pf.DriveC())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(TextFile, LinesAreCutAt255AndReadingPastTheEndGivesEmptyLines) {
  HeadlessPlatform pf;
  std::string longLine(300, 'a');
  longLine[254] = 'Z';
  pf.WriteHostFile("IN.TXT", "short\r\n" + longLine + "\r\nlf only\nlast");
  TextFile f(pf, "in.txt");
  f.Reset();
  EXPECT_EQ(f.ReadLn(), "short");
  EXPECT_EQ(f.ReadLn(), std::string(254, 'a') + "Z");
  EXPECT_EQ(f.ReadLn(), "lf only");
  EXPECT_FALSE(f.Eof());
  EXPECT_EQ(f.ReadLn(), "last");
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.ReadLn(), "");
  EXPECT_EQ(f.ReadLn(), "");
  EXPECT_TRUE(f.Eof());
  f.Close();
}

TEST(TextFile, CtrlZEndsTheText) {
  HeadlessPlatform pf;
  pf.WriteHostFile("Z.TXT", "one\r\ntwo\x1Athree\r\nfour\r\n");
  TextFile f(pf, "Z.TXT");
  ASSERT_EQ(f.TryReset(), 0);
  EXPECT_EQ(f.ReadLn(), "one");
  EXPECT_EQ(f.ReadLn(), "two");
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.ReadLn(), "");
}

TEST(TextFile, RewriteWritesCrLfAndReplacesTheFileWholeOnClose) {
  HeadlessPlatform pf;
  pf.WriteHostFile("KOV.INI", "old line 1\r\nold line 2\r\n");
  {
    TextFile f(pf, "kov.ini");  // found without regard to case
    f.Rewrite();
    f.WriteLn("new");
    f.Write("a");
    f.Write("b");
    f.WriteLn();
    // Until Close the old text is intact.
    EXPECT_EQ(pf.ReadHostFile("KOV.INI"), "old line 1\r\nold line 2\r\n");
    f.Close();
  }
  EXPECT_EQ(pf.ReadHostFile("KOV.INI"), "new\r\nab\r\n");
  EXPECT_EQ(HostNames(pf), std::vector<std::string>{"KOV.INI"});

  // A new file takes the name as spelled.
  {
    TextFile f(pf, "NewName.Dat");
    f.Rewrite();
    f.WriteLn("x");
    f.Close();
  }
  EXPECT_EQ(HostNames(pf), (std::vector<std::string>{"KOV.INI", "NewName.Dat"}));
  EXPECT_EQ(pf.ReadHostFile("NEWNAME.DAT"), "x\r\n");

  // Only Close commits: a rewrite whose writer is unwound (here by the
  // run-time error of a read that fails half way) is dropped whole, a new
  // file and the rewrite of an old one alike.
  pf.WriteHostFile("IN.TXT", "line\r\n");
  for (const char* name : {"NewName.Dat", "FRESH.DAT"}) {
    try {
      TextFile in(pf, "IN.TXT");
      in.Reset();
      TextFile out(pf, name);
      out.Rewrite();
      out.WriteLn(in.ReadLn());
      out.WriteLn("half");
      in.Close();
      in.ReadLn();  // a run-time error: the file is not open
      ADD_FAILURE() << "no run-time error";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.code, err::kFileNotOpen);
    }
  }
  EXPECT_EQ(pf.ReadHostFile("NEWNAME.DAT"), "x\r\n");
  EXPECT_EQ(HostNames(pf), (std::vector<std::string>{"IN.TXT", "KOV.INI", "NewName.Dat"}));
  fs::remove(pf.HostPath("IN.TXT"));

  // An empty rewrite leaves an empty file.
  TextFile e(pf, "KOV.INI");
  e.Rewrite();
  e.Close();
  EXPECT_TRUE(pf.HostFileExists("KOV.INI"));
  EXPECT_EQ(pf.ReadHostFile("KOV.INI"), "");
}

TEST(TextFile, ARewriteInProgressLeavesNothingBehindWhenTheProgramIsKilled) {
  HeadlessPlatform pf;
  const int probe = ::open(pf.DriveC().c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (probe < 0) GTEST_SKIP() << "the host folder has no unnamed files";
  ::close(probe);
  pf.WriteHostFile("KOV.INI", "old\r\n");
  {
    // While it is written the new text has no name in the folder at all.
    TextFile f(pf, "KOV.INI");
    f.Rewrite();
    f.WriteLn("new");
    EXPECT_EQ(HostNames(pf), std::vector<std::string>{"KOV.INI"});
    FindState st;
    SearchRec rec;
    ASSERT_EQ(pf.Fs().FindFirst("*.*", attr::kAnyFile, st, rec), 0);
    EXPECT_EQ(rec.name, "KOV.INI");
    EXPECT_EQ(pf.Fs().FindNext(st, rec), err::kNoMoreFiles);
    f.Close();
  }
  EXPECT_EQ(pf.ReadHostFile("KOV.INI"), "new\r\n");

  // Killed in the middle of a rewrite (no destructor, no handler runs).
  const pid_t pid = ::fork();
  if (pid == 0) {
    HeadlessPlatform child(pf.DriveC());
    TextFile f(child, "KOV.INI");
    f.Rewrite();
    f.WriteLn(std::string(10000, 'x'));
    TextFile g(child, "NEW.TXT");
    g.Rewrite();
    g.WriteLn("half");
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(HostNames(pf), std::vector<std::string>{"KOV.INI"});
  EXPECT_EQ(pf.ReadHostFile("KOV.INI"), "new\r\n");
}

TEST(TextFile, AppendAddsAfterTheTextAndDropsAnEndingCtrlZ) {
  HeadlessPlatform pf;
  pf.WriteHostFile("DIRS.VLX", "C:\\A\r\n\x1A");
  TextFile f(pf, "dirs.vlx");
  f.Append();
  f.WriteLn("C:\\B");
  f.Close();
  EXPECT_EQ(pf.ReadHostFile("DIRS.VLX"), "C:\\A\r\nC:\\B\r\n");
}

TEST(TextFile, OpenFailuresGiveDosCodes) {
  HeadlessPlatform pf;
  pf.WriteHostFile("RO.TXT", "keep");
  ::chmod(pf.HostPath("RO.TXT").c_str(), 0444);
  fs::create_directory(pf.DriveC() / "Sub");

  struct Case {
    const char* name;
    std::function<int(TextFile&)> open;
    int want;
  } cases[] = {
      {"MISSING.TXT", &TextFile::TryReset, err::kFileNotFound},
      {"NOPE\\X.TXT", &TextFile::TryReset, err::kPathNotFound},
      {"SUB", &TextFile::TryReset, err::kAccessDenied},
      {"Q:\\X.TXT", &TextFile::TryReset, err::kInvalidDrive},
      {"NOPE\\X.TXT", &TextFile::TryRewrite, err::kPathNotFound},
      {"sub", &TextFile::TryRewrite, err::kAccessDenied},
      {"ro.txt", &TextFile::TryRewrite, err::kAccessDenied},
      {"MISSING.TXT", &TextFile::TryAppend, err::kFileNotFound},
      {"RO.TXT", &TextFile::TryAppend, err::kAccessDenied},
      {"\\", &TextFile::TryRewrite, err::kAccessDenied},
  };
  for (auto& k : cases) {
    TextFile f(pf, k.name);
    EXPECT_EQ(k.open(f), k.want) << k.name;
    EXPECT_FALSE(f.IsOpen()) << k.name;
  }
  EXPECT_EQ(pf.ReadHostFile("RO.TXT"), "keep");
  EXPECT_FALSE(pf.HostFileExists("MISSING.TXT"));
  EXPECT_EQ(HostNames(pf), (std::vector<std::string>{"RO.TXT", "Sub"}));
}

// Runs body and gives the code it ended the program with (-1: it did not).
int EndCode(HeadlessPlatform& pf, const std::function<void()>& body) {
  try {
    body();
  } catch (const ProgramEnd& e) {
    EXPECT_NE(pf.Dump().find("Runtime error " + std::to_string(e.code) + ": " +
                             std::string(ErrorText(e.code))),
              std::string::npos)
        << pf.Dump();
    return e.code;
  }
  return -1;
}

TEST(TextFile, MisuseAndUnforeseenFailuresEndTheProgramWithTheReport) {
  HeadlessPlatform pf;
  pf.WriteHostFile("IN.TXT", "x\r\n");
  pf.Crt().Write("Working");
  EXPECT_EQ(EndCode(pf, [&] { TextFile(pf, "MISSING.TXT").Reset(); }), err::kFileNotFound);
  // The report stands on a line of its own.
  EXPECT_EQ(pf.Row(1).substr(0, 8), "Working ");
  EXPECT_EQ(pf.Row(2).substr(0, 29), "Runtime error 2: File not fou");

  struct Case {
    const char* name;
    std::function<void(TextFile&)> run;
    int want;
  } cases[] = {
      {"OUT.TXT", [](TextFile& f) { f.Rewrite(), f.ReadLn(); }, err::kFileNotOpenForInput},
      {"IN.TXT", [](TextFile& f) { f.Reset(), f.Write("x"); }, err::kFileNotOpenForOutput},
      {"IN.TXT",
       [](TextFile& f) {
         f.Reset(), f.Eof();
         f.Close(), f.Close();
       },
       err::kFileNotOpen},
      {"IN.TXT", [](TextFile& f) { f.ReadLn(); }, err::kFileNotOpen},
      {"NEW.TXT", [](TextFile& f) { f.Append(); }, err::kFileNotFound},
      {"NOPE\\NEW.TXT", [](TextFile& f) { f.Rewrite(); }, err::kPathNotFound},
  };
  for (auto& k : cases) {
    EXPECT_EQ(EndCode(pf,
                      [&] {
                        TextFile f(pf, k.name);
                        k.run(f);
                      }),
              k.want)
        << k.name;
  }
  // A program ended with a file open for a rewrite leaves nothing of it:
  // only a Close commits one. The file read from is untouched.
  EXPECT_FALSE(pf.HostFileExists("OUT.TXT"));
  EXPECT_EQ(pf.ReadHostFile("IN.TXT"), "x\r\n");
  EXPECT_FALSE(pf.HostFileExists("NEW.TXT"));
}

TEST(ByteFile, BlocksSizeAndSeek) {
  HeadlessPlatform pf;
  ByteFile b(pf, "data.bin");
  EXPECT_EQ(b.TryReset(), err::kFileNotFound);
  b.Rewrite();
  b.BlockWrite("HELLO WORLD", 11);
  EXPECT_EQ(b.Size(), 11);
  b.Seek(6);
  char buf[16] = {};
  EXPECT_EQ(b.BlockRead(buf, sizeof buf), 5u);
  EXPECT_EQ(std::string(buf, 5), "WORLD");
  b.Seek(0);
  b.BlockWrite("J", 1);
  EXPECT_EQ(b.Position(), 1);
  b.Close();
  EXPECT_EQ(pf.ReadHostFile("DATA.BIN"), "JELLO WORLD");

  // A read-only file opens for reading; writing to it is refused.
  ::chmod(pf.HostPath("DATA.BIN").c_str(), 0444);
  ByteFile r(pf, "DATA.BIN");
  r.Reset();
  EXPECT_EQ(r.Size(), 11);
  EXPECT_EQ(EndCode(pf, [&] { r.BlockWrite("X", 1); }), err::kAccessDenied);
  r.Close();
  EXPECT_EQ(EndCode(pf, [&] { r.Close(); }), err::kFileNotOpen);
  EXPECT_EQ(EndCode(pf, [&] { ByteFile(pf, "DATA.BIN").Rewrite(); }), err::kAccessDenied);
  EXPECT_EQ(pf.ReadHostFile("DATA.BIN"), "JELLO WORLD");
}

}  // namespace
}  // namespace platform
