#!/usr/bin/env bash
# Strips the host programs (ELF files) below the given folders, as a
# stripped installation strips the programs it installs as targets. A
# self-extracting program (an archive and its 16-byte trailer, "KOVSFX1"
# and a zero, appended to the program) has its program part stripped and
# the archive put back behind it unchanged.
#
#   packaging/strip-programs.sh STRIP FOLDER...
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 STRIP FOLDER..." >&2; exit 2; }
strip=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

is_elf() { [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]; }

find "$@" -type f -print0 | while IFS= read -r -d '' f; do
  is_elf "$f" || continue
  mode=$(stat -c %a "$f")
  size=$(stat -c %s "$f")
  if [ "$size" -gt 16 ] && [ "$(tail -c 8 "$f" | od -An -c | tr -d ' \n')" = 'KOVSFX1\0' ]; then
    archive=$(tail -c 16 "$f" | head -c 8 | od -An -tu8 | tr -d ' \n')
    program=$((size - archive - 16))
    head -c "$program" "$f" >"$work/program"
    tail -c $((archive + 16)) "$f" >"$work/archive"
    "$strip" "$work/program"
    cat "$work/program" "$work/archive" >"$work/whole"
  else
    cp "$f" "$work/whole"
    "$strip" "$work/whole"
  fi
  chmod "$mode" "$work/whole"
  mv "$work/whole" "$f"
done
