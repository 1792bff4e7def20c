#!/bin/bash
# The file version read by the Windows backend (version.dll under Wine)
# against the engine's pure reader, on DLLs whose version resource the
# MinGW resource compiler made from tests/support/version_probe.rc: a
# Translation that names the second of two string tables, no Translation,
# no version resource, a file that is no image, and a missing file.
#
#   tests/wine/file_version.sh WIN_BUILD_DIR [WORK_BUILD_DIR]
#
# WIN_BUILD_DIR is a MinGW build of the engine (libhs_core.a and
# src/platform/win32/libhs_platform_win32.a); the probe and the DLLs are
# built for the same architecture. WORK_BUILD_DIR holds the Wine prefix
# (default: the same folder).
set -uo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO="$(cd "$HERE/../.." && pwd)"

# shellcheck source=tests/wine/wine_prefix.sh
. "$HERE/wine_prefix.sh"
start_probe_check file-version "$@"
build_probe "$HERE/file_version_probe.cpp" "$WORK/probe.exe"

printf 'int probe(void) { return 1; }\n' >"$WORK/probe.c"
dll() {  # dll NAME [DEFINE]
  "$TRIPLE-windres" ${2:+"$2"} -O coff -i "$REPO/tests/support/version_probe.rc" -o "$WORK/$1.res.o" &&
    "$TRIPLE-gcc" -shared -s -o "$WORK/$1.dll" "$WORK/probe.c" "$WORK/$1.res.o" ||
    { echo "wine: FAIL: $1.dll does not build" >&2; exit 1; }
}
dll versioned
dll untranslated -DNO_TRANSLATION
dll unversioned -DNO_VERSION
printf 'not an image\n' >"$WORK/notes.txt"

win() { printf 'Z:%s' "$WORK/$1" | tr / '\\'; }
timeout "$LIMIT" "$WINE" "$WORK/probe.exe" "$(win versioned.dll)" "$(win untranslated.dll)" "$(win unversioned.dll)" \
  "$(win notes.txt)" "$(win missing.dll)" 2>>"$BUILD/logs/wine-run.log" | tr -d '\r' >"$WORK/versions.txt"
timeout 60 wineserver -k >/dev/null 2>&1 || true

failures=0
check() {  # check LINE_NUMBER WHAT EXPECTED_LINE
  local got
  got="$(sed -n "$1p" "$WORK/versions.txt")"
  if [ "$got" = "$3" ]; then
    echo "wine: ok: $2: $got"
  else
    echo "wine: FAIL: $2: '$got', expected '$3'" >&2
    failures=$((failures + 1))
  fi
}
check 1 "the table the Translation names" "win32=2. 5. 0. 17|pure=2. 5. 0. 17"
check 2 "no Translation" "win32=3.1 (build 7)|pure=3.1 (build 7)"
check 3 "no version resource" "win32=|pure="
check 4 "no image" "win32=|pure="
check 5 "missing file" "win32=error 2|pure=unreadable"

[ "$failures" -eq 0 ] && echo "wine: file version cases passed ($TRIPLE)" || exit 1
