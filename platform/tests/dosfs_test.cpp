/*
 * Exercises DosFs, which maps DOS paths onto host folders: name lookup, a current directory for
 * each drive, file operations with DOS error codes, wildcard searches and drives read from the
 * environment. The fixture gives each test its own temporary folders as drives C and D. Tests
 * plant files directly on the host, reach them through DOS paths and compare both sides. The
 * current drive and directories are state inside the DosFs object, so the outcome of a relative
 * path depends on the ChDir calls before it.
 */
#include "platform/dos/drives.h"
#include "platform/testing/scratch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/errors.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

// Creates the parent folders first because an ofstream does not make them. Binary mode writes the
// bytes unchanged, so a file given "12345" has a size of exactly 5.
void Touch(const fs::path& p, std::string_view bytes = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Runs a whole search, with st carrying the position from FindFirst to each FindNext. The loop
// stops at the first nonzero code, which must be kNoMoreFiles, so a pattern expected to fail in
// another way, such as one in a missing folder, needs a direct FindFirst call. Through first the
// caller gets the code of FindFirst alone.
std::vector<std::string> Listing(const DosFs& dfs, std::string_view pattern, std::uint8_t mask,
                                 int* first = nullptr) {
  std::vector<std::string> names;
  FindState st;
  SearchRec rec;
  int e = dfs.FindFirst(pattern, mask, st, rec);
  if (first) *first = e;
  while (e == 0) {
    names.push_back(rec.name);
    e = dfs.FindNext(st, rec);
  }
  EXPECT_EQ(e, err::kNoMoreFiles);
  return names;
}

class DosFsTest : public ::testing::Test {
 protected:
  DosFsTest() : dfs({{'C', c.path()}, {'D', d.path()}}) {}
  // Members are initialized in the order they are declared, so c and d must stay above dfs, whose
  // initializer reads their paths.
  TempDir c, d;
  DosFs dfs;
};

TEST_F(DosFsTest, ExistingNamesAreFoundWithoutRegardToCaseNewNamesKeepTheirSpelling) {
  Touch(c.path() / "Games" / "Duke3D" / "kov.ini");
  // Mixes both separators and a lower-case drive letter. Each part takes the spelling found on the
  // host, in host and dosPath alike.
  ResolvedPath r = dfs.Resolve("c:\\GAMES/duke3d\\KOV.INI");
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.host, c.path() / "Games" / "Duke3D" / "kov.ini");
  EXPECT_EQ(r.dosPath, "C:\\Games\\Duke3D\\kov.ini");

  // Without a drive letter, the leading backslash means the root of the current drive, here C. A
  // missing last name is no error as long as its folder exists, which lets callers create files.
  r = dfs.Resolve("\\games\\NewFile.Txt");
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.host, c.path() / "Games" / "NewFile.Txt");

  // An exact match wins over another spelling of the same name.
  Touch(c.path() / "a.txt");
  Touch(c.path() / "A.TXT");
  EXPECT_EQ(dfs.Resolve("a.txt").host, c.path() / "a.txt");
  EXPECT_EQ(dfs.Resolve("A.TXT").host, c.path() / "A.TXT");

  // A missing folder, or a file used as a folder, is "path not found".
  EXPECT_EQ(dfs.Resolve("NOPE\\X.DAT").error, err::kPathNotFound);
  EXPECT_EQ(dfs.Resolve("A.TXT\\X.DAT").error, err::kPathNotFound);
  EXPECT_EQ(dfs.Resolve("Q:\\X.DAT").error, err::kInvalidDrive);
}

