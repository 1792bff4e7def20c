#!/bin/bash
# The file phase's writer and its Windows Installer binding under Wine: a
# new file gets its UTC date, a file held open without sharing is deferred
# to the next start through a temporary file beside it (Wine's MoveFileEx
# records it in PendingFileRenameOperations), and MSI.DLL answers for a
# missing package and a file that is no package.
#
#   tests/wine/file_writer.sh WIN_BUILD_DIR [WORK_BUILD_DIR]
set -uo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO="$(cd "$HERE/../.." && pwd)"

# shellcheck source=tests/wine/wine_prefix.sh
. "$HERE/wine_prefix.sh"
start_probe_check file-writer "$@"
build_probe "$HERE/file_writer_probe.cpp" "$WORK/probe.exe"

rm -rf "$WORK/files" && mkdir -p "$WORK/files"
win() { printf 'Z:%s' "$WORK/$1" | tr / '\\'; }
timeout "$LIMIT" "$WINE" "$WORK/probe.exe" "$(win files)" 2>>"$BUILD/logs/wine-run.log" | tr -d '\r' >"$WORK/writer.txt"
timeout 60 wineserver -k >/dev/null 2>&1 || true

failures=0
expect() {  # expect WHAT PATTERN (a line of the probe's output must match)
  if grep -Eq -- "$2" "$WORK/writer.txt"; then
    echo "wine: ok: $1"
  else
    echo "wine: FAIL: $1: no line matches '$2'" >&2
    sed 's/^/  /' "$WORK/writer.txt" >&2
    failures=$((failures + 1))
  fi
}
expect "a new file is written with its UTC date" '^fresh: written=1 date=2024/05/06 07:08:09$'
expect "a file held open is deferred and a restart required" '^locked: held=1 written=0 deferred=1 restart=1$'
expect "the deferral is logged with its temporary file" '^log: ".*locked.txt" was successfully registered for replacement\.\|Temporary file is ".*hs[0-9A-Fa-f]+\.tmp"\|Reboot will be required\.\|\|$'
expect "nothing for the failure summary" '^summary: $'
# Windows answers 1619 and 1620; Wine's msi.dll 2 and 1627.
expect "a missing package fails" '^msi missing: (1619|2)$'
expect "a file that is no package fails" '^msi invalid: (1620|1627)$'
if ls "$WORK/files"/hs*.tmp >/dev/null 2>&1 && [ "$(cat "$WORK/files"/hs*.tmp)" = new ]; then
  echo "wine: ok: the temporary file beside the target holds the new data"
else
  echo "wine: FAIL: no temporary file with the new data beside the target" >&2
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "wine: file writer cases passed ($TRIPLE)" || exit 1
