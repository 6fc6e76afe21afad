#!/usr/bin/env bash
# Times a whole venkalo run over generated caller logs side by side with
# `grep -c 'OPENED DOOR ('` and `wc -l` on the same files, on two boards: the
# usual one (about one door visit in eleven lines) and a door-dense one (about
# one in seven). For each it prints the medians of alternated runs, the ratios
# venkalo/grep and venkalo/wc, and venkalo's peak memory.
#
#   bench/run-bench.sh [SIZE]          SIZE: bytes, or with K, M or G (default 1G)
#
# Environment: RUNS (timed runs of each command, default 5), SEED (default 1),
# NODES (default 8), BOARDS (default "usual dense"), BENCH_DIR (builds and
# logs, default build-bench/ in the clone), VENKALO (time this binary instead
# of building one), BENCH_TIMER=loop (time with date(1) even when python3 is
# there).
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

# The logs are made once for each size, node count, seed, door density and
# generator source.
generate() {
  local stamp
  stamp="$size $nodes $seed $density $(cd "$repo/bench" &&
    cat random.h {board_clock,log_sink,node_log}.{h,cc} gen_logs.cc | cksum)"
  if [[ -f $board/.generated && $(cat "$board/.generated") == "$stamp" ]]; then
    say "reusing $board"
    return
  fi
  say "generating $size of $density caller logs in $board"
  rm -rf "$board"
  "$work/gen/gen_logs" --doors="$density" "$board" "$size" "$nodes" "$seed"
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

# Prints "name median" for each command, the commands run in turn A B C A B C
# ... after one uncounted round.
time_with_python() {
  python3 "$repo/bench/time_alternated.py" "$runs" "venkalo=$venkalo" \
    "grep=grep -c 'OPENED DOOR (' ${logs[*]}" "wc=wc -l ${logs[*]}"
}

# The same with date(1) around each run; the forks of date are in the times.
time_with_loop() {
  local i name t0 t1
  for ((i = 0; i <= runs; i++)); do
    for name in venkalo grep wc; do
      fresh
      t0=$(date +%s.%N)
      case $name in
        venkalo) "$venkalo" >/dev/null || true ;;
        grep) grep -c 'OPENED DOOR (' "${logs[@]}" >/dev/null || true ;;
        wc) wc -l "${logs[@]}" >/dev/null ;;
      esac
      t1=$(date +%s.%N)
      ((i == 0)) || echo "$name $t0 $t1"
    done
  done | awk '{ print $1, $3 - $2 }' | sort -k1,1 -k2g |
    awk '{ v[$1, ++n[$1]] = $2 }
      END { for (c in n) { k = n[c]
        print c, (k % 2 ? v[c, (k + 1) / 2] : (v[c, k / 2] + v[c, k / 2 + 1]) / 2) } }'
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

# Generates, checks and times one board; prints its block of figures.
bench_board() {
  density=$1
  board=$work/board-$size-n$nodes-s$seed
  [[ $density == usual ]] || board+=-$density
  generate
  cd "$board"
  logs=(logs/CALLER*)
  local bytes lines visits
  bytes=$(cat "${logs[@]}" | wc -c)
  lines=$(cat "${logs[@]}" | wc -l)
  visits=$(cat "${logs[@]}" | grep -c 'Opened Door (' || true)
  check_run
  say "timing the $density board with $timer: $runs alternated runs of each command after one warm-up round, warm page cache"
  declare -A median
  while read -r name seconds; do median[$name]=$seconds; done < <("time_with_$timer")
  echo "== $density board: $board"
  echo "caller logs: $bytes bytes, $lines lines, $visits door visits" \
    "(one in $(awk -v l="$lines" -v v="$visits" 'BEGIN { printf "%.1f", v ? l / v : 0 }') lines)," \
    "$nodes nodes, seed $seed; $doors doors in VENKALO.DAT"
  report "${median[venkalo]}" "${median[grep]}" "${median[wc]}"
}

main() {
  build "$repo/bench" "$work/gen" gen_logs
  if [[ -n ${VENKALO:-} ]]; then
    venkalo=$(cd "$(dirname "$VENKALO")" && pwd)/$(basename "$VENKALO")
  else
    build "$repo" "$work/venkalo" venkalo -DVENKALO_TESTS=OFF
    venkalo=$work/venkalo/venkalo
  fi
  timer=loop
  if [[ ${BENCH_TIMER:-} != loop ]] && command -v python3 >/dev/null; then timer=python; fi
  echo "venkalo: $venkalo"
  echo "machine: $(nproc) cores; timer: $timer, $runs alternated runs each; LC_ALL=C"
  local density
  for density in ${BOARDS:-usual dense}; do
    [[ $density == usual || $density == dense ]] || { say "BOARDS: usual or dense, not $density"; exit 1; }
    bench_board "$density"
  done
}

main
