#!/usr/bin/env bash
# The demo: builds the launcher and the stand-in for the game's programs
# when needed, lays out a demo drive C under build/demo (fresh on every run)
# and starts the launcher in its game directory C:\DUKE3D, in this terminal.
# Words given to this script are passed on to the launcher.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
./tools/install-deps.sh --demo
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOV_TESTS=OFF >/dev/null
fi
cmake --build build --target kov standin logo readme logo_picture

drive=$root/build/demo
rm -rf "$drive"
mkdir -p "$drive"
demo/layout.sh "$drive" "$root/build/bin"

cd "$drive/DUKE3D"
DOS_DRIVE_C=$drive exec "$root/build/bin/kov" "$@"
