#!/usr/bin/env bash
# Lays out a demo drive C for the installation: the game's directory
# C:\DUKE3D with the game's files (stand-ins) but without the suite, and the
# distribution in C:\KOVDIST.
#
#   demo/install-layout.sh FOLDER BIN_DIR DISTRIBUTION
#
# BIN_DIR holds the built `standin`; DISTRIBUTION is the folder the build
# target `distribution` lays out (build/distribution).
set -euo pipefail

if [ $# -lt 3 ]; then
  echo "usage: $0 FOLDER BIN_DIR DISTRIBUTION" >&2
  exit 2
fi
root=$1
bin=$2
dist=$3
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$dist/INSTALL.EXE" ] || { echo "$0: no distribution in $dist" >&2; exit 1; }

"$here/layout.sh" "$root" "$bin"
# The game alone: what the installation, the configuration tool and the
# launcher add (the suite's files, the directory list, the data directory,
# the saver folder with its stand-in, the logo viewer with its picture and
# the read-me text) is taken away again, so that everything the suite
# leaves is its own.
game=$root/DUKE3D
rm -rf "$game/KOV.INI" "$game/KOV.TXT" "$game/DIRDAT.DAT" "$game/DIRS.VLX" "$game/MODEMS.VOX" \
  "$game/LOGO.EXE" "$game/\$1\$1\$1.pcx" "$game/README.VOX" "$game/README.TXT" "$game/dukedat" \
  "$game/ss"

rm -rf "$root/KOVDIST"
cp -a "$dist" "$root/KOVDIST"
