#!/bin/sh
# Tests of tools/wine-run.sh with a stand-in for Wine that fails the first N
# starts the way Wine does (status 1, the program not run) and then runs the
# program as a Unix command, leaving the start mark as the test main does.
set -u
runner=$(cd "$(dirname "$0")" && pwd)/wine-run.sh
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cat >"$work/wine" <<'STANDIN'
#!/bin/sh
count=$(cat "$WORK/starts" 2>/dev/null || echo 0)
echo $((count + 1)) >"$WORK/starts"
[ "$count" -lt "$FAILED_STARTS" ] && exit 1
[ "${MARKS:-yes}" = yes ] && : >"${VENKALO_START_MARK#Z:}"
exec "$@"
STANDIN
chmod +x "$work/wine"

failures=0
# check WHAT FAILED_STARTS MARKS EXPECTED_STATUS EXPECTED_STARTS RUNNER_ARGS...
check() {
  what=$1 failed=$2 marks=$3 status=$4 starts=$5
  shift 5
  rm -f "$work/starts"
  WORK=$work WINE=$work/wine FAILED_STARTS=$failed MARKS=$marks \
    "$runner" "$@" >"$work/out" 2>"$work/err"
  got=$?
  got_starts=$(cat "$work/starts" 2>/dev/null || echo 0)
  if [ "$got" != "$status" ] || [ "$got_starts" != "$starts" ]; then
    echo "FAILED: $what: status $got after $got_starts starts," \
         "expected $status after $starts" >&2
    failures=$((failures + 1))
  fi
}

check "a test that passes starts once" 0 yes 0 1 sh -c 'exit 0'
check "a test that failed after starting is not started again" 0 yes 3 1 sh -c 'exit 3'
check "a test Wine failed to start is started again" 1 yes 0 2 sh -c 'exit 0'
check "a test that failed after a start made again keeps its status" 2 yes 4 3 sh -c 'exit 4'
check "three starts at most" 5 yes 1 3 sh -c 'exit 0'
check "unmarked: status 1 is Wine's" 1 no 0 2 --unmarked sh -c 'exit 0'
check "unmarked: another status is the program's" 0 no 2 1 --unmarked sh -c 'exit 2'
check "marked, no mark left: a failure is taken as Wine's" 0 no 1 3 sh -c 'exit 1'

# The program's output passes through, and only a start made again is said.
rm -f "$work/starts"
WORK=$work WINE=$work/wine FAILED_STARTS=1 "$runner" sh -c 'echo out; echo err >&2' \
  >"$work/out" 2>"$work/err"
[ "$(cat "$work/out")" = out ] || { echo "FAILED: standard output not passed" >&2; failures=$((failures + 1)); }
[ "$(grep -c 'starting it again' "$work/err")" = 1 ] && grep -qx err "$work/err" ||
  { echo "FAILED: standard error: $(cat "$work/err")" >&2; failures=$((failures + 1)); }

[ "$failures" = 0 ] && echo "wine-run.sh: all cases passed"
[ "$failures" = 0 ]
