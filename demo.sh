#!/usr/bin/env bash
# The demo: builds the launcher and the stand-in for the game's programs
# when needed, into build-demo/ (a folder of its own, so that ./test.sh can
# build and test in build/ meanwhile), lays out a demo drive C under
# build-demo/demo (fresh on every run) and starts the launcher in its game
# directory C:\DUKE3D, in this terminal.
# Words given to this script are passed on to the launcher; what the build
# says goes to standard error, so that `./demo.sh "/?" > help.txt` holds the
# launcher's page alone.
#
# `./demo.sh install` lays out a drive whose game directory C:\DUKE3D lacks
# the suite, with the distribution in C:\KOVDIST, and goes the road a user
# goes, in this terminal: INSTALL.EXE in the distribution, then the installed
# INSTKOV.EXE and KOV.EXE in the directory the suite was installed into.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
./tools/install-deps.sh --demo >&2
build=$root/build-demo
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOV_TESTS=OFF >/dev/null
fi
if [ "${1:-}" = "install" ]; then
  cmake --build "$build" --target distribution standin >&2
  drive=$build/demo
  rm -rf "$drive"
  mkdir -p "$drive"
  demo/install-layout.sh "$drive" "$build/bin" "$build/distribution"
  export DOS_DRIVE_C=$drive
  cd "$drive/KOVDIST"
  ./INSTALL.EXE

  # Between two programs: what comes next, and Enter to go on (at once when
  # no one is at the keyboard). The prompt is written to the terminal
  # itself, so that it shows wherever standard error goes.
  next() {
    if [ -t 0 ] && { : >/dev/tty; } 2>/dev/null; then
      printf '\n%s\nPress Enter to go on, Ctrl+C to stop. ' "$1" >/dev/tty
      read -r _ </dev/tty
    else
      printf '\n%s\n' "$1" >&2
    fi
  }
  # A program of the installation, whatever the case of its name on the disk.
  installed() {
    local file
    file=$(find . -maxdepth 1 -type f -iname "$1" -print -quit)
    [ -n "$file" ] || { echo "$0: $1 is not in $dosdir" >&2; exit 1; }
    echo "$file"
  }

  # The installation directory is where rulan wrote its removal list (the
  # fresh drive holds no other).
  list=$(find "$drive" -xdev -type f -iname deisvox.un -print -quit)
  if [ -z "$list" ]; then
    echo "Nothing was installed." >&2
    exit 0
  fi
  game=$(dirname "$list")
  dosdir="C:${game#"$drive"}"
  dosdir=${dosdir//\//\\}
  cd "$game"
  next "Installed in $dosdir. Next: INSTKOV.EXE, to choose a font and a saver."
  instkov=$(installed instkov.exe)
  "$instkov"
  next "Next: KOV.EXE, the launcher."
  kov=$(installed kov.exe)
  "$kov"
  uninstall=$(installed uninstal.exe)
  cat >&2 <<END

To remove the installation again:
  cd ${game@Q} && DOS_DRIVE_C=${drive@Q} $uninstall
END
  exit 0
fi
cmake --build "$build" --target kov standin logo readme logo_picture >&2

drive=$build/demo
rm -rf "$drive"
mkdir -p "$drive"
demo/layout.sh "$drive" "$build/bin"

cd "$drive/DUKE3D"
DOS_DRIVE_C=$drive exec "$build/bin/kov" "$@"
