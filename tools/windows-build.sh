#!/usr/bin/env bash
# The Windows build: cross-compiles the programs and their tests with
# mingw-w64 (cmake/mingw-w64.cmake), runs the tests under Wine, makes the zip
# and runs venkalo.exe from it on the example board.
#
# Usage: tools/windows-build.sh [BUILD_DIR]     (default: build-windows)
#
# VENKALO_WINDOWS_JOBS (default 8) is how many jobs the build, the tests and
# the random-board comparison run at once; VENKALO_WINDOWS_SEEDS (default
# 1001-3000) the random boards compared.
#
# Run as root, it installs mingw-w64 and Wine with apt-get when they are
# missing. Exit status: 0 when everything built passed its checks, 1 when a
# check failed, 77 when the tools are missing and could not be installed.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$source_dir/build-windows}
seeds=${VENKALO_WINDOWS_SEEDS:-1001-3000}
jobs=${VENKALO_WINDOWS_JOBS:-8}
case $jobs in
  '' | *[!0-9]* | 0) echo "windows: VENKALO_WINDOWS_JOBS='$jobs' is not a number of jobs" >&2; exit 1 ;;
esac
mkdir -p "$build"
build=$(cd "$build" && pwd)

say() { echo "windows: $*"; }
fail() { echo "windows: $*" >&2; exit 1; }
elapsed() { echo "$(($(date +%s) - start))s"; }

