#!/bin/sh
# A run that meets no failure of the system throws no exception: counted at
# __cxa_throw by the preloaded counter, on the example board, on a board of
# three nodes with a missing log and a log that stops at an opening line
# without its ")", on two --new-only nights of that board, and on boards
# whose VENKALO.CFG and VENKALO.DAT hold numbers that cannot be read.
#
#   no_throws_test.sh VENKALO COUNTER EXAMPLE_BOARD SCRATCH
set -eu
venkalo=$1 counter=$2 example=$3 scratch=$4
rm -rf "$scratch"
mkdir -p "$scratch"
failed=0

# One run in directory $1 with the arguments after it; fails when it threw.
count() {
  dir=$1
  shift
  rm -f "$scratch/count"
  (cd "$dir" && THROW_COUNT_FILE="$scratch/count" LD_PRELOAD="$counter" "$venkalo" "$@" >/dev/null 2>&1)
  if [ "$(cat "$scratch/count")" != "throws 0" ]; then
    echo "$dir $*: $(cat "$scratch/count")" >&2
    failed=1
  fi
}

# The counter counts: a VENKALO.CFG that is a folder is refused by a throw.
mkdir -p "$scratch/folder/VENKALO.CFG"
rm -f "$scratch/count"
(cd "$scratch/folder" && THROW_COUNT_FILE="$scratch/count" LD_PRELOAD="$counter" "$venkalo" >/dev/null 2>&1)
case $(cat "$scratch/count") in
  "throws "[1-9]*) ;;
  *) echo "the counter saw no throw: $(cat "$scratch/count")" >&2; exit 1 ;;
esac
cp -R "$example" "$scratch/example"
count "$scratch/example"

board=$scratch/three
mkdir -p "$board/logs"
{
  printf '12-19-26 (19:02) (1) JOHN DOE (14400E) (G) SPRINGFIELD, IL\r\n'
  printf '      Opened Door (LORD) at 19:05\r\n'
  printf '      Back from DOS at 19:31\r\n'
  printf '12-19-26 (19:41) (1) JOHN DOE Off Normally\r\n'
} >"$board/logs/CALLER1"
{
  printf '12-19-26 (20:02) (3) MARY ROE (14400E) (G) DECATUR, IL\r\n'
  printf '      Opened Door (TRIVIA) at 20:05\r\n'
  printf '      Back from DOS at 20:10\r\n'
  printf '      Opened Door (X at 12:00\r\n'
  printf '      Back from DOS at 12:10\r\n'
} >"$board/logs/CALLER3"
printf '11-01-26\r\nLOGS\\CALLER\r\n3\r\n' >"$board/VENKALO.CFG"
# The same board counted from its first night by --new-only runs.
cp -R "$board" "$scratch/nights"
count "$board"
count "$scratch/nights" --new-only
count "$scratch/nights" --new-only
[ -f "$scratch/nights/VENKALO.POS" ] || { echo "no --new-only night was saved" >&2; failed=1; }

# Hand edits: a node count beyond a single, counts beyond 16 bits or with a
# type mark that does not fit them.
edited=$scratch/edited
cp -R "$example" "$edited"
printf 'LORD, 40000 , 1187 ,12-18-26,11-01-26\r\nMAIL, 1%% , 1.5%% ,d,e\r\n' >"$edited/VENKALO.DAT"
count "$edited"
printf '11-01-26\r\nLOGS\\CALLER\r\n1E99\r\n' >"$edited/VENKALO.CFG"
count "$edited"
exit $failed
