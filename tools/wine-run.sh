#!/bin/sh
# Runs a Windows program under Wine, and starts it again when Wine itself
# failed to start it. Now and then Wine exits at once, status 1, having run
# nothing of the program; a test that meets this would fail with no output.
#
# Usage: tools/wine-run.sh [--unmarked] PROGRAM [ARGUMENT...]
#
# A test program (its main is src/testing/test_main.cc) leaves a mark at the
# path VENKALO_START_MARK names: a run that failed without leaving it never
# started. --unmarked is for a program that leaves no mark and never exits
# with status 1 where it is run (venkalo.exe without --strict): status 1 is
# then taken as Wine's. At most three starts are made; each start made again
# is said on standard error. Wine is $WINE, else `wine` from PATH.
#
# TMPDIR is kept from Wine, which would look for its server there: every
# start meets the one server of the prefix.
unmarked=false
if [ "$1" = --unmarked ]; then unmarked=true; shift; fi
[ $# -ge 1 ] || { echo "usage: wine-run.sh [--unmarked] PROGRAM [ARGUMENT...]" >&2; exit 2; }

marks=$(mktemp -d) || exit 1
trap 'rm -rf "$marks"' EXIT
mark=$marks/started
start=1
while :; do
  # Wine shows the whole Unix file system as drive Z:.
  env -u TMPDIR VENKALO_START_MARK="Z:$mark" "${WINE:-wine}" "$@"
  status=$?
  [ "$status" = 0 ] && exit 0
  if $unmarked; then
    [ "$status" = 1 ] || exit "$status"
  else
    [ -e "$mark" ] && exit "$status"
  fi
  [ "$start" -lt 3 ] || exit "$status"
  start=$((start + 1))
  echo "wine-run.sh: Wine did not start $1 (status $status): starting it again" >&2
done