# --- the tools -------------------------------------------------------------
compiler=x86_64-w64-mingw32-g++-posix
missing() {
  local tools=()
  command -v "$compiler" >/dev/null || tools+=(g++-mingw-w64-x86-64-posix)
  { command -v wine >/dev/null && command -v wineserver >/dev/null; } ||
    tools+=(wine wine64)
  echo "${tools[@]}"
}
packages=$(missing)
if [ -n "$packages" ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  start=$(date +%s)
  say "installing $packages"
  export DEBIAN_FRONTEND=noninteractive
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $packages >"$build/apt.log" 2>&1 ||
    { apt-get update -qq >>"$build/apt.log" 2>&1 &&
      apt-get install -y -qq --no-install-recommends $packages >>"$build/apt.log" 2>&1; } ||
    true
  say "install took $(elapsed)"
  packages=$(missing)
fi
if [ -n "$packages" ]; then
  echo "windows: cannot build: $packages not installed and could not be installed" >&2
  exit 77
fi

# --- configure and build ---------------------------------------------------
export WINEPREFIX=$build/wine WINEDEBUG=-all
# Wine finds its server through TMPDIR: the stage keeps one server, so every
# Wine start here and in the tests goes without it.
unset TMPDIR
start=$(date +%s)
cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64.cmake" >"$build/configure.log" 2>&1 ||
  fail "configure failed (see $build/configure.log)"

cmake --build "$build" -j"$jobs" >"$build/build.log" 2>&1 ||
  { tail -30 "$build/build.log"; fail "build failed (see $build/build.log)"; }
say "configure and build took $(elapsed)"

# Each program carries its version resource and its manifest (UTF-8 as the
# code page, long paths), as windres reads them back.
for program in "$build/venkalo.exe" "$build/src/view/venkalo-view.exe"; do
  resources=$(x86_64-w64-mingw32-windres -i "$program" 2>&1) ||
    fail "windres cannot read the resources of $program"
  for want in '"FileVersion", "1.3.0"' '"ProductName", "VENKALO"' '"FileDescription", "VENKALO ' \
              '>UTF-8</activeCodePage>' '>true</longPathAware>'; do
    grep -qF "$want" <<<"$resources" || fail "$(basename "$program") lacks $want in its resources"
  done
done
say "venkalo.exe and venkalo-view.exe carry the version resource 1.3.0 and the manifest"

# --- Wine ------------------------------------------------------------------
# One wineserver is kept for the whole stage, so each program starts in a few
# hundredths of a second instead of seconds. It and the services that
# wineboot starts get no pipe of ours: a test runner would otherwise wait on
# them for the end of its output.
start=$(date +%s)
mkdir -p "$WINEPREFIX"
wineserver -k >/dev/null 2>&1 || true  # one left from an earlier run would not stay
wineserver -p </dev/null >/dev/null 2>&1 || fail "wineserver could not be started"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
cmake --build "$build" --target wine-prefix </dev/null >"$build/wine-prefix.log" 2>&1 ||
  fail "the Wine prefix could not be made (see $build/wine-prefix.log)"
say "Wine prefix ready in $(elapsed)"

scratch=$(mktemp -d)
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT

# Every start goes through tools/wine-run.sh, which makes a start again
# that Wine itself failed. venkalo.exe without --strict, and the viewer on a
# page it can read, never exit 1: for them it takes status 1 as Wine's.
wine_run=$source_dir/tools/wine-run.sh

# Output of a Windows program must match the Linux one byte for byte.
same_bytes() {  # FILE EXPECTED WHAT
  cmp -s "$1" "$2" && return 0
  if cmp -s <(tr -d '\r' <"$1") <(tr -d '\r' <"$2"); then
    say "$3: differs only in CR bytes: standard output is in text mode"
  fi
  return 1
}

# The viewer's standard output carries bytes: no LF may become CR LF.
viewer=$build/src/view/venkalo-view.exe
page=$source_dir/src/view/testdata
"$wine_run" --unmarked "$viewer" --html "$page/example_report.bbs" >"$scratch/page.html" </dev/null ||
  fail "venkalo-view.exe --html failed under Wine"
same_bytes "$scratch/page.html" "$page/example_report.html" "venkalo-view.exe --html" ||
  fail "venkalo-view.exe --html gives another page than src/view/testdata/example_report.html"
say "venkalo-view.exe --html gives the expected page byte for byte"

# --- the whole program -----------------------------------------------------
start=$(date +%s)
ctest --test-dir "$build" --output-on-failure -j"$jobs" ||
  fail "tests failed under Wine"
say "tests under Wine took $(elapsed)"
again=$(grep -c "starting it again" "$build/Testing/Temporary/LastTest.log" || true)
[ "${again:-0}" = 0 ] ||
  say "Wine failed $again starts of the tests; tools/wine-run.sh made each again"

# The zip, and venkalo.exe run from it on its example board, twice: the
# second run counts the same logs again.
rm -f "$build"/venkalo-*-win64.zip
(cd "$build" && cpack -G ZIP >"$build/cpack-zip.log" 2>&1) ||
  fail "cpack could not make the zip (see $build/cpack-zip.log)"
zip=$(ls "$build"/venkalo-*-win64.zip)
top=$(basename "$zip" .zip)
(cd "$scratch" && cmake -E tar xf "$zip")
for path in venkalo.exe venkalo-view.exe examples/board/VENKALO.CFG \
            examples/board/VENKALO.DAT examples/board/logs/CALLER1; do
  [ -f "$scratch/$top/$path" ] || fail "the zip lacks $top/$path"
done

expected=$source_dir/examples/expected
board=$scratch/$top/examples/board
for run in 1 2; do
  (cd "$board" && "$wine_run" --unmarked "$scratch/$top/venkalo.exe" </dev/null >"$scratch/REPORT$run.BBS") ||
    fail "venkalo.exe from the zip failed on the example board"
  same_bytes "$scratch/REPORT$run.BBS" "$expected/REPORT$run.BBS" "venkalo.exe" ||
    fail "run $run: the report differs from examples/expected/REPORT$run.BBS"
  cmp -s "$board/VENKALO.DAT" "$expected/VENKALO$run.DAT" ||
    fail "run $run: VENKALO.DAT differs from examples/expected/VENKALO$run.DAT"
done
say "venkalo.exe from the zip gives the expected reports and statistics"

# The zip as a sysop uses it, in a Wine prefix of its own: its README and
# licence, its nightly job run by cmd.exe, the programs' Windows-shaped text.
start=$(date +%s)
"$source_dir/tools/windows-zip-test.sh" "$zip" || fail "the zip failed its sysop's checks"
say "the zip's checks in a fresh Wine prefix took $(elapsed)"

# The random-board comparison, venkalo.exe under Wine through the script
# that the build writes for the random-board tests. Windows takes a board's
# "C:" as the real drive C:, so the boards are made on the prefix's drive C:.
start=$(date +%s)
boards=$WINEPREFIX/drive_c/venkalo-boards
rm -rf "$boards" && mkdir -p "$boards"
runner=$build/tools/oracle/venkalo-emulated
[ -x "$runner" ] || fail "the build wrote no $runner (is Python 3 installed?)"
# Wine makes each system call dearer: boards of thousands of nodes take
# tens of seconds there, so the time allowed per run is longer.
TMPDIR=$boards python3 "$source_dir/tools/oracle/compare_run.py" --venkalo "$runner" --seeds "$seeds" \
        --jobs "$jobs" --timeout 300 \
        --keep "$build/random-board-failures" ||
  fail "the random-board comparison under Wine found differences"
say "random boards $seeds under Wine took $(elapsed)"
