#!/bin/bash
# The shortcut saved by the Windows backend (the shell's link object under
# Wine) through the engine's shortcut rules, read back by the Debian tool
# lnkinfo (liblnk-utils) and by the engine's pure reader: target,
# arguments, start-in folder (a bare drive given its backslash), icon (the
# target's own) and the maximized show state, at the path given its ".LNK".
#
#   tests/wine/shell_links.sh WIN_BUILD_DIR [WORK_BUILD_DIR]
#
# Skipped (exit 0 with a note) when lnkinfo is not installed.
set -uo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO="$(cd "$HERE/../.." && pwd)"

if ! command -v lnkinfo >/dev/null 2>&1; then
  echo "wine: shell links skipped: lnkinfo (liblnk-utils) is not installed"
  exit 0
fi

# shellcheck source=tests/wine/wine_prefix.sh
. "$HERE/wine_prefix.sh"
start_probe_check shell-links "$@"
build_probe "$HERE/shell_links_probe.cpp" "$WORK/probe.exe"

rm -f "$WORK/App.LNK" "$WORK/Later.LNK"
win() { printf 'Z:%s' "$WORK/$1" | tr / '\\'; }
target='C:\windows\system32\notepad.exe'
timeout "$LIMIT" "$WINE" "$WORK/probe.exe" "$(win App)" "$target" 2>>"$BUILD/logs/wine-run.log" |
  tr -d '\r' >"$WORK/probe.txt"
# A target that does not exist yet: the shortcut is still saved.
later='C:\Program Files\Product\later.exe'
timeout "$LIMIT" "$WINE" "$WORK/probe.exe" "$(win Later)" "$later" 2>>"$BUILD/logs/wine-run.log" |
  tr -d '\r' >"$WORK/probe-later.txt"
timeout 60 wineserver -k >/dev/null 2>&1 || true

failures=0
expect() {  # expect WHAT GOT EXPECTED
  if [ "$2" = "$3" ]; then
    echo "wine: ok: $1: $2"
  else
    echo "wine: FAIL: $1: '$2', expected '$3'" >&2
    failures=$((failures + 1))
  fi
}
probe_line() { sed -n "s/^$1=//p" "$WORK/probe.txt"; }
# lnkinfo's value of a "Name : value" line of its output.
info=""
[ -f "$WORK/App.LNK" ] && info="$(lnkinfo "$WORK/App.LNK" 2>&1)"
lnk() { printf '%s\n' "$info" | sed -n "s/^[[:space:]]*$1[[:space:]]*: //p" | head -n 1; }

expect "saved with .LNK" "$(probe_line saved)" "$(win App.LNK)"
expect "lnkinfo target" "$(lnk 'Local path')" "$target"
expect "lnkinfo arguments" "$(lnk 'Command line arguments')" '/open "C:\a b\c.txt" -x'
expect "lnkinfo start-in" "$(lnk 'Working directory')" 'C:\'
expect "lnkinfo icon" "$(lnk 'Icon location')" "$target"
expect "lnkinfo icon index" "$(lnk 'Icon index')" "0"
expect "reader target" "$(probe_line target)" "$target"
expect "reader arguments" "$(probe_line arguments)" '/open "C:\a b\c.txt" -x'
expect "reader start-in" "$(probe_line start_in)" 'C:\'
expect "reader icon" "$(probe_line icon)" "$target,0"
# lnkinfo 20181227 prints 0 for every show value; the reader gives it.
expect "reader show state" "$(probe_line show)" "3"
expect "missing target saved" "$(sed -n 's/^saved=//p' "$WORK/probe-later.txt")" "$(win Later.LNK)"

[ "$failures" -eq 0 ] && echo "wine: shell link cases passed ($TRIPLE)" || { cat "$WORK/probe.txt" >&2; printf '%s\n' "$info" >&2; exit 1; }
