// What each program of the suite answers as a Linux program does: --help
// (or -h) prints a short usage, --version the suite's version. Either is
// answered before the program reads, writes or draws anything; every other
// word of the command line is the DOS program's own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// A program's usage, as its --help shows it. Each text is lines ended by
// '\n'; an empty one leaves its part out.
struct Usage {
  std::string_view name;      // "kov", as the program is known
  std::string_view synopsis;  // what follows the name: "[SWITCH] [/MOUSE]"
  std::string_view about;     // what it does, where it is run
  std::string_view switches;  // its DOS command line, a line per switch or word
  // The variables it reads, a line per variable, in blocks.
  std::vector<std::string_view> environment;
  // A host program's own options beside --help and --version, a line per
  // option.
  std::string_view options;
};

// Environment lines that many programs share.
inline constexpr std::string_view kDrivesEnvironment =
    "  DOS_DRIVE_C ... DOS_DRIVE_Z  the host folder of each DOS drive (C is / when unset)\n";
inline constexpr std::string_view kFontEnvironment =
    "  KOV_TERMINAL, XDG_RUNTIME_DIR  where the screen font of this terminal is kept\n";
inline constexpr std::string_view kTerminalEnvironment =
    "  TERM, LANG, LC_ALL, LC_CTYPE  how the screen is drawn (terminfo, character set)\n";
// For programs that use the mouse.
inline constexpr std::string_view kMouseEnvironment =
    "  DOS_MOUSE        the mouse: auto (the terminal's, else the keys), keys or none\n";
// For programs that start DOS programs (in DOSBox).
inline constexpr std::string_view kDosBoxEnvironment =
    "  PATH             where DOSBox is found\n"
    "  DISPLAY, WAYLAND_DISPLAY, SDL_VIDEODRIVER  DOSBox's window\n"
    "  SDL_AUDIODRIVER, PULSE_SERVER, XDG_RUNTIME_DIR  DOSBox's sound\n"
    "  XDG_CACHE_HOME, HOME, TMPDIR  where DOSBox's log is written (kov/dosbox.log)\n"
    "  XDG_CONFIG_HOME  the user's DOSBox settings (kov/dosbox.conf)\n"
    "  DOS_IPX          the IPX network: serve[:PORT] (served here) or HOST[:PORT]\n"
    "  DOS_COM1 ... DOS_COM4  a serial port: nullmodem:listen:PORT, nullmodem:HOST:PORT,\n"
    "                   modem, or modem:PORT (it also answers calls on PORT)\n";

// "kov (KOV) 2.0"
std::string VersionLine(std::string_view name);
// The whole --help text.
std::string HelpText(const Usage& usage);

// When a word of the command line is --help, -h or --version (the first
// such word counts), writes the answer on standard output and gives the
// exit status: 0, or 1 when the answer could not be written. Otherwise
// nullopt, and nothing is touched.
std::optional<int> AnswerHostOptions(int argc, char** argv, const Usage& usage);

}  // namespace host
