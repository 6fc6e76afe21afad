#!/bin/sh
# Nightly run for a board that rotates its caller logs: each run counts the
# whole of every log, so each log is moved away right after the run that
# counted it, and only then. When the run did not do its whole job the
# bulletin and the logs stay as they were, nothing is saved, and the next
# night's run counts both nights. A moved log never replaces an older one:
# its new name holds the date and time and, if that name is taken, a
# counter.
#
# Run it from cron while the nodes are down for the board's nightly event:
#   30 4 * * * /srv/bbs/nightly-rotate.sh
# cron mails what the run told on standard error.
#
# Settings (the environment overrides them):
#   VENKALO_BOARD     the board's main directory, as this host spells it
#   VENKALO_LOGS      the caller logs' name without the node number
#   VENKALO_NODES     the node numbers
#   VENKALO_BULLETIN  the bulletin the report goes to
#   VENKALO_OPTIONS   further options, for instance --drive C:=/srv/dos/c
#   VENKALO           the program
set -eu
board=${VENKALO_BOARD:-/srv/dos/c/pcb/main}
logs=${VENKALO_LOGS:-caller}
nodes=${VENKALO_NODES:-1 2 3}
bulletin=${VENKALO_BULLETIN:-$board/../gen/BLT5}
venkalo=${VENKALO:-venkalo}

cd "$board"
# shellcheck disable=SC2086  # the options are words
if "$venkalo" --strict ${VENKALO_OPTIONS-} > "$bulletin.NEW"; then
  mv "$bulletin.NEW" "$bulletin"
else
  status=$?
  rm -f "$bulletin.NEW"
  echo "nightly-rotate: venkalo exited $status; the bulletin and the logs are left as they were" >&2
  exit "$status"
fi

# The logs the run counted go to old/ beside them, each under a name that
# no earlier rotation used.
stamp=$(date +%Y%m%d-%H%M%S)
for node in $nodes; do
  log=$logs$node
  [ -e "$log" ] || continue
  folder=$(dirname "$log")/old
  mkdir -p "$folder"
  target=$folder/$(basename "$log").$stamp
  count=0
  while [ -e "$target" ]; do
    count=$((count + 1))
    target=$folder/$(basename "$log").$stamp.$count
  done
  mv -n "$log" "$target"
  if [ -e "$log" ]; then
    echo "nightly-rotate: $log could not be moved to $target; move it before the next run" >&2
    exit 1
  fi
done
