#!/bin/bash
# The batches of an installation under Wine, with the real hsetup.exe and
# Wine's own cmd.exe:
#
#   tests/wine/batch_run.sh [BUILD_DIR] [HPACK]
#
# (HSETUP_I686=... or HSETUP_X86_64=... name an engine build elsewhere.)
#
# The demo installer (examples/demo) runs with /silent. Its Post-Installation
# batch echoes the installation folder through the %InstallDir% variable of
# the batch header; the engine captures what the command interpreter printed
# and writes it into Install.log behind "Running Post-Installation Batch...".
# Afterwards neither SETUPBAT.BAT nor cs_batch.log is left behind.
set -uo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO="$(cd "$HERE/../.." && pwd)"

# shellcheck source=tests/wine/wine_prefix.sh
. "$HERE/wine_prefix.sh"
start_wine_check batch-run "$@"
[ -x "$HPACK" ] || { echo "wine: FAIL: hpack not found at $HPACK" >&2; exit 1; }

"$HPACK" build "$REPO/examples/demo/demo.toml" --stub "$STUB" -o "$WORK/DemoSetup.exe" >"$WORK/hpack.log" 2>&1 || {
  echo "wine: FAIL: hpack build of the demo (log: $WORK/hpack.log)" >&2
  exit 1
}

failures=0
fail() {
  echo "wine: FAIL: $*" >&2
  failures=$((failures + 1))
}

# A folder of the prefix's drive C: as a host path.
drive_c="$WINEPREFIX/drive_c"
rm -rf "$drive_c/Program Files/Halvorend Examples" "$drive_c/Program Files (x86)/Halvorend Examples"

timeout "$LIMIT" "$WINE" "$WORK/DemoSetup.exe" /silent >"$WORK/run.log" 2>&1
code=$?
timeout 60 wineserver -w >/dev/null 2>&1 || true
[ "$code" = 0 ] || fail "DemoSetup.exe /silent -> $code, expected 0 (log: $WORK/run.log)"

folder=""
for candidate in "$drive_c/Program Files (x86)/Halvorend Examples/Demo Notes" \
  "$drive_c/Program Files/Halvorend Examples/Demo Notes"; do
  [ -d "$candidate" ] && folder="$candidate" && break
done
if [ -z "$folder" ]; then
  fail "no installation folder under Program Files"
else
  log="$folder/uninstall/Install.log"
  if [ ! -f "$log" ]; then
    fail "no Install.log in $folder/uninstall"
  else
    text="$(tr -d '\r' <"$log")"
    if grep -aq '^Running Post-Installation Batch\.\.\.$' <<<"$text" &&
      grep -aqE '^Demo Notes installed in C:\\Program Files( \(x86\))?\\Halvorend Examples\\Demo Notes$' <<<"$text"; then
      echo "wine: ok: the Post-Installation batch ran under cmd.exe and its output is in Install.log"
    else
      fail "Install.log lacks the batch's run and output: $(head -c 2000 <<<"$text")"
    fi
  fi
  for left in "$folder/SETUPBAT.BAT" "$folder/cs_batch.log"; do
    [ -e "$left" ] && fail "left behind: $left"
  done
fi

timeout 60 wineserver -k >/dev/null 2>&1 || true
exit $failures
