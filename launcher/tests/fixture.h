// A game installation on the headless machine, for the launcher's tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher/kov.h"
#include "platform/headless/headless.h"

namespace kovtest {

// C:\DUKE3D holds the launcher's files; its data directory is
// C:\DUKE3D\DUKEDAT. The machine's current directory is C:\DUKE3D.
struct Install {
  std::vector<std::string> iniLines = {"[KOV v2.0]",
                                       "DUKE3D.GRP",
                                       "DIRDAT.DAT",
                                       "SETUP.EXE",
                                       "BUILD.EXE",
                                       "EDITART.EXE",
                                       "C:\\DUKE3D\\FONTS\\KOVFONT.COM",
                                       "C:\\DUKE3D\\SS\\KOVSS.EXE",
                                       "v1.3D"};
  bool withDataDir = true;
  bool withModems = true;
  bool withKovTxt = true;
};

inline std::string Crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

inline void LayOut(platform::HeadlessPlatform& pf, const Install& in = {}) {
  pf.WriteHostFile("DUKE3D\\KOV.INI", Crlf(in.iniLines));
  for (const char* f : {"DUKE3D.GRP", "SETUP.EXE", "BUILD.EXE", "EDITART.EXE", "DUKE3D.EXE",
                        "COMMIT.EXE", "FONTS\\KOVFONT.COM", "SS\\KOVSS.EXE"})
    pf.WriteHostFile(std::string("DUKE3D\\") + f, "stand-in\r\n");
  if (in.withKovTxt) pf.WriteHostFile("DUKE3D\\KOV.TXT", "KOV v2.0\r\n");
  pf.WriteHostFile("DUKE3D\\DIRDAT.DAT", "C:\\DUKE3D\\DUKEDAT\r\n");
  if (in.withDataDir) pf.WriteHostFile("DUKE3D\\DUKEDAT\\$0009.dat", "");
  if (in.withModems)
    pf.WriteHostFile("DUKE3D\\MODEMS.VOX", Crlf({";", "Hayes Optima 28.8", "AT&F&C1&D2", "ATH0",
                                                 ";", "USR Sportster 14400", "AT&F1", "ATH0"}));
  EXPECT_EQ(pf.Fs().ChDir("C:\\DUKE3D"), 0);
}

// The launcher's state as start-up leaves it, for calling one procedure.
inline std::unique_ptr<kov::Kov> ReadyState(platform::HeadlessPlatform& pf,
                                            const Install& in = {}) {
  auto k = std::make_unique<kov::Kov>(pf, std::vector<std::string>{});
  k->startDir = "C:\\DUKE3D";
  k->dataDir = "C:\\DUKE3D\\DUKEDAT";
  for (std::size_t i = 0; i < k->ini.size() && i < in.iniLines.size(); ++i)
    k->ini[i] = in.iniLines[i];
  k->dos = {6, 22};
  k->startDate = pf.Now();
  return k;
}

// Runs the whole launcher with the given parameters. Gives the exit code, or
// kScriptEnd when it asked for a key or a mouse state past the script (for
// a test, the place where the program would wait).
inline constexpr int kScriptEnd = -1;
inline int RunKov(platform::HeadlessPlatform& pf, const std::vector<std::string>& args = {}) {
  try {
    return kov::Run(pf, args);
  } catch (const platform::ScriptExhausted&) {
    return kScriptEnd;
  }
}

// A screen row (or any text) without its trailing blanks.
inline std::string Trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The screen's rows without trailing blanks and without the empty rows at
// the bottom.
inline std::vector<std::string> Lines(const platform::HeadlessPlatform& pf) {
  return pf.Lines();
}

// Removes a file or a folder (with what it holds) of drive C.
inline void Remove(const platform::HeadlessPlatform& pf, const std::string& dosPath) {
  std::filesystem::remove_all(pf.HostPath(dosPath));
}

// A password file written by hand in plain text (the launcher stores a hash
// in its place once the password has been typed).
inline void WritePlainPassword(platform::HeadlessPlatform& pf, const std::string& password) {
  pf.WriteHostFile("DUKE3D\\gen3dl.dll", password + "\r\n");
}

}  // namespace kovtest