TEST_F(DosFsTest, NoPathLeadsOutOfItsDrive) {
  fs::create_directory(c.path() / "sub");
  EXPECT_EQ(dfs.Resolve("..\\..\\X").host, c.path() / "X");
  // Walked part by part: "sub" goes down one level, the first ".." returns to the root, and the
  // other two have nowhere to go, which leaves C's root plus X.
  EXPECT_EQ(dfs.Resolve("sub\\..\\..\\..\\X").host, c.path() / "X");
  EXPECT_EQ(dfs.ChDir("\\..\\.."), 0);
  EXPECT_EQ(dfs.CurrentDir(), "C:\\");

  // Symbolic links that point outside the drive's folder are refused.
  TempDir outside;
  Touch(outside.path() / "secret.txt");
  fs::create_directory_symlink(outside.path(), c.path() / "out");
  fs::create_symlink(outside.path() / "secret.txt", c.path() / "secret.txt");
  fs::create_symlink(outside.path() / "new.txt", c.path() / "dangling.txt");
  // The code depends on where the link stands: used as a folder on the way it gives "path not
  // found", as the last name it gives "access denied".
  EXPECT_EQ(dfs.Resolve("OUT\\SECRET.TXT").error, err::kPathNotFound);
  EXPECT_EQ(dfs.ChDir("OUT"), err::kPathNotFound);
  EXPECT_EQ(dfs.Resolve("SECRET.TXT").error, err::kAccessDenied);
  EXPECT_EQ(dfs.Resolve("DANGLING.TXT").error, err::kAccessDenied);
  // A chain of dangling links inside the folder whose end lies outside it,
  // and a loop of links.
  fs::create_symlink("dangling.txt", c.path() / "chain.txt");
  fs::create_symlink("chain.txt", c.path() / "chain2.txt");
  fs::create_symlink("loop2", c.path() / "loop1");
  fs::create_symlink("loop1", c.path() / "loop2");
  EXPECT_EQ(dfs.Resolve("CHAIN.TXT").error, err::kAccessDenied);
  EXPECT_EQ(dfs.Resolve("CHAIN2.TXT").error, err::kAccessDenied);
  EXPECT_EQ(dfs.Resolve("LOOP1").error, err::kAccessDenied);
  EXPECT_FALSE(fs::exists(outside.path() / "new.txt"));
  // The links made so far lead outside or in circles, so the search leaves them out and lists just
  // the real folder.
  EXPECT_EQ(Listing(dfs, "*.*", attr::kAnyFile), std::vector<std::string>{"SUB"});

  // A link that stays inside is followed.
  fs::create_directory_symlink(c.path() / "sub", c.path() / "inner");
  EXPECT_EQ(dfs.Resolve("INNER\\X").error, 0);
}

TEST_F(DosFsTest, EachDriveKeepsItsCurrentDirectory) {
  fs::create_directories(c.path() / "Games" / "duke3d");
  fs::create_directories(d.path() / "x" / "y");
  EXPECT_EQ(dfs.CurrentDir(), "C:\\");
  EXPECT_EQ(dfs.ChDir("games\\Duke3D"), 0);
  // CurrentDir answers in capitals, whereas dosPath from Resolve keeps the host's spelling.
  EXPECT_EQ(dfs.CurrentDir(), "C:\\GAMES\\DUKE3D");

  EXPECT_EQ(dfs.ChDir("d:\\X"), 0);  // changes the drive as well
  EXPECT_EQ(dfs.CurrentDrive(), 'D');
  EXPECT_EQ(dfs.CurrentDir(), "D:\\X");
  EXPECT_EQ(dfs.CurrentDir('C'), "C:\\GAMES\\DUKE3D");
  // A drive letter with no backslash after it starts from that drive's own current directory, even
  // while D is the current drive.
  EXPECT_EQ(dfs.Resolve("C:KOV.INI").host, c.path() / "Games" / "duke3d" / "KOV.INI");
  EXPECT_EQ(dfs.Resolve("Y\\F").host, d.path() / "x" / "y" / "F");

  EXPECT_EQ(dfs.ChDir("C:"), 0);  // the drive alone: its directory stays
  EXPECT_EQ(dfs.CurrentDir(), "C:\\GAMES\\DUKE3D");
  EXPECT_EQ(dfs.ChDir("D:Y"), 0);  // D's directory changes, the drive does too
  EXPECT_EQ(dfs.CurrentDir(), "D:\\X\\Y");
  EXPECT_EQ(dfs.ChDir(".."), 0);
  EXPECT_EQ(dfs.CurrentDir(), "D:\\X");

  EXPECT_EQ(dfs.ChDir("Q:\\"), err::kInvalidDrive);
  EXPECT_EQ(dfs.ChDir("Q:"), err::kInvalidDrive);
  EXPECT_EQ(dfs.ChDir("C:\\NOPE"), err::kPathNotFound);
  // The failed changes above must leave the current drive as it was.
  EXPECT_EQ(dfs.CurrentDrive(), 'D');
}

