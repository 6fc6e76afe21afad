#!/bin/sh
# Nightly run for a board that keeps its caller logs: each run counts only
# what the logs gained since the run before (VENKALO.POS remembers where
# each node's count stopped), so no log is moved and nothing can be counted
# twice, however often the script runs. The bulletin is replaced only when
# the run did its whole job; otherwise the old one stays, nothing is saved,
# and the next night's run counts both nights.
#
# Run it from cron while the nodes are down for the board's nightly event:
#   30 4 * * * /srv/bbs/nightly-kept-logs.sh
# cron mails what the run told on standard error.
#
# Settings (the environment overrides them):
#   VENKALO_BOARD     the board's main directory, as this host spells it
#   VENKALO_BULLETIN  the bulletin the report goes to
#   VENKALO_OPTIONS   further options, for instance --drive C:=/srv/dos/c
#   VENKALO           the program
set -eu
board=${VENKALO_BOARD:-/srv/dos/c/pcb/main}
bulletin=${VENKALO_BULLETIN:-$board/../gen/BLT5}
venkalo=${VENKALO:-venkalo}

cd "$board"
# shellcheck disable=SC2086  # the options are words
if "$venkalo" --new-only --strict ${VENKALO_OPTIONS-} > "$bulletin.NEW"; then
  mv "$bulletin.NEW" "$bulletin"
else
  status=$?
  rm -f "$bulletin.NEW"
  echo "nightly-kept-logs: venkalo exited $status; the bulletin is left as it was" >&2
  exit "$status"
fi
