#!/usr/bin/env bash
# Writes launcher/startup-code.txt, the input sections of the code that kov
# runs from its start to its main screen, which its link lays out together
# before the rest of its code (see launcher/CMakeLists.txt). The functions
# are those that the built kov runs under callgrind on a demo drive
# (demo/layout.sh, the password gate passed by) until the main screen shows;
# their input sections are read from a map of the same link.
#
#   launcher/bench/startup-code.sh [BUILD_DIR...]    (default: build)
#
# Give it a RelWithDebInfo, a Release and a clang build (Ninja, KOV_LEAN
# on): each inlines differently, and the list holds the functions of all.
# Run it again when the start-up has changed much; a function the list
# names that no longer exists costs nothing, one it misses only memory.
# Needs valgrind and tmux (tools/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
out=launcher/startup-code.txt
builds=("$@")
((${#builds[@]})) || builds=(build)

work=$(mktemp -d)
sock=$work/tmux.sock
cleanup() {
  tmux -S "$sock" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to $2 seconds until the session's screen shows the text $1.
wait_for() {
  local i
  for ((i = 0; i < $2 * 5; ++i)); do
    tmux -S "$sock" capture-pane -p -t kov 2>/dev/null | grep -qF -- "$1" && return 0
    sleep 0.2
  done
  echo "$0: the screen did not show \"$1\"" >&2
  return 1
}

: >"$work/sections"
for build in "${builds[@]}"; do
  bin=$(cd "$build/bin" && pwd)
  for prog in kov standin; do
    [ -x "$bin/$prog" ] || { echo "$0: no $prog in $bin" >&2; exit 1; }
  done
  echo "$0: $build ..." >&2
  rm -rf "$work/drive" "$work"/cg.out*
  bash demo/layout.sh "$work/drive" "$bin" >/dev/null
  printf 'PasswordBypass=on\r\n' >"$work/drive/DUKE3D/KOVSET.INI"

  # kov under callgrind to its main screen, then the counts so far.
  tmux -S "$sock" new-session -d -s kov -x 80 -y 25 -c "$work/drive/DUKE3D" \
    env TERM=xterm-256color "DOS_DRIVE_C=$work/drive" \
    valgrind --tool=callgrind --demangle=no --quiet "--log-file=$work/valgrind.log" \
    "--callgrind-out-file=$work/cg.out" "$bin/kov" '$LNPD'
  wait_for "Just press [Ctrl + Q] to quit." 300
  tmux -S "$sock" send-keys -t kov x
  wait_for '"Esc" = Exit' 120
  sleep 1
  pid=$(tmux -S "$sock" list-panes -t kov -F '#{pane_pid}')
  callgrind_control -d "$pid" >/dev/null 2>&1
  for ((i = 0; i < 100; ++i)); do
    [ -s "$work/cg.out.1" ] && break
    sleep 0.2
  done
  tmux -S "$sock" kill-server
  callgrind_annotate --threshold=100 "$work/cg.out.1" |
    grep -F "[$bin/kov]" |
    sed -E 's/ \[[^]]*\]$//; s/^.*://; s/'"'"'[0-9]+$//' |
    sort -u >"$work/functions"

  # The same link with a map: the input section that holds each function.
  link=$(ninja -C "$build" -t commands bin/kov | tail -n 1)
  link=${link#": && "}
  link=${link%" && :"}
  [[ $link == *" -o bin/kov "* ]] || { echo "$0: no link of bin/kov in $build" >&2; exit 1; }
  (cd "$build" && eval "${link/ -o bin\/kov / -o $work/kov -Wl,-Map=$work/kov.map }")
  nm --defined-only "$work/kov" >"$work/symbols"
  # (Perl comes with callgrind_annotate.)
  perl -e '
    my ($functions, $symbols, $map) = @ARGV;
    my (%wanted, @addr, @sections);
    open(my $f, "<", $functions) or die; while (<$f>) { chomp; $wanted{$_} = 1 }
    open(my $s, "<", $symbols) or die;
    while (<$s>) { my @w = split; push @addr, hex($w[0]) if @w == 3 && $wanted{$w[2]} }
    # An input section of the map, with its address and size on its line
    # or on the next; not a plain .text, which would bring all of them.
    open(my $m, "<", $map) or die;
    my $pending;
    while (<$m>) {
      if (/^ (\.text\.\S+)\s*$/) { $pending = $1; next }
      if (defined $pending && /^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s/) {
        push @sections, [hex($1), hex($2), $pending] if hex($2) > 0;
      } elsif (/^ (\.text\.\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s/) {
        push @sections, [hex($2), hex($3), $1] if hex($3) > 0;
      }
      undef $pending;
    }
    for my $a (@addr) {
      for my $sec (@sections) {
        if ($sec->[0] <= $a && $a < $sec->[0] + $sec->[1]) { print "$sec->[2]\n"; last }
      }
    }
  ' "$work/functions" "$work/symbols" "$work/kov.map" >>"$work/sections"
done

{
  echo "# The input sections of the code that kov runs from its start to its main"
  echo "# screen, which its link lays out first (see launcher/CMakeLists.txt):"
  echo "# written by launcher/bench/startup-code.sh from a RelWithDebInfo, a Release"
  echo "# and a clang build."
  sort -u "$work/sections"
} >"$root/$out"
echo "$0: $(sort -u "$work/sections" | wc -l) sections in $out" >&2
