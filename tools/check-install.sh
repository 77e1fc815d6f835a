#!/usr/bin/env bash
# Checks the suite as a Linux user gets it: installed with `cmake --install`
# into a temporary prefix, and packed with `cpack -G DEB` and `cpack -G RPM`.
#
#   tools/check-install.sh BUILD_DIR
#
# The installed layout, `kov --version` and every installed program's
# --help, the man pages through groff (and mandoc where it is there), the
# relay's systemd unit, one start of the installed launcher on a demo drive
# in tmux; the Debian package's files, fields and launcher, and lintian's
# verdict (no error, no warning); the RPM package's files and rpmlint's (no
# error). lintian's and rpmlint's reports are printed whole.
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
for f in lib/kov/INSTALL.EXE lib/kov/RULAN.EXE lib/kov/RULAN.DAT lib/kov/_SETUP.DLL \
  lib/kov/_SS.DLL lib/kov/KOVFILES/KOV.EXA share/doc/kov/copyright share/doc/kov/README.md.gz \
  share/doc/kov/changelog.Debian.gz share/man/man1/kov.1.gz share/man/man1/kov-relay.1.gz \
  lib/systemd/system/kov-relay.service; do
  [ -e "$prefix/$f" ] || fail "$f is missing"
done
cmp -s "$prefix/share/doc/kov/copyright" LICENSE || fail "share/doc/kov/copyright is not LICENSE"
zcat "$prefix/share/doc/kov/README.md.gz" | cmp -s - README.md || fail "README.md.gz is not README.md"
zcat "$prefix/share/doc/kov/changelog.Debian.gz" | head -1 | grep -qF "kov ($version-" ||
  fail "changelog.Debian.gz does not begin with kov ($version-...)"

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
  man_page=$work/$name
  zcat "$prefix/share/man/man1/$name.gz" >"$man_page"
  warnings=$(groff -ww -man -Tutf8 "$man_page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "groff warns about $name: $warnings"
  if command -v mandoc >/dev/null; then
    mandoc -T lint -W warning "$man_page" || fail "mandoc -T lint warns about $name"
  fi
  MANWIDTH=80 man -l "$prefix/share/man/man1/$name.gz" 2>/dev/null | grep -q "${page#*:}" ||
    fail "man -l does not render $name.gz"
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
deb=$(find "$packages" -maxdepth 1 -name "kov_${version}-*.deb" -print -quit)
[ -n "$deb" ] || fail "cpack made no kov_${version}-REVISION_ARCH.deb"
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/deb.files"
for f in /usr/games/kov /usr/libexec/kov/install /usr/libexec/kov/readme /usr/libexec/kov/logo \
  /usr/libexec/kov/instkov /usr/libexec/kov/uninstall /usr/lib/kov/INSTALL.EXE \
  /usr/lib/kov/KOVFILES/KOV.EXA /usr/share/doc/kov/copyright /usr/share/doc/kov/README.md.gz \
  /usr/share/doc/kov/changelog.Debian.gz /usr/share/man/man1/kov.1.gz /usr/games/kov-relay \
  /usr/share/man/man1/kov-relay.1.gz /usr/lib/systemd/system/kov-relay.service; do
  grep -qxF "$f" "$work/deb.files" || fail "the package lacks $f"
done
if grep -E '^/usr/(bin|share/kov)/.' "$work/deb.files"; then
  fail "the package has files in /usr/bin or /usr/share/kov"
fi
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libvterm0 libgpm2 libtinfo6 libarchive13 libcrypt1; do
  grep -q "$lib" <<<"$depends" || fail "the package does not depend on $lib: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for lib in libchafa0 libcups2 dosbox; do
  grep -q "$lib" <<<"$depends" && fail "the package depends on $lib, which it only opens when needed"
  grep -q "$lib" <<<"$recommends" || fail "the package does not recommend $lib: $recommends"
done
[[ "$(dpkg-deb -f "$deb" Version)" == "$version"-* ]] ||
  fail "the package's version has no Debian revision: $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 3 ] ||
  fail "the package's description is one line: $(dpkg-deb -f "$deb" Description)"
dpkg-deb -x "$deb" "$work/unpacked"
out=$("$work/unpacked/usr/games/kov" --version)
[ "$out" = "kov (KOV) $version" ] || fail "the package's kov --version said: $out"
grep -q "^ExecStart=/usr/games/kov-relay " "$work/unpacked/usr/lib/systemd/system/kov-relay.service" ||
  fail "the package's kov-relay.service does not start /usr/games/kov-relay"
# The package's programs are stripped; a stripped self-extractor still
# carries its archive whole.
mkdir "$work/fonts"
(cd "$work/fonts" && "$work/unpacked/usr/lib/kov/_SETUP.DLL" >/dev/null) ||
  fail "the package's _SETUP.DLL did not extract its fonts"
[ "$(ls "$work/fonts" | tr '\n' ' ')" = "BLOODY.COM GREEK.COM MEDIEVAL.COM MIDEVIL.COM SCRIBBLE.COM " ] ||
  fail "the package's _SETUP.DLL extracted: $(ls "$work/fonts")"
step "$(basename "$deb"): its files, Depends: $depends; Recommends: $recommends"

# Debian's checker: no error and no warning; overrides only in
# packaging/lintian/kov, each with its reason.
lintian_out=$work/lintian.out
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$lintian_out" 2>&1 ||
  fail "lintian on $(basename "$deb"): $(cat "$lintian_out")"
if grep -E '^[EW]: ' "$lintian_out"; then fail "lintian reports errors or warnings"; fi

# ---- The RPM package ------------------------------------------------------------------------
(cd "$build" && cpack -G RPM -B "$packages" >/dev/null) || fail "cpack -G RPM failed"
rpm_file=$(find "$packages" -maxdepth 1 -name "kov-${version}-*.rpm" -print -quit)
[ -n "$rpm_file" ] || fail "cpack made no kov-${version}-REVISION.ARCH.rpm"
rpm -qpl "$rpm_file" 2>/dev/null >"$work/rpm.files"
for f in /usr/games/kov /usr/libexec/kov/install /usr/lib/kov/INSTALL.EXE \
  /usr/share/doc/kov/copyright /usr/share/man/man1/kov.1.gz /usr/games/kov-relay \
  /usr/lib/systemd/system/kov-relay.service; do
  grep -qxF "$f" "$work/rpm.files" || fail "the RPM package lacks $f"
done
if grep -qxE '/usr(/games|/lib|/libexec|/share|/share/doc|/share/man|/share/man/man1)?' "$work/rpm.files"; then
  fail "the RPM package owns a folder of the system's"
fi
rpmlint_out=$work/rpmlint.out
rpmlint -r packaging/kov.rpmlintrc "$rpm_file" >"$rpmlint_out" 2>&1 || true
grep -qE ' 0 errors, ' "$rpmlint_out" || fail "rpmlint on $(basename "$rpm_file"): $(cat "$rpmlint_out")"
step "$(basename "$rpm_file"): its files; rpmlint reports no error"

echo "check-install: lintian $(basename "$deb"):"
sed 's/^/  /' "$lintian_out"
echo "check-install: rpmlint $(basename "$rpm_file"):"
sed 's/^/  /' "$rpmlint_out"
