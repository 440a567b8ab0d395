#!/usr/bin/env bash
# The Windows program and the Windows stand-in under wine: the program finds the stand-in's
# window, shows "Connected", a value set in the stand-in is read, a knob turn is written, and
# closing the stand-in shows "Not connected" until it serves again.
# Runs inside scripts/test's wine prefix (WINEPREFIX, DISPLAY already set). $1: the bin folder.
set -u
bin=$(cd "$1" 2>/dev/null && pwd) || { echo "wine_sim: no folder $1"; exit 1; }
[ -e "$bin/tolvane.exe" ] && [ -e "$bin/mcHID-virtual.dll" ] && [ -e "$bin/tolvane-panel.exe" ] &&
  [ -e "$bin/tolvane-sim.exe" ] || { echo "wine_sim: Windows binaries not built"; exit 1; }
work=$(mktemp -d /tmp/tolvane-wine-sim.XXXXXX)
log="$work/tolvane.log"
export TOLVANE_VIRTUAL_CONTROLLER="wine-sim-$$"
export TOLVANE_FRONTEND=console
export TOLVANE_HID_LIBRARY="$(winepath -w "$bin/mcHID-virtual.dll" 2>/dev/null)"
cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  [ -n "${sim:-}" ] && kill "$sim" 2>/dev/null
  wait 2>/dev/null; rm -rf "$work"
}
trap cleanup EXIT

wait_line() {  # pattern, seconds, [first line to look at]
  local end=$((SECONDS + $2))
  while [ $SECONDS -lt $end ]; do
    tail -n "+${3:-1}" "$log" 2>/dev/null | grep -qE "$1" && return 0
    sleep 0.2
  done
  echo "wine_sim: no line /$1/ within $2 s; last lines:"; tail -n 8 "$log"; return 1
}

serve() {
  wine "$bin/tolvane-sim.exe" serve >>"$work/sim.log" 2>&1 &
  sim=$!
  local end=$((SECONDS + 20))
  until wine "$bin/tolvane-sim.exe" exchanges >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || { echo "wine_sim: the stand-in did not come up"; cat "$work/sim.log"; exit 1; }
    sleep 0.5
  done
}

serve
wine "$bin/tolvane-panel.exe" attach || { echo "wine_sim: tolvane-panel attach failed"; exit 1; }
(cd "$work" && exec wine "$bin/tolvane.exe" </dev/null >"$log" 2>&1) &
pid=$!
wait_line '^FSLbl: Flight Simulator: Connected' 60 || exit 1

before=$(wine "$bin/tolvane-sim.exe" exchanges | tr -d '\r')
sleep 1
after=$(wine "$bin/tolvane-sim.exe" exchanges | tr -d '\r')
[ "$after" -gt "$before" ] || { echo "wine_sim: no exchanges ($before, $after)"; exit 1; }

# The stand-in's switch bytes power the panels; the program's staged knob turn reaches 0x311A.
wine "$bin/tolvane-panel.exe" turn 2 1 >/dev/null
ok=0
for _ in $(seq 1 40); do
  v=$(wine "$bin/tolvane-sim.exe" get 0x311A 2 | tr -d '\r')
  case "$v" in 0x18[0-9][0-9]) ok=1; break ;; esac
  sleep 0.25
done
[ $ok = 1 ] || { echo "wine_sim: 0x311A reads $v after a knob turn"; exit 1; }

n=$(($(wc -l <"$log") + 1))
kill "$sim"; wait "$sim" 2>/dev/null; sim=
wait_line '^FSLbl: Flight Simulator: Not connected' 20 "$n" || exit 1
n=$(($(wc -l <"$log") + 1))
serve
wait_line '^FSLbl: Flight Simulator: Connected' 30 "$n" || exit 1
echo "wine_sim: ok"