TEST_F(DosFsTest, DirectoryAndFileOperationsGiveDosCodes) {
  fs::create_directories(c.path() / "Full");
  Touch(c.path() / "Full" / "f.txt");
  Touch(c.path() / "file.txt");
  Touch(d.path() / "other.txt");
  fs::create_directories(c.path() / "cur");
  // CUR becomes the current directory for the three "rmdir current" rows below. The calls run
  // while the table is being built, from top to bottom, so rows depend on earlier ones: NewDir is
  // made, refused a second time, then removed.
  ASSERT_EQ(dfs.ChDir("CUR"), 0);

  struct Case {
    const char* what;
    int got, want;
  } cases[] = {
      {"mkdir new", dfs.MkDir("\\NewDir"), 0},
      {"mkdir existing", dfs.MkDir("\\newdir"), err::kAccessDenied},
      {"mkdir missing parent", dfs.MkDir("\\A\\B"), err::kPathNotFound},
      {"rmdir not empty", dfs.RmDir("\\FULL"), err::kAccessDenied},
      {"rmdir current", dfs.RmDir("\\cur"), err::kCannotRemoveCurrentDir},
      {"rmdir current as .", dfs.RmDir("."), err::kCannotRemoveCurrentDir},
      {"rmdir current by its drive", dfs.RmDir("C:..\\CUR"), err::kCannotRemoveCurrentDir},
      {"rmdir missing", dfs.RmDir("\\NONE"), err::kPathNotFound},
      {"rmdir", dfs.RmDir("\\NEWDIR"), 0},
      {"erase missing", dfs.Erase("\\NONE.TXT"), err::kFileNotFound},
      {"erase in missing folder", dfs.Erase("\\NONE\\X.TXT"), err::kPathNotFound},
      {"erase directory", dfs.Erase("\\FULL"), err::kAccessDenied},
      {"rename missing", dfs.Rename("\\NONE.TXT", "\\B.TXT"), err::kFileNotFound},
      {"rename onto existing", dfs.Rename("\\FULL\\F.TXT", "\\FILE.TXT"), err::kAccessDenied},
      {"rename across drives", dfs.Rename("\\FILE.TXT", "D:\\NEW.TXT"), err::kNotSameDevice},
      {"rename", dfs.Rename("\\FILE.TXT", "\\Full\\Moved.Txt"), 0},
      {"erase", dfs.Erase("D:\\OTHER.TXT"), 0},
  };
  // By now the calls have already run; this loop just compares their codes.
  for (const auto& k : cases) EXPECT_EQ(k.got, k.want) << k.what;
  EXPECT_FALSE(fs::exists(c.path() / "NewDir"));
  EXPECT_TRUE(fs::exists(c.path() / "Full" / "Moved.Txt"));
  EXPECT_TRUE(fs::exists(c.path() / "Full" / "f.txt"));
  EXPECT_FALSE(fs::exists(d.path() / "other.txt"));

  // A read-only file cannot be erased, as under DOS.
  Touch(c.path() / "ro.txt");
  ::chmod((c.path() / "ro.txt").c_str(), 0444);
  // On the host, deleting a file depends on the permissions of its folder, not of the file, so the
  // refusal has to come from DosFs itself.
  EXPECT_EQ(dfs.Erase("\\RO.TXT"), err::kAccessDenied);
  EXPECT_TRUE(fs::exists(c.path() / "ro.txt"));
}

