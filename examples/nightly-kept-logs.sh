#!/bin/sh
# The nightly job of a board that keeps its caller logs, for the board's own
# user. It does what a scheduler line cannot:
#   1. runs  venkalo --new-only --strict -o BULLETIN  in the board's folder:
#      each log is counted from where the last run stopped, and the bulletin
#      is replaced only by a run that saved (a failed run keeps it);
#   2. after a run that ended 0, on the archive day, renames each node's log
#      into the folder "old" below the logs' folder, under a name of its own
#      (CALLER1.20270105-043001): the next run finds the renamed log by its
#      identity and counts what the log gained after this run, then the new
#      log the node starts, so no visit is lost or counted twice;
#   3. adds a dated line to VENKALO.LOG in the board's folder, with what the
#      run told.
# Steps 1 and 2 are safe to stop at any point: a night stopped early is
# taken up by the next one.
#
# Run it from the board's user's crontab (crontab -e as that user), with the
# full path of the script and, unless venkalo is in /usr/bin or /bin, of the
# program:
#   30 4 * * * VENKALO=/usr/local/bin/venkalo /srv/bbs/nightly-kept-logs.sh
# cron mails what the run told on standard error. It refuses to run as
# root: root's run could be led by files the board's user controls.
#
# Settings (the environment overrides them):
#   VENKALO_BOARD     the board's folder (where VENKALO.CFG is), as this host spells it
#   VENKALO_BULLETIN  the bulletin the report replaces
#   VENKALO_LOGS      the caller logs: their folder and name without the node
#                     number, as this host spells them (found whatever their case)
#   VENKALO_NODES     the node numbers
#   VENKALO_ARCHIVE   the day of the month the logs are archived (1 to 31),
#                     "always" (after every run that ended 0) or "never"
#   VENKALO_OPTIONS   further options, for instance --drive C:=/srv/dos/c
#   VENKALO           the program
set -u
board=${VENKALO_BOARD:-/srv/dos/c/pcb/main}
bulletin=${VENKALO_BULLETIN:-$board/../gen/BLT5}
logs=${VENKALO_LOGS:-$board/CALLER}
nodes=${VENKALO_NODES:-1 2 3}
archive=${VENKALO_ARCHIVE:-1}
venkalo=${VENKALO:-venkalo}
me=nightly-kept-logs

if [ "$(id -u)" = 0 ]; then
  echo "$me: refuses to run as root: run it from the crontab of the board's user," \
       "whose rights are all a run needs (as root, a link the board's user planted" \
       "could make it write over files outside the board)" >&2
  exit 1
fi
cd "$board" || exit 1

# One copy at a time: a second copy waits for the first (its archive step
# must not rename a log that the first copy's run has not seen). A copy that
# was killed leaves its folder, which the next copy takes over.
guard=$board/VENKALO.NIGHTLY
waited=0
until mkdir "$guard" 2>/dev/null; do
  holder=$(cat "$guard/pid" 2>/dev/null)
  if [ -n "$holder" ] && ! kill -0 "$holder" 2>/dev/null; then
    rm -rf "$guard"
    continue
  fi
  waited=$((waited + 1))
  if [ "$waited" -gt 600 ]; then
    echo "$me: another copy has been running for 10 minutes (see $guard); this one stops" >&2
    exit 1
  fi
  sleep 1
done
echo $$ >"$guard/pid"
told=$(mktemp) || { rm -rf "$guard"; exit 1; }
trap 'rm -f "$told"; rm -rf "$guard"' EXIT
trap 'exit 1' HUP INT TERM

# 1. The run.
# shellcheck disable=SC2086  # the options are words
"$venkalo" --new-only --strict -o "$bulletin" ${VENKALO_OPTIONS-} 2>"$told"
status=$?
cat "$told" >&2

# 2. The archive, only after a run that ended 0.
today=$(date +%d)
case $archive in
  always) due=yes ;;
  never) due=no ;;
  *) [ "$today" -eq "$archive" ] 2>/dev/null && due=yes || due=no ;;
esac
if [ "$status" = 0 ] && [ "$due" = yes ]; then
  folder=$(dirname "$logs")
  base=$(basename "$logs")
  stamp=$(date +%Y%m%d-%H%M%S)
  mkdir -p "$folder/old" || status=1
  for node in $nodes; do
    # The node's log as the folder spells it: CALLER1, caller1, Caller1 ...
    name=$(ls -1 "$folder" | grep -ixF "$base$node" | head -n 1)
    [ -n "$name" ] && [ -s "$folder/$name" ] || continue
    target=$folder/old/$name.$stamp
    n=0
    while [ -e "$target" ]; do n=$((n + 1)); target=$folder/old/$name.$stamp-$n; done
    mv "$folder/$name" "$target" || status=1
  done
fi

# 3. The dated line in the run's log.
{
  echo "$(date '+%Y-%m-%d %H:%M:%S') $me: venkalo --new-only --strict -o $bulletin ended $status"
  sed 's/^/  /' "$told"
} >>"$board/VENKALO.LOG"
exit "$status"
