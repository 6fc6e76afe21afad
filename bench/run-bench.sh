#!/usr/bin/env bash
# Times a whole venkalo run over generated caller logs side by side with
# `grep -c 'OPENED DOOR ('` and `wc -l` on the same files, and prints the
# medians, the ratios venkalo/grep and venkalo/wc, and venkalo's peak memory.
#
#   bench/run-bench.sh [SIZE]          SIZE: bytes, or with K, M or G (default 1G)
#
# Environment: RUNS (timed runs of each command, default 5), SEED (default 1),
# NODES (default 8), BENCH_DIR (builds and logs, default build-bench/ in the
# clone), VENKALO (time this binary instead of building one), BENCH_TIMER=loop
# (time with date(1) even when hyperfine is there).
set -euo pipefail

size=${1:-1G}
runs=${RUNS:-5}
seed=${SEED:-1}
nodes=${NODES:-8}
repo=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_DIR:-$repo/build-bench}
export LC_ALL=C
mkdir -p "$work"
work=$(cd "$work" && pwd)

say() { printf '%s\n' "$*" >&2; }
trap 'say "run-bench.sh: failed at line $LINENO"' ERR

# cmake Release build of one target; the log is shown only when it fails.
build() {
  local source=$1 dir=$2 target=$3 generator=()
  shift 3
  [[ -f $dir/CMakeCache.txt ]] || ! command -v ninja >/dev/null || generator=(-G Ninja)
  if ! { cmake -S "$source" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release "$@" &&
         cmake --build "$dir" --target "$target"; } >"$dir.log" 2>&1; then
    cat "$dir.log" >&2
    say "build of $target failed"
    exit 1
  fi
}

# The logs are made once for each size, node count, seed and generator source.
generate() {
  local stamp
  stamp="$size $nodes $seed $(cd "$repo/bench" &&
    cat random.h {board_clock,log_sink,node_log}.{h,cc} gen_logs.cc | cksum)"
  if [[ -f $board/.generated && $(cat "$board/.generated") == "$stamp" ]]; then
    say "reusing $board"
    return
  fi
  say "generating $size of caller logs in $board"
  rm -rf "$board"
  "$work/gen/gen_logs" "$board" "$size" "$nodes" "$seed"
  printf '%s\n' "$stamp" >"$board/.generated"
}

fresh() { rm -f VENKALO.DAT VENKALO.BAK; }

# Peak resident memory of one run of a command, in KB.
peak_rss() {
  if /usr/bin/time -f %M -o "$work/rss" "$@" >"$work/report.bbs" 2>/dev/null; then
    tail -n 1 "$work/rss"
  elif command -v python3 >/dev/null; then
    python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[2:], stdout=open(sys.argv[1], "wb"))
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$work/report.bbs" "$@"
  else
    "$@" >"$work/report.bbs"
    echo unknown
  fi
}

# One whole run, checked, so that the timings are of a run that does its work.
check_run() {
  fresh
  rss=$(peak_rss "$venkalo")
  if [[ ! -s VENKALO.DAT ]] || grep -q 'VENKALO.CFG file not found' "$work/report.bbs"; then
    say "venkalo did not read the board in $board"
    exit 1
  fi
  doors=$(wc -l <VENKALO.DAT)
}

have_hyperfine() {
  [[ ${BENCH_TIMER:-} != loop ]] || return 1
  command -v hyperfine >/dev/null && return 0
  [[ $(id -u) == 0 ]] && command -v apt-get >/dev/null || return 1
  say "hyperfine is missing; trying apt-get install -y hyperfine"
  { apt-get install -y hyperfine || { apt-get update && apt-get install -y hyperfine; }; } \
    >"$work/apt.log" 2>&1 || true
  command -v hyperfine >/dev/null
}

# Prints "name median" for each command; -i because grep finds nothing to
# count in mixed-case logs and then exits 1.
time_with_hyperfine() {
  hyperfine -N -i --style basic --warmup 1 --runs "$runs" --prepare 'rm -f VENKALO.DAT VENKALO.BAK' \
    --export-csv "$work/times.csv" \
    -n venkalo "$venkalo" -n grep "grep -c 'OPENED DOOR (' ${logs[*]}" -n wc "wc -l ${logs[*]}" >&2
  awk -F, 'NR > 1 { print $1, $4 }' "$work/times.csv"
}

# The same without hyperfine: one warm-up run, then RUNS timed runs.
median_of_runs() {
  local i t0 t1
  for ((i = 0; i <= runs; i++)); do
    fresh
    t0=$(date +%s.%N)
    "$@" >/dev/null || true
    t1=$(date +%s.%N)
    ((i == 0)) || echo "$t0 $t1"
  done | awk '{ print $2 - $1 }' | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

time_with_loop() {
  echo venkalo "$(median_of_runs "$venkalo")"
  echo grep "$(median_of_runs grep -c 'OPENED DOOR (' "${logs[@]}")"
  echo wc "$(median_of_runs wc -l "${logs[@]}")"
}

report() {
  awk -v v="$1" -v g="$2" -v w="$3" -v rss="$rss" 'BEGIN {
    printf "%-22s %10.4f s\n", "venkalo (median)", v
    printf "%-22s %10.4f s\n", "grep -c (median)", g
    printf "%-22s %10.4f s\n", "wc -l (median)", w
    printf "%-22s %10.2f\n", "venkalo/grep", v / g
    printf "%-22s %10.2f\n", "venkalo/wc", v / w
    if (rss == "unknown") print "venkalo peak memory    unknown"
    else printf "%-22s %10d KB (%.1f MB)\n", "venkalo peak memory", rss, rss / 1024
  }'
}

main() {
  build "$repo/bench" "$work/gen" gen_logs
  if [[ -n ${VENKALO:-} ]]; then
    venkalo=$(cd "$(dirname "$VENKALO")" && pwd)/$(basename "$VENKALO")
  else
    build "$repo" "$work/venkalo" venkalo -DVENKALO_TESTS=OFF
    venkalo=$work/venkalo/venkalo
  fi
  board=$work/board-$size-n$nodes-s$seed
  generate
  cd "$board"
  logs=(logs/CALLER*)
  local bytes lines
  bytes=$(cat "${logs[@]}" | wc -c)
  lines=$(cat "${logs[@]}" | wc -l)
  check_run
  local timer=loop
  if have_hyperfine; then timer=hyperfine; fi
  say "timing with $timer: $runs runs of each command after one warm-up, warm page cache"
  declare -A median
  while read -r name seconds; do median[$name]=$seconds; done < <("time_with_$timer")
  echo "caller logs: $bytes bytes, $lines lines, $nodes nodes, seed $seed; $doors doors in VENKALO.DAT"
  echo "machine: $(nproc) cores; timer: $timer, $runs runs each"
  report "${median[venkalo]}" "${median[grep]}" "${median[wc]}"
}

main
