#!/usr/bin/env bash
# Lays out a demo drive C in the given folder: a game directory C:\DUKE3D
# with the launcher's files, the data directory, a modem list, a few maps and
# stand-ins for the game's programs and the screen saver, as an installation
# looks once instkov has run.
#
#   demo/layout.sh FOLDER [BIN_DIR]
#
# BIN_DIR holds the built `standin` (default: $KOV_BIN_DIR, else build/bin of
# this checkout, else build-demo/bin, where ./demo.sh builds). The folder's
# old DUKE3D directory is replaced.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 FOLDER [BIN_DIR]" >&2
  exit 2
fi
root=$1
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${2:-${KOV_BIN_DIR:-$here/build/bin}}
if [ $# -lt 2 ] && [ -z "${KOV_BIN_DIR:-}" ] && [ ! -x "$bin/standin" ]; then
  bin=$here/build-demo/bin
fi
standin=$bin/standin
if [ ! -x "$standin" ]; then
  echo "$0: no stand-in program at $standin (build the target 'standin' first)" >&2
  exit 1
fi

game=$root/DUKE3D
rm -rf "$game"
mkdir -p "$game/dukedat" "$game/ss"

# Writes its arguments as the lines of a DOS text file (CR LF).
dos_lines() {
  local file=$1
  shift
  : >"$file"
  local line
  for line in "$@"; do printf '%s\r\n' "$line" >>"$file"; done
}

dos_lines "$game/KOV.INI" \
  "[KOV v2.0]" \
  "DUKE3D.GRP" \
  "DIRDAT.DAT" \
  "SETUP.EXE" \
  "BUILD.EXE" \
  "EDITART.EXE" \
  "" \
  'C:\DUKE3D\ss\SAVER.EXE' \
  "v1.3D" \
  "KOV v2.0 (c) 1997 OskaMarle Productions - Freeware"

dos_lines "$game/DIRDAT.DAT" 'C:\DUKE3D\dukedat'
# The directory list instkov appends to (the launcher only looks whether it
# is there).
dos_lines "$game/DIRS.VLX" 'C:\DUKE3D\DUKEDAT' 'C:\DUKE3D\SS' 'C:\DUKE3D' 'C:\'
dos_lines "$game/dukedat/\$0009.dat" "DUKE"

dos_lines "$game/KOV.TXT" \
  "KOV v2.0 - a front end for Duke Nukem 3D v1.3D" \
  "" \
  "This is a demo installation. The game's programs here are stand-ins:" \
  "each shows the command line (and COMMIT.EXE its COMMIT.DAT) that the" \
  "launcher gave it, and waits for a key." \
  "" \
  "Set the options with the mouse on the main screen, then click the G of" \
  "GO! (multiplayer) or the A of the single player line. Esc and Y quit."

dos_lines "$game/DUKE3D.GRP" "stand-in game data"

# The modem list: a name, an initialisation and a hang-up string per entry.
dos_lines "$game/MODEMS.VOX" \
  ";" "Hayes Smartmodem 2400" "AT&FE0V1X4&C1&D2" "ATH0" \
  ";" "Hayes Optima 144" "AT&FE0V1X4&C1&D2&K3" "ATH0" \
  ";" "Hayes Optima 288 V.FC" "AT&FE0V1X4&C1&D2&K3S0=0" "ATH0" \
  ";" "Hayes Accura 288" "AT&FE0V1X4&C1&D2&Q5" "ATH0" \
  ";" "U.S. Robotics Sportster 14400" "AT&F1E0X4&A3&B1&H1&R2" "ATH0" \
  ";" "U.S. Robotics Sportster 28800" "AT&F1E0X4&H1&R2&K3" "ATH0" \
  ";" "U.S. Robotics Courier V.Everything" "AT&F1E0X4&B1&H1&R2" "ATH0" \
  ";" "Zoom VFX 28.8" "AT&FE0&C1&D2W2" "ATH0" \
  ";" "Zoom 14.4 Faxmodem" "AT&FE0&C1&D2" "ATH0" \
  ";" "Supra FaxModem 14.4" "AT&F2E0&C1&D2" "ATH0" \
  ";" "Supra FaxModem 28.8" "AT&FE0&C1&D2&K3" "ATH0" \
  ";" "Practical Peripherals PM14400FXMT" "AT&FE0&C1&D2&Q5" "ATH0" \
  ";" "Practical Peripherals PM288MT II" "AT&FE0&C1&D2&K3" "ATH0" \
  ";" "Boca Research M1440" "AT&FE0&C1&D2\\N3" "ATH0" \
  ";" "Boca Research M2880" "AT&FE0&C1&D2&K3" "ATH0" \
  ";" "Motorola ModemSURFR 28.8" "AT&FE0&C1&D2&K3" "ATH0" \
  ";" "Intel SatisFAXtion 144" "AT&FE0&C1&D2\\Q3" "ATH0" \
  ";" "Cardinal MVP144" "AT&FE0&C1&D2&K3" "ATH0" \
  ";" "Multi-Tech MultiModem MT1432" "AT&FE0&C1&D2&E4" "ATH0" \
  ";" "Telebit WorldBlazer" "AT&FE0&C1&D2S180=2" "ATH0" \
  ";" "Global Village TelePort Gold" "AT&FE0&C1&D2" "ATH0" \
  ";" "AT&T Dataport 14.4" "AT&FE0&C1&D2\\Q3" "ATH0" \
  ";" "Megahertz XJ1144 PC Card" "AT&FE0&C1&D2&K3" "ATH0" \
  ";" "Generic Rockwell V.34" "AT&FE0&C1&D2&K3" "+++ATH0"

for map in CASTLE.MAP ARENA.MAP TOWER.MAP DUKEDM1.MAP; do
  dos_lines "$game/$map" "stand-in map $map"
done

# The read-me viewer's text and the name of it, as DOS text.
sed 's/$/\r/' "$here/demo/README.TXT" >"$game/README.TXT"
dos_lines "$game/README.VOX" "README.TXT"
# The logo viewer and the suite's logo, when they are built.
if [ -x "$bin/logo" ]; then cp "$bin/logo" "$game/LOGO.EXE"; fi
if [ -f "$bin/kovlogo.pcx" ]; then cp "$bin/kovlogo.pcx" "$game/\$1\$1\$1.pcx"; fi

for prog in DUKE3D.EXE COMMIT.EXE SETUP.EXE BUILD.EXE EDITART.EXE KEXTRACT.EXE ss/SAVER.EXE; do
  cp "$standin" "$game/$prog"
  chmod 755 "$game/$prog"
done

# The logo viewer ("F" = See Logo) where no real one is installed yet: a
# stand-in shows that the launcher started it.
if [ ! -e "$game/LOGO.EXE" ]; then
  cp "$standin" "$game/LOGO.EXE"
  chmod 755 "$game/LOGO.EXE"
fi
