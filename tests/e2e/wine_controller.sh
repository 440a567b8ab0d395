#!/usr/bin/env bash
# The Windows program under wine with the virtual controller's DLL and the console front end:
# it connects, downloads, settles and shows its rate; a detach shows "Not connected".
# Runs inside scripts/test's wine prefix (WINEPREFIX, DISPLAY already set). $1: the bin folder.
set -u
bin="$1"
[ -e "$bin/tolvane.exe" ] && [ -e "$bin/mcHID-virtual.dll" ] && [ -e "$bin/tolvane-panel.exe" ] || {
  echo "wine_controller: Windows binaries not built"; exit 1; }
work=$(mktemp -d /tmp/tolvane-wine-e2e.XXXXXX)
log="$work/tolvane.log"
export TOLVANE_VIRTUAL_CONTROLLER="wine-e2e-$$"
export TOLVANE_FRONTEND=console
export TOLVANE_HID_LIBRARY="$(winepath -w "$bin/mcHID-virtual.dll" 2>/dev/null)"
cleanup() { [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

wait_line() {  # pattern, seconds, [first line to look at]
  local end=$((SECONDS + $2))
  while [ $SECONDS -lt $end ]; do
    tail -n "+${3:-1}" "$log" 2>/dev/null | grep -qE "$1" && return 0
    sleep 0.2
  done
  echo "wine_controller: no line /$1/ within $2 s; last lines:"; tail -n 8 "$log"; return 1
}

wine "$bin/tolvane-panel.exe" attach || { echo "wine_controller: tolvane-panel attach failed"; exit 1; }
(cd "$work" && exec wine "$bin/tolvane.exe" </dev/null >"$log" 2>&1) &
pid=$!
wait_line '^ContLbl: Zirav Evovu Zaravovivu: Connected' 30 || exit 1
wait_line '^MainStatusBar: Action: download completed' 10 || exit 1
wait_line '^MainStatusBar: Status: OK' 20 || exit 1
wait_line '^Label1: BoardFreq\. : [0-9]+Hz / \([0-9]+Hz\) -[0-9]+' 5 || exit 1
n=$(($(wc -l <"$log") + 1))
wine "$bin/tolvane-panel.exe" detach
wait_line '^ContLbl: Zirav Evovu Zaravovivu: Not connected' 10 "$n" || exit 1
echo "wine_controller: ok"
