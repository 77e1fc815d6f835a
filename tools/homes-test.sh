#!/usr/bin/env bash
# Two homes and a public host, simulated on this machine in network
# namespaces, for the end-to-end test of playing over the internet
# (tools/homes/homes_test.cpp, which this runs):
#
#   home A: a player's machine (192.168.1.2) behind its router (NAT: nftables
#           masquerade, a new random port for each mapping), its line to the
#           internet 198.51.100.2
#   home B: the same (192.168.1.2 too), its router at 198.51.100.3
#   host C: a public host, 198.51.100.1, running kov-relay on UDP port 213
#
# The routers let nothing in that their own machine did not start (and
# forward one TCP port only when the test adds a rule for it). Each line to
# the internet (a vde_switch) has its delay and jitter through a wirefilter
# between tap devices; the kernel's UDP connection tracking forgets a
# mapping after 20 s.
#
#   tools/homes-test.sh BUILD_DIR
#
# Ends with the test's status, or 77 (skipped) with a line that says why
# where this machine cannot make namespaces. Everything it made goes however
# it ends: on its exit, and, for a run killed outright, at the start of the
# next one (the names carry the process number of the run that made them).
set -uo pipefail
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
skip() {
  echo "SKIPPED: $*"
  exit 77
}

# ---- What it needs ---------------------------------------------------------------
[ "$(id -u)" -eq 0 ] || skip "network namespaces need root"
for tool in ip nft vde_switch vde_plug wirefilter dpipe tmux dosbox; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (tools/install-deps.sh)"
done
[ -x "$build/tests/homes_test" ] || { echo "$build/tests/homes_test is not built" >&2; exit 1; }
[ -c /dev/net/tun ] || skip "no /dev/net/tun for the lines' tap devices"

prefix=kh$$
work=/tmp/kov-homes-$$
probe=${prefix}-probe

# Homes left by a run that was killed: its namespaces, the processes in
# them, and its lines.
sweep() {
  local dir pid ns
  for dir in /tmp/kov-homes-*; do
    [ -d "$dir" ] || continue
    pid=${dir##*-}
    [ "$pid" = $$ ] && continue
    kill -0 "$pid" 2>/dev/null && continue
    for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep "^kh$pid-"); do
      for p in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$p" 2>/dev/null; done
      ip netns del "$ns" 2>/dev/null
    done
    for f in "$dir"/*.pid; do
      [ -f "$f" ] || continue
      p=$(cat "$f")
      [ -n "$p" ] && kill -TERM -- "-$p" 2>/dev/null
      kill -TERM "$p" 2>/dev/null
    done
    rm -rf "$dir"
  done
}
sweep

cleanup() {
  local ns p f
  for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep "^$prefix-"); do
    for p in $(ip netns pids "$ns" 2>/dev/null); do kill -TERM "$p" 2>/dev/null; done
  done
  for f in "$work"/*.pid; do
    [ -f "$f" ] || continue
    p=$(cat "$f")
    [ -n "$p" ] || continue
    kill -TERM -- "-$p" 2>/dev/null || kill -TERM "$p" 2>/dev/null
  done
  for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep "^$prefix-"); do
    for p in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$p" 2>/dev/null; done
    ip netns del "$ns" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

ip netns add "$probe" 2>/dev/null || skip "this machine cannot make network namespaces (ip netns add)"
ip netns del "$probe"
mkdir -p "$work"

fail() {
  echo "homes-test: cannot set up the homes: $*" >&2
  exit 1
}
in_ns() {
  local ns=$1
  shift
  ip netns exec "$prefix-$ns" "$@"
}

for ns in a ra b rb c; do ip netns add "$prefix-$ns" || fail "ip netns add $prefix-$ns"; done
for ns in a ra b rb c; do in_ns "$ns" ip link set lo up; done

# ---- The homes' own networks: the machine and its router -------------------------
for home in a b; do
  ip link add "$prefix$home" netns "$prefix-$home" type veth peer name lan netns "$prefix-r$home" ||
    fail "veth for home $home"
  in_ns "$home" ip link set "$prefix$home" name eth0
  in_ns "$home" ip addr add 192.168.1.2/24 dev eth0
  in_ns "$home" ip link set eth0 up
  in_ns "$home" ip route add default via 192.168.1.1
  in_ns "r$home" ip addr add 192.168.1.1/24 dev lan
  in_ns "r$home" ip link set lan up
  in_ns "r$home" sysctl -qw net.ipv4.ip_forward=1
done

# ---- The internet: a switch, each line with its delay ------------------------------
vde_switch -s "$work/net" -d -p "$work/switch.pid" || fail "vde_switch"
for _ in $(seq 50); do [ -S "$work/net/ctl" ] && break; sleep 0.1; done
# line NAME NAMESPACE DELAY: a tap device "wan" in the namespace, on the
# switch through a wirefilter (managed at $work/line-NAME.mgmt).
line() {
  dpipe ip netns exec "$prefix-$2" vde_plug tap://wan = \
    wirefilter -d "$3" -M "$work/line-$1.mgmt" = vde_plug "$work/net" \
    </dev/null >"$work/line-$1.log" 2>&1 &
  echo $! >"$work/line-$1.pid"
}
line a ra 20+5
line b rb 15+5
line c c 10+2
for ns in ra rb c; do
  for _ in $(seq 50); do in_ns "$ns" ip link show wan >/dev/null 2>&1 && break; sleep 0.1; done
  in_ns "$ns" ip link show wan >/dev/null 2>&1 || fail "no line in $ns: $(cat "$work"/line-*.log)"
done
in_ns ra ip addr add 198.51.100.2/24 dev wan
in_ns rb ip addr add 198.51.100.3/24 dev wan
in_ns c ip addr add 198.51.100.1/24 dev wan
for ns in ra rb c; do in_ns "$ns" ip link set wan up; done

# ---- The routers: NAT, nothing let in that was not asked for ------------------------
for router in ra rb; do
  in_ns "$router" nft -f - <<'EOF' || fail "nftables in $router"
table ip nat {
  chain prerouting {
    type nat hook prerouting priority dstnat;
  }
  chain postrouting {
    type nat hook postrouting priority srcnat;
    oifname "wan" masquerade random
  }
}
table ip filter {
  chain forward {
    type filter hook forward priority filter; policy drop;
    ct state established,related accept
    iifname "lan" oifname "wan" accept
    ct status dnat accept
  }
  chain input {
    type filter hook input priority filter; policy drop;
    ct state established,related accept
    iifname "lo" accept
    iifname "lan" accept
  }
}
EOF
  in_ns "$router" sysctl -qw net.netfilter.nf_conntrack_udp_timeout=20 \
    net.netfilter.nf_conntrack_udp_timeout_stream=20 || fail "conntrack timeouts in $router"
done

# ---- The public host: the relay -----------------------------------------------------
in_ns c "$build/bin/kov-relay" 2>"$work/relay.log" &
echo $! >"$work/relay.pid"
for _ in $(seq 50); do grep -q "^serving" "$work/relay.log" && break; sleep 0.1; done
grep -q "^serving IPX on UDP 0.0.0.0:213$" "$work/relay.log" ||
  fail "kov-relay did not start: $(cat "$work/relay.log")"

export KOV_HOMES_PREFIX=$prefix KOV_HOMES_WORK=$work KOV_BIN_DIR=$build/bin
"$build/tests/homes_test" --gtest_color=no
status=$?
echo "homes-test: the relay's log:"
sed 's/^/  /' "$work/relay.log"
exit $status