TEST_F(DosFsTest, DiskFreeOfMappedDrivesOnly) {
  EXPECT_GT(dfs.DiskFree(0), 0);
  // Drive 3 is C, the current drive. Others write on the same disk, so the
  // two figures are compared as taken one right after the other, until a
  // pair was taken while nothing else wrote.
  std::int64_t current = -1, byNumber = -2;
  // The starting values differ, so at least one pair is taken. If 100 pairs all differ, the
  // comparison below fails.
  for (int attempt = 0; attempt < 100 && current != byNumber; ++attempt) {
    current = dfs.DiskFree(0);
    byNumber = dfs.DiskFree(3);
  }
  EXPECT_EQ(byNumber, current);
  // Drives count from 1 for A, so 4 is the mapped D, while 1 and 26 are the unmapped A and Z, and
  // 27 lies past the last letter.
  EXPECT_GT(dfs.DiskFree(4), 0);
  EXPECT_EQ(dfs.DiskFree(1), -1);
  EXPECT_EQ(dfs.DiskFree(26), -1);
  EXPECT_EQ(dfs.DiskFree(27), -1);
}

// Name and extension are matched separately. A pattern without a dot asks for an empty extension,
// so "*" takes README but not KOV.INI. A '?' may match nothing only at the end of its part: "KOV?"
// fits KOV, but "K?V" does not fit KV. Names that do not fit 8.3, such as one with ten letters
// before the dot, fail even against "*.*".
TEST(DosWildcard, MatchesTheEightDotThreeWay) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.MAP", "E1L1.MAP", true},
      {"*.MAP", "x.map", true},
      {"*.map", "X.MAP", true},
      {"*.MAP", "MAP", false},
      {"*.MAP", "A.MAPX", false},
      {"*.MAP", "A.MA", false},
      {"*.*", "README", true},
      {"*.*", "KOV.INI", true},
      {"*", "README", true},
      {"*", "KOV.INI", false},
      {"K*.I*", "KOV.INI", true},
      {"K*X.INI", "KOV.INI", true},  // after '*' the rest is ignored
      {"?OV.INI", "KOV.INI", true},
      {"KOV?.INI", "KOV.INI", true},  // '?' at the end: nothing
      {"K?V.INI", "KV.INI", false},
      {"KOV.IN?", "KOV.IN", true},
      {"KOV.INI", "kov.ini", true},
      {"KOV.INI", "KOV.IN", false},
      {"$000?.DAT", "$0003.DAT", true},
      {"*.*", "LONGERNAME.TXT", false},
      {"*.*", "A.B.C", false},
  };
  for (const auto& k : cases)
    EXPECT_EQ(DosWildcardMatch(k.pattern, k.name), k.match) << k.pattern << " vs " << k.name;
}

