#!/usr/bin/env bash
# Checks the suite as a Linux user gets it: installed with `cmake --install`
# into a temporary prefix, and packed with `cpack -G DEB`.
#
#   tools/check-install.sh BUILD_DIR
#
# The installed layout, `kov --version` and every installed program's
# --help, the man pages through groff (and mandoc where it is there), the
# relay's systemd unit, one start of the installed launcher on a demo drive
# in tmux, and the Debian package's files, dependencies and launcher.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
work=$(mktemp -d)
socket=$work/tmux.socket
cleanup() {
  tmux -S "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "check-install: FAILED: $*" >&2
  exit 1
}
step() { echo "check-install: $*"; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
libexec_programs=(rulan install noswitch kovsfx kovpack uninstall instkov logo makelogo readme
  SS1.EXE SS2.EXE SS3.EXE SS4.EXE SS5.EXE NEWYEAR.EXE
  BLOODY.COM GREEK.COM MEDIEVAL.COM MIDEVIL.COM SCRIBBLE.COM)

# ---- cmake --install ------------------------------------------------------------
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
step "installed into a temporary prefix"
[ "$(ls "$prefix/bin" | tr '\n' ' ')" = "kov kov-relay " ] ||
  fail "bin/ holds more than kov and kov-relay: $(ls "$prefix/bin" | tr '\n' ' ')"
for p in "${libexec_programs[@]}"; do
  [ -x "$prefix/libexec/kov/$p" ] || fail "libexec/kov/$p is missing"
done
for f in share/kov/INSTALL.EXE share/kov/RULAN.EXE share/kov/RULAN.DAT share/kov/_SETUP.DLL \
  share/kov/_SS.DLL share/kov/KOVFILES/KOV.EXA share/doc/kov/README.md share/man/man1/kov.1 \
  share/man/man1/kov-relay.1 lib/systemd/system/kov-relay.service; do
  [ -e "$prefix/$f" ] || fail "$f is missing"
done

out=$("$prefix/bin/kov" --version)
[ "$out" = "kov (KOV) $version" ] || fail "kov --version said: $out"
step "kov --version: $out"
for p in kov kov-relay "${libexec_programs[@]}"; do
  exe=$prefix/libexec/kov/$p
  [ "$p" = kov ] || [ "$p" = kov-relay ] && exe=$prefix/bin/$p
  (cd "$work" && "$exe" --help </dev/null >"$work/help.out" 2>"$work/help.err") ||
    fail "$p --help ended with $?"
  head -1 "$work/help.out" | grep -q "^Usage: " || fail "$p --help said: $(head -3 "$work/help.out")"
  [ ! -s "$work/help.err" ] || fail "$p --help wrote on standard error: $(cat "$work/help.err")"
done
step "every installed program answers --help"

# ---- The man pages -------------------------------------------------------------------
for page in kov.1:"kov - text-mode launcher" kov-relay.1:"kov-relay - IPX tunnel server"; do
  name=${page%%:*}
  man_page=$prefix/share/man/man1/$name
  warnings=$(groff -ww -man -Tutf8 "$man_page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "groff warns about $name: $warnings"
  if command -v mandoc >/dev/null; then
    mandoc -T lint -W warning "$man_page" || fail "mandoc -T lint warns about $name"
  fi
  MANWIDTH=80 man -l "$man_page" 2>/dev/null | grep -q "${page#*:}" ||
    fail "man -l does not render $name"
done
step "kov.1 and kov-relay.1 render without warnings"

# ---- The relay's unit -----------------------------------------------------------------
unit=$prefix/lib/systemd/system/kov-relay.service
grep -qxF "ExecStart=$prefix/bin/kov-relay --port \${KOV_RELAY_PORT} --bind \${KOV_RELAY_BIND}" \
  "$unit" || fail "kov-relay.service does not start $prefix/bin/kov-relay: $(grep ExecStart "$unit")"
grep -qxF "DynamicUser=yes" "$unit" || fail "kov-relay.service runs without a user of its own"
grep -qxF "EnvironmentFile=-/etc/default/kov-relay" "$unit" ||
  fail "kov-relay.service reads no environment file"
if command -v systemd-analyze >/dev/null; then
  # Its Documentation= is looked up with man, in the prefix.
  MANPATH=$prefix/share/man systemd-analyze verify "$unit" >"$work/verify.out" 2>&1 ||
    fail "systemd-analyze finds fault with kov-relay.service: $(cat "$work/verify.out")"
fi
step "kov-relay.service starts the installed relay under a user of its own"

# ---- The installed launcher on a demo drive ----------------------------------------
drive=$work/drive
demo_bin=$work/demo-bin
mkdir -p "$drive" "$demo_bin"
cp "$build/bin/standin" "$demo_bin/standin"
cp "$prefix/libexec/kov/logo" "$demo_bin/logo"
demo/layout.sh "$drive" "$demo_bin" >/dev/null
printf 'PasswordBypass=on\r\n' >"$drive/DUKE3D/KOVSET.INI"
status_file=$work/kov.status
tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 \
  "cd '$drive/DUKE3D' && env TERM=xterm-256color DOS_DRIVE_C='$drive' '$prefix/bin/kov' '\$LNPD'; echo \$? >'$status_file'"
# Waits (up to a deadline) until the pane shows the text.
wait_for() {
  local deadline=$((SECONDS + 60))
  until tmux -S "$socket" capture-pane -p 2>/dev/null | grep -qF "$1"; do
    ((SECONDS < deadline)) || fail "the installed launcher never showed '$1': $(tmux -S "$socket" capture-pane -p)"
    sleep 0.2
  done
}
wait_for "Just press [Ctrl + Q] to quit."
tmux -S "$socket" capture-pane -p | grep -q "Modem Configurations Found : 24" ||
  fail "the start-up did not read the demo's modems: $(tmux -S "$socket" capture-pane -p)"
tmux -S "$socket" send-keys C-q
deadline=$((SECONDS + 30))
until [ -s "$status_file" ]; do
  ((SECONDS < deadline)) || fail "the installed launcher did not end after Ctrl+Q"
  sleep 0.2
done
[ "$(cat "$status_file")" = 0 ] || fail "the installed launcher ended with $(cat "$status_file")"
tmux -S "$socket" kill-server 2>/dev/null || true
step "the installed kov starts on a demo drive and ends with Ctrl+Q"

# ---- The Debian package -------------------------------------------------------------------
packages=$work/packages
(cd "$build" && cpack -G DEB -B "$packages" >/dev/null) || fail "cpack -G DEB failed"
deb=$(find "$packages" -maxdepth 1 -name 'kov_*.deb' -print -quit)
[ -n "$deb" ] || fail "cpack made no kov_*.deb"
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/deb.files"
for f in /usr/bin/kov /usr/libexec/kov/install /usr/libexec/kov/readme /usr/libexec/kov/logo \
  /usr/libexec/kov/instkov /usr/libexec/kov/uninstall /usr/share/kov/INSTALL.EXE \
  /usr/share/kov/KOVFILES/KOV.EXA /usr/share/doc/kov/README.md /usr/share/man/man1/kov.1 \
  /usr/bin/kov-relay /usr/share/man/man1/kov-relay.1 /usr/lib/systemd/system/kov-relay.service; do
  grep -qxF "$f" "$work/deb.files" || fail "the package lacks $f"
done
if grep -E '^/usr/bin/.' "$work/deb.files" | grep -vqxE '/usr/bin/kov(-relay)?'; then
  fail "the package puts more than kov and kov-relay into /usr/bin: $(grep -E '^/usr/bin/.' "$work/deb.files")"
fi
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libvterm0 libgpm2 libtinfo6 libarchive13 libcrypt1 libchafa0 libcups2; do
  grep -q "$lib" <<<"$depends" || fail "the package does not depend on $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Recommends)" = dosbox ] ||
  fail "the package does not recommend dosbox: $(dpkg-deb -f "$deb" Recommends)"
dpkg-deb -x "$deb" "$work/unpacked"
out=$("$work/unpacked/usr/bin/kov" --version)
[ "$out" = "kov (KOV) $version" ] || fail "the package's kov --version said: $out"
grep -q "^ExecStart=/usr/bin/kov-relay " "$work/unpacked/usr/lib/systemd/system/kov-relay.service" ||
  fail "the package's kov-relay.service does not start /usr/bin/kov-relay"
step "$(basename "$deb"): its files, Depends: $depends; Recommends: dosbox"
