// COMMIT.DAT as the launcher writes it, for the tests that read it back.
#pragma once

#include <array>
#include <string>

namespace kovtest {

// The fixed head, lines 1 to 27.
inline constexpr char kCommitHead[] =
    "[Commit]\r\n"
    ";COMMIT data file\r\n"
    ";\r\n"
    ";COMMIT SetUp by KOV v2.0\r\n"
    ";\r\n"
    ";This data file defines the configurable options of COMMIT.  Presumably,\r\n"
    ";the user never sees this file, but rather it is setup by another\r\n"
    ";program which launches COMMIT.\r\n"
    ";\r\n"
    ";\r\n"
    ";COMMTYPE\r\n"
    "; - SERIAL - 1\r\n"
    "; - MODEM - 2\r\n"
    "; - NETWORK - 3\r\n"
    ";\r\n"
    "; NUMPLAYERS\r\n"
    "; - 0..MAXPLAYERS\r\n"
    ";\r\n"
    "; VECTOR\r\n"
    "; - ~ find an empty one\r\n"
    "; - 0x60..0x69 specify one\r\n"
    ";\r\n"
    "; CONNECTTYPE\r\n"
    "; - DIALMODE - 0\r\n"
    "; - ANSWERMODE - 1\r\n"
    "; - ALREADYCONNECTED - 2\r\n"
    ";\r\n";

// The values of lines 28 to 43, in the file's order of keys.
using CommitValues = std::array<const char*, 16>;

// The whole file for the given values: the head, then "KEY = value" lines.
inline std::string CommitDat(const CommitValues& values) {
  static constexpr std::array<const char*, 16> kKeys = {
      "COMMTYPE",     "NUMPLAYERS",  "PAUSE",      "VECTOR",      "SOCKETNUMBER", "INITSTRING",
      "HANGUPSTRING", "PHONENUMBER", "LAUNCHNAME", "CONNECTTYPE", "USETONE",      "COMPORT",
      "IRQNUMBER",    "UARTADDRESS", "PORTSPEED",  "SHOWSTATS"};
  std::string file = kCommitHead;
  for (std::size_t i = 0; i < kKeys.size(); ++i)
    file += std::string(kKeys[i]) + " = " + values[i] + "\r\n";
  return file;
}

}  // namespace kovtest
