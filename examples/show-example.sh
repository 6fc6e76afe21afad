#!/bin/sh
# Runs venkalo on a fresh copy of the example board and shows its report.
# Usage: show-example.sh VENKALO BOARD SCRATCH [VIEWER]
set -eu
venkalo=$1 board=$2 scratch=$3
rm -rf "$scratch"
cp -R "$board" "$scratch"
cd "$scratch"
# The logs changed after VENKALO.DAT was last saved, as on a real board.
find logs -type f -exec touch {} +
"$venkalo" > REPORT.BBS
"${4:-cat}" REPORT.BBS
echo
