#!/usr/bin/env bash
# Peak memory and standard error of venkalo on boards whose files callers or
# a careless edit made huge: a line without a line end, a door name, many
# distinct door names, a long item in VENKALO.DAT and VENKALO.CFG, a large
# VENKALO.POS under --new-only. Each board is run once under
# /usr/bin/time -v; the table gives the peak resident set, the bytes written
# to standard error and the exit status.
#
#   bench/hostile-memory.sh [VENKALO]   (default: build/venkalo of the clone)
#
# Environment: SIZE (bytes of each huge line or name, default 100000000),
# DOORS (distinct door names, default 200000), BENCH_DIR (boards, default
# build-bench/hostile in the clone; removed afterwards).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
venkalo=$(realpath "${1:-$repo/build/venkalo}")
size=${SIZE:-100000000}
doors=${DOORS:-200000}
work=${BENCH_DIR:-$repo/build-bench/hostile}
export LC_ALL=C

[[ -x $venkalo ]] || { echo "hostile-memory.sh: no program at $venkalo" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "hostile-memory.sh: needs /usr/bin/time (GNU time)" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT

# A fresh board: VENKALO.CFG for one node, and CALLER1 from standard input.
board() {
  local dir=$work/$1
  mkdir -p "$dir"
  printf '01-01-93\r\nCALLER\r\n1\r\n' >"$dir/VENKALO.CFG"
  cat >"$dir/CALLER1"
  echo "$dir"
}

visit() { printf '01-02-93 (10:00) (1) A CALLER\r\n      Opened Door (%s) at 10:00\r\n      Back from DOS at 10:05\r\n' "$1"; }
letters() { head -c "$1" /dev/zero | tr '\0' "$2"; }

# Runs the program in $1 with the options that follow; prints one row.
measure() {
  local name=$1 dir=$2
  shift 2
  local status=0
  (cd "$dir" && /usr/bin/time -v -o "$dir.time" "$venkalo" "$@" </dev/null >"$dir.report" 2>"$dir.err") ||
    status=$?
  local kib
  kib=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$dir.time")
  printf '%-48s %8s KiB %10s B  exit %s\n' "$name" "$kib" "$(wc -c <"$dir.err")" "$status"
}

printf '%-48s %12s %12s\n' "board" "peak RSS" "stderr"

dir=$(letters "$size" A | board line)
measure "a $size-byte line without a line end" "$dir"

dir=$( { printf '      Opened Door ('; letters "$size" N; printf ') at 10:00\r\n      Back from DOS at 10:05\r\n'; } | board name)
measure "a $size-byte door name" "$dir"

dir=$(awk -v n="$doors" 'BEGIN { for (i = 1; i <= n; i++)
  printf "01-02-93 (10:00) (1) A CALLER\r\n      Opened Door (D%07d) at 10:00\r\n      Back from DOS at 10:05\r\n", i }' | board doors)
measure "$doors distinct door names" "$dir"

dir=$(visit MAIL | board dat)
{ letters "$size" N; printf ', 1 , 2 ,01-01-93,01-01-93\r\n'; } >"$dir/VENKALO.DAT"
measure "a $size-byte name in VENKALO.DAT" "$dir"

dir=$(visit MAIL | board cfg)
{ printf '01-01-93\r\nCALLER\r\n1\r\nEX:'; letters "$size" X; printf '\r\n'; } >"$dir/VENKALO.CFG"
measure "a $size-byte item in VENKALO.CFG" "$dir"

dir=$(visit MAIL | board pos)
{ printf '# notes\r\n'; letters "$size" P; printf '\r\n'; } >"$dir/VENKALO.POS"
measure "a $size-byte line in VENKALO.POS, --new-only" "$dir" --new-only

dir=$(visit MAIL | board clean)
measure "a clean board, for comparison" "$dir"