TEST_F(DosFsTest, FindListsWhatDosWouldSee) {
  fs::path m = c.path() / "maps";
  Touch(m / "x.MAP", "12345");
  Touch(m / "E1L1.map", "1");
  Touch(m / "MAP");
  Touch(m / "a.mapx");
  // Eleven letters before the dot exceed the eight allowed, so this file must stay out of the
  // listings below, as must the four-letter extension, the second dot and the leading dot around
  // it.
  Touch(m / "toolongname.map");
  Touch(m / "a.b.map");
  Touch(m / ".hidden.map");
  Touch(m / "ro.map");
  ::chmod((m / "ro.map").c_str(), 0444);
  fs::create_directory(m / "Sub.map");

  using V = std::vector<std::string>;
  // Sorted by host name; names in capitals; directories only when asked.
  EXPECT_EQ(Listing(dfs, "\\MAPS\\*.MAP", 0), (V{"E1L1.MAP", "RO.MAP", "X.MAP"}));
  // The order disregards case: compared byte by byte, Sub.map would come before ro.map.
  EXPECT_EQ(Listing(dfs, "C:\\maps\\*.map", attr::kDirectory),
            (V{"E1L1.MAP", "RO.MAP", "SUB.MAP", "X.MAP"}));
  ASSERT_EQ(dfs.ChDir("MAPS"), 0);
  EXPECT_EQ(Listing(dfs, "*.*", attr::kAnyFile),
            (V{".", "..", "E1L1.MAP", "MAP", "RO.MAP", "SUB.MAP", "X.MAP"}));
  // "C:" without a backslash searches the current directory, MAPS. Mask 0 drops SUB.MAP and the
  // dot entries.
  EXPECT_EQ(Listing(dfs, "C:*.*", 0), (V{"E1L1.MAP", "MAP", "RO.MAP", "X.MAP"}));
  // At a root there is no "." or "..".
  EXPECT_EQ(Listing(dfs, "\\*.*", attr::kDirectory), (V{"MAPS"}));

  FindState st;
  SearchRec rec;
  ASSERT_EQ(dfs.FindFirst("X.MAP", 0, st, rec), 0);
  EXPECT_EQ(rec.size, 5);
  EXPECT_EQ(rec.attr, attr::kArchive);
  // A read-only file is found even with mask 0; only its attributes tell it apart.
  ASSERT_EQ(dfs.FindFirst("RO.MAP", 0, st, rec), 0);
  EXPECT_EQ(rec.attr, attr::kArchive | attr::kReadOnly);
  ASSERT_EQ(dfs.FindFirst("SUB.MAP", attr::kDirectory, st, rec), 0);
  EXPECT_EQ(rec.attr, attr::kDirectory);

  int first = 0;
  EXPECT_TRUE(Listing(dfs, "*.PCX", attr::kAnyFile, &first).empty());
  // A search that matches nothing in an existing folder reports "no more files" from FindFirst
  // itself.
  EXPECT_EQ(first, err::kNoMoreFiles);
  EXPECT_EQ(dfs.FindFirst("\\NONE\\*.*", 0, st, rec), err::kPathNotFound);
  EXPECT_EQ(dfs.FindFirst("Q:*.*", 0, st, rec), err::kInvalidDrive);
}

TEST(DosFsEnvironment, DrivesComeFromTheEnvironmentAndCStartsAtTheHostDirectory) {
  TempDir c, d;
  fs::create_directories(c.path() / "Games" / "Duke");
  fs::path before = fs::current_path();
  ::setenv("DOS_DRIVE_C", c.path().c_str(), 1);
  ::setenv("DOS_DRIVE_E", d.path().c_str(), 1);
  fs::current_path(c.path() / "Games" / "Duke");
  // FromEnvironment reads the variables and the host's working directory when called, so each
  // object below depends on what was set just before it. This one is made while the process stands
  // inside C's folder.
  DosFs inside = DosFs::FromEnvironment();
  fs::current_path(d.path());
  DosFs outside = DosFs::FromEnvironment();
  ::unsetenv("DOS_DRIVE_C");
  fs::current_path(before);
  // With DOS_DRIVE_C unset, C falls back to the host's root folder.
  DosFs plain = DosFs::FromEnvironment();
  ::unsetenv("DOS_DRIVE_E");

  EXPECT_EQ(inside.CurrentDir(), "C:\\GAMES\\DUKE");
  // The process has since moved elsewhere, which shows that the starting directory was fixed when
  // the object was made.
  EXPECT_EQ(inside.Resolve("x").host, c.path() / "Games" / "Duke" / "x");
  EXPECT_EQ(inside.DriveRoot('E'), d.path());
  EXPECT_FALSE(inside.HasDrive('D'));
  EXPECT_EQ(outside.CurrentDir(), "C:\\");
  EXPECT_EQ(plain.DriveRoot('C'), fs::path("/"));
}

}  // namespace
}  // namespace platform
