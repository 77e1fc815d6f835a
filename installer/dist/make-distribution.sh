#!/usr/bin/env bash
# Lays out the suite's distribution folder from its built programs: what a
# user copies to a disk and installs with INSTALL.EXE.
#
#   installer/dist/make-distribution.sh OUT --rulan F --install F --noswitch F
#       --kov F --kovsfx F --kovpack F [--logo F] [--readme F] [--instkov F]
#       [--uninstall F] [--picture F] [--font NAME=F]... [--saver NAME=F]...
#
# The build target `distribution` calls it with every program the tree
# builds. OUT gets:
#   INSTALL.EXE NOSWITCH.EXE RULAN.EXE LOGO.EXE $1.VOX RULAN.DAT INSTALL.CFG
#   _SETUP.DLL (the screen fonts) and _SS.DLL (the screen savers), both
#   self-extracting programs;
#   KOVFILES\ with the ten shipped files under their packed extensions and
#   the modem list MODEMS.V_X.
# A program of the suite that this tree does not build yet is shipped as a
# small script that says so, so that the installation runs through. The
# folder is made beside OUT and put in its place whole.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

[ $# -ge 1 ] || { echo "usage: $0 OUT --rulan FILE ..." >&2; exit 2; }
out=$1
shift
declare -A prog=()
fonts=()
savers=()
while [ $# -gt 0 ]; do
  case $1 in
    --font) fonts+=("$2"); shift 2 ;;
    --saver) savers+=("$2"); shift 2 ;;
    --*) prog[${1#--}]=$2; shift 2 ;;
    *) echo "$0: unknown argument $1" >&2; exit 2 ;;
  esac
done
for need in rulan install noswitch kov kovsfx kovpack; do
  [ -n "${prog[$need]:-}" ] || { echo "$0: --$need is required" >&2; exit 2; }
done

stage=$out.part
rm -rf "$stage"
mkdir -p "$stage/KOVFILES"
trap 'rm -rf "$stage" "$stage.pack"' EXIT

# A DOS text file from one of ours: lines end in CR LF.
dos_text() { sed 's/\r*$/\r/' "$1" >"$2"; }

# A program of the suite, or a note in its place while it is not built.
ship() {
  local key=$1 dest=$2 dosname=$3
  if [ -n "${prog[$key]:-}" ]; then
    cp "${prog[$key]}" "$dest"
    chmod 755 "$dest"
  else
    printf '#!/bin/sh\necho "%s is not part of this build of KOV yet."\n' "$dosname" >"$dest"
    chmod 755 "$dest"
  fi
}

ship install "$stage/INSTALL.EXE" INSTALL.EXE
ship noswitch "$stage/NOSWITCH.EXE" NOSWITCH.EXE
ship rulan "$stage/RULAN.EXE" RULAN.EXE
ship logo "$stage/LOGO.EXE" LOGO.EXE
printf '2000\r\n' >"$stage/\$1.VOX"
dos_text "$here/RULAN.DAT" "$stage/RULAN.DAT"
dos_text "$here/INSTALL.CFG" "$stage/INSTALL.CFG"

files=$stage/KOVFILES
# Slot 1: the logo picture; the tree's own when it has one, else a plain
# 320x200 256-colour picture made here.
if [ -n "${prog[picture]:-}" ] && [ -f "${prog[picture]}" ]; then
  cp "${prog[picture]}" "$files/\$1\$1\$1.PC_"
else
  ppmpat -g2 -color blue,yellow 320 200 2>/dev/null | pnmquant 256 2>/dev/null |
    ppmtopcx -8bit 2>/dev/null >"$files/\$1\$1\$1.PC_"
fi
ship kov "$files/KOV.EXA" KOV.EXE
dos_text "$here/KOV.INI" "$files/KOV.I_I"
# Slot 4: a real icon, 32x32, "KOV" in yellow on blue.
pbmtext -builtin fixed "KOV" 2>/dev/null | pnmcrop 2>/dev/null |
  pnmpad -width 32 -height 32 -halign 0.5 -valign 0.5 -white 2>/dev/null | pnminvert |
  pgmtoppm blue-yellow 2>/dev/null | ppmtowinicon 2>/dev/null >"$files/KOV.I_O"
dos_text "$here/KOV.TXT" "$files/KOV.TXA"
ship instkov "$files/INSTKOV.EXA" INSTKOV.EXE
ship uninstall "$files/UNINSTAL.EXA" UNINSTAL.EXE
dos_text "$here/README.VOX" "$files/README.VO_"
ship readme "$files/README.EXA" README.EXE
ship logo "$files/LOGO.EXA" LOGO.EXE
dos_text "$here/MODEMS.VOX" "$files/MODEMS.V_X"

for f in "$files/\$1\$1\$1.PC_" "$files/KOV.I_O"; do
  [ -s "$f" ] || { echo "$0: could not make $f (netpbm)" >&2; exit 1; }
done

# The extractors: each carries the programs of its kind that exist, under
# their DOS names.
pack() {
  local sfx=$1
  shift
  local dir=$stage.pack
  rm -rf "$dir"
  mkdir -p "$dir"
  local list=() pair
  for pair in "$@"; do
    cp "${pair#*=}" "$dir/${pair%%=*}"
    list+=("$dir/${pair%%=*}")
  done
  "${prog[kovpack]}" "$sfx" "${prog[kovsfx]}" ${list[@]+"${list[@]}"}
  rm -rf "$dir"
}
pack "$stage/_SETUP.DLL" ${fonts[@]+"${fonts[@]}"}
pack "$stage/_SS.DLL" ${savers[@]+"${savers[@]}"}

trap - EXIT
rm -rf "$out"
mv "$stage" "$out"
echo "Distribution laid out in $out"
