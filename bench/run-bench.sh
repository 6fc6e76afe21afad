#!/usr/bin/env bash
# Times a whole venkalo run over generated caller logs side by side with
# `grep -c 'OPENED DOOR ('` and `wc -l` on the same files, on two boards: the
# usual one (about one door visit in eleven lines) and a door-dense one (about
# one in seven). For each board it times, alternated:
#   venkalo       the run with its default threads
#   venkalo1      the run on one thread
#   grep, wc      one process over all the logs
#   wcpar         as many `wc -l` at once as the run's default threads, the
#                 logs shared out among them (the reading speed of those cores)
# and prints the medians, the ratios venkalo1/wc, venkalo/wcpar (and the
# others), and venkalo's peak memory. Then, for each board, its copy with
# LF line ends (each CR LF made LF): the run with default threads and on one
# thread against the CR LF board's, the ratios LF/CRLF.
#
#   bench/run-bench.sh [SIZE]          SIZE: bytes, or with K, M or G (default 1G)
#
# Two more blocks, on the usual board: the count-once mode (--new-only), its
# logs of which the last NEW bytes (default 1M, spread over the nodes) are
# new since the last count, against a plain run over just those new bytes;
# and a night whose logs are appended to while the run reads them (a record
# to every log every few milliseconds, as callers log on), against the same
# run with no writer; the ratios are of the medians. INCREMENTAL=0 leaves the
# count-once block out, APPENDING=0 the other; LF=0 leaves out the LF copies.
#
# Environment: RUNS (timed runs of each command, default 5), SEED (default 1),
# NODES (default 8), BOARDS (default "usual dense"), BENCH_DIR (builds and
# logs, default build-bench/ in the clone), VENKALO (time this binary instead
# of building one), BENCH_TIMER=loop (time with date(1) even when python3 is
# there), VENKALO_THREADS (the threads venkalo scans the logs on; unset, as
# many as the processors, at most 16, and never more than the nodes).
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

# "name start end" lines in, "name median" out.
medians() {
  awk '{ print $1, $3 - $2 }' | sort -k1,1 -k2g |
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
  printf '%s\n' "${logs[@]}" >"$work/logs.list"
  local bytes lines visits
  bytes=$(cat "${logs[@]}" | wc -c)
  lines=$(cat "${logs[@]}" | wc -l)
  visits=$(cat "${logs[@]}" | grep -c 'Opened Door (' || true)
  check_run
  local threads
  threads=$(scan_threads)
  say "timing the $density board with $timer: $runs alternated runs of each command after one warm-up round, warm page cache"
  declare -A median
  while read -r name seconds; do median[$name]=$seconds; done < <(time_commands \
    "venkalo=$venkalo" "venkalo1=env VENKALO_THREADS=1 $venkalo" \
    "grep=grep -c 'OPENED DOOR (' ${logs[*]}" "wc=wc -l ${logs[*]}" \
    "wcpar=xargs -P $threads -n $(((${#logs[@]} + threads - 1) / threads)) -a $work/logs.list wc -l")
  echo "== $density board: $board"
  echo "caller logs: $bytes bytes, $lines lines, $visits door visits" \
    "(one in $(awk -v l="$lines" -v v="$visits" 'BEGIN { printf "%.1f", v ? l / v : 0 }') lines)," \
    "$nodes nodes, seed $seed; $doors doors in VENKALO.DAT"
  echo "venkalo threads: $threads ($(nproc) processors here)"
  report "${median[venkalo]}" "${median[grep]}" "${median[wc]}"
  ratios "${median[venkalo1]}" "${median[wc]}" "${median[venkalo]}" "${median[wcpar]}" "$threads"
  if [[ ${LF:-1} != 0 ]]; then bench_lf; fi
}

# The one-thread run against one `wc -l`, the default threads against as
# many `wc -l` at once.
ratios() {
  awk -v v1="$1" -v w="$2" -v v="$3" -v wp="$4" -v t="$5" 'BEGIN {
    printf "%-22s %10.4f s\n", "venkalo 1 thread", v1
    printf "%-22s %10.4f s\n", "wc -l x " t " at once", wp
    printf "%-22s %10.2f\n", "venkalo1/wc", v1 / w
    printf "%-22s %10.2f\n", "venkalo/wc parallel", v / wp
  }'
}

# The board's copy with each CR LF made LF, made once for each board, timed
# against the board itself, alternated; both through sh, so that they fork
# alike.
bench_lf() {
  local lf=$board-lf log
  if [[ ! -f $lf/.made || $(cat "$lf/.made") != "$(cat "$board/.generated") dd" ]]; then
    say "making the LF copy of $board in $lf"
    rm -rf "$lf"
    mkdir -p "$lf/logs"
    cp "$board/VENKALO.CFG" "$lf/"
    # Written 4 MiB at a time, as the generator writes: a file written a few
    # KiB at a time is cached in smaller pieces, and read back more slowly.
    for log in "$board"/logs/CALLER*; do
      sed 's/\r$//' "$log" | dd of="$lf/logs/$(basename "$log")" bs=4M iflag=fullblock status=none
    done
    printf '%s dd\n' "$(cat "$board/.generated")" >"$lf/.made"
  fi
  fresh
  "$venkalo" >/dev/null 2>&1 || true
  mv VENKALO.DAT "$work/crlf.dat"
  (cd "$lf" && rm -f VENKALO.DAT VENKALO.BAK && rss=$(peak_rss "$venkalo") && echo "$rss" >"$work/lf.rss")
  if ! cmp -s "$work/crlf.dat" "$lf/VENKALO.DAT"; then
    say "the LF copy and the CR LF board give different VENKALO.DAT ($lf)"
    exit 1
  fi
  say "timing the LF copy against the CR LF board: $runs alternated runs of each"
  declare -A median
  while read -r name seconds; do median[$name]=$seconds; done < <(time_commands \
    "crlf=sh -c 'cd $board && rm -f VENKALO.DAT VENKALO.BAK && exec \"\$0\"' $venkalo" \
    "lf=sh -c 'cd $lf && rm -f VENKALO.DAT VENKALO.BAK && exec \"\$0\"' $venkalo" \
    "crlf1=sh -c 'cd $board && rm -f VENKALO.DAT VENKALO.BAK && VENKALO_THREADS=1 exec \"\$0\"' $venkalo" \
    "lf1=sh -c 'cd $lf && rm -f VENKALO.DAT VENKALO.BAK && VENKALO_THREADS=1 exec \"\$0\"' $venkalo")
  echo "-- LF copy: $lf"
  awk -v c="${median[crlf]}" -v l="${median[lf]}" -v c1="${median[crlf1]}" -v l1="${median[lf1]}" \
      -v rss="$(cat "$work/lf.rss")" 'BEGIN {
    printf "%-22s %10.4f s  (CR LF %.4f s)\n", "LF, default threads", l, c
    printf "%-22s %10.4f s  (CR LF %.4f s)\n", "LF, 1 thread", l1, c1
    printf "%-22s %10.2f\n", "LF/CRLF", l / c
    printf "%-22s %10.2f\n", "LF/CRLF 1 thread", l1 / c1
    if (rss == "unknown") print "venkalo peak memory    unknown"
    else printf "%-22s %10d KB (%.1f MB)\n", "LF peak memory", rss, rss / 1024
  }'
}

# The threads a run scans the board's logs on, as venkalo chooses them.
scan_threads() {
  local threads=${VENKALO_THREADS:-}
  if [[ ! $threads =~ ^[0-9]{1,2}$ ]] || ((10#$threads < 1 || 10#$threads > 64)); then
    threads=$(nproc)
    ((threads <= 16)) || threads=16
  fi
  threads=$((10#$threads))
  ((threads <= nodes)) || threads=$nodes
  echo "$threads"
}

# SIZE with K, M or G, in bytes.
bytes_of() {
  local n=${1%[KMGkmg]}
  case $1 in
    *[Kk]) echo $((n * 1024)) ;;
    *[Mm]) echo $((n * 1024 * 1024)) ;;
    *[Gg]) echo $((n * 1024 * 1024 * 1024)) ;;
    *) echo "$n" ;;
  esac
}

# Prints "name median" for each of the shell commands given as name=command,
# run in turn A B C A B C ... after one uncounted round, each in a working
# directory without VENKALO.DAT and VENKALO.BAK. With the loop timer date(1)
# is read around each run, and the forks of date are in the times.
time_commands() {
  if [[ $timer == python ]]; then
    python3 "$repo/bench/time_alternated.py" "$runs" "$@"
    return
  fi
  local i entry t0 t1
  for ((i = 0; i <= runs; i++)); do
    for entry in "$@"; do
      fresh
      t0=$(date +%s.%N)
      eval "${entry#*=}" >/dev/null 2>&1 || true
      t1=$(date +%s.%N)
      ((i == 0)) || echo "${entry%%=*} $t0 $t1"
    done
  done | medians
}

# The offset that VENKALO.POS `file` remembers for the log `name`, 0 if none.
offset_in() {
  awk -v f="$2" '{ sub(/\r$/, "") } $1 == "node" && $NF == f { o = $4 } END { print o + 0 }' "$1"
}

# The count-once case. In $inc the logs are the usual board's whole, and
# counted.pos says that each was counted up to its last cut line before its
# last NEW/NODES bytes (--mark-counted on the logs cut short there). In
# $inc/new each log holds just the bytes from there to its last cut line,
# which a --mark-counted run on the whole logs finds: what a --new-only run
# counts. Every timed run starts from counted.pos and no VENKALO.DAT; the
# plain run copies the file too, so that both commands fork alike.
bench_incremental() {
  local source=$work/board-$size-n$nodes-s$seed new share stamp name from to
  new=$(bytes_of "${NEW:-1M}")
  share=$((new / nodes))
  local inc=$work/incremental-$size-n$nodes-s$seed-$new
  stamp="$(cat "$source/.generated") $new $(cksum <"$venkalo") $(cksum <"$repo/bench/run-bench.sh")"
  if [[ ! -f $inc/.made || $(cat "$inc/.made") != "$stamp" ]]; then
    say "making the count-once board in $inc"
    rm -rf "$inc"
    mkdir -p "$inc/logs" "$inc/new/logs"
    cp "$source/VENKALO.CFG" "$inc/"
    cp "$source/VENKALO.CFG" "$inc/new/"
    for log in "$source"/logs/CALLER*; do
      name=$(basename "$log")
      head -c $(($(wc -c <"$log") - share)) "$log" >"$inc/logs/$name"
    done
    (cd "$inc" && "$venkalo" --mark-counted >/dev/null && mv VENKALO.POS counted.pos)
    for log in "$source"/logs/CALLER*; do cp "$log" "$inc/logs/"; done
    (cd "$inc" && "$venkalo" --mark-counted >/dev/null && mv VENKALO.POS whole.pos)
    for log in "$source"/logs/CALLER*; do
      name=$(basename "$log")
      from=$(offset_in "$inc/counted.pos" "logs/$name")
      to=$(offset_in "$inc/whole.pos" "logs/$name")
      tail -c +$((from + 1)) "$log" | head -c $((to - from)) >"$inc/new/logs/$name"
    done
    printf '%s\n' "$stamp" >"$inc/.made"
  fi
  cd "$inc"
  local counted
  counted=$(cat new/logs/CALLER* | wc -c)
  (cp counted.pos VENKALO.POS && rm -f VENKALO.DAT && "$venkalo" --new-only >/dev/null)
  (cd new && rm -f VENKALO.DAT && "$venkalo" >/dev/null)
  if ! cmp -s VENKALO.DAT new/VENKALO.DAT || [[ ! -s VENKALO.DAT ]]; then
    say "the count-once run and the plain run over the new bytes disagree in $inc"
    exit 1
  fi
  say "timing the count-once case with $timer: $runs alternated runs of each after one warm-up round"
  declare -A median
  while read -r name seconds; do median[$name]=$seconds; done < <(time_commands \
    "newonly=sh -c 'cp counted.pos VENKALO.POS && rm -f VENKALO.DAT VENKALO.BAK && exec \"\$0\" --new-only' $venkalo" \
    "plain=sh -c 'cd new && cp ../counted.pos spare.pos && rm -f VENKALO.DAT VENKALO.BAK && exec \"\$0\"' $venkalo")
  echo "== count-once case: $inc"
  echo "caller logs: $(cat logs/CALLER* | wc -c) bytes, of which $counted new since the last count"
  awk -v a="${median[newonly]}" -v b="${median[plain]}" 'BEGIN {
    printf "%-28s %10.4f s\n", "venkalo --new-only (median)", a
    printf "%-28s %10.4f s\n", "plain over the new (median)", b
    printf "%-28s %10.2f\n", "new-only/plain", a / b
  }'
}

# A night whose logs grow while the run reads them. In $app, a copy of the
# usual board's logs, a writer appends one of the board's own records to
# every log each few milliseconds while the run goes on, and the logs are cut
# back to their size afterwards; the same command without the writer is the
# plain night. Both run from one script, so that they fork alike.
bench_appending() {
  local source=$work/board-$size-n$nodes-s$seed
  local app=$work/appending-$size-n$nodes-s$seed
  if [[ ! -f $app/.made || $(cat "$app/.made") != "$(cat "$source/.generated")" ]]; then
    say "making the appended-to board in $app"
    rm -rf "$app"
    mkdir -p "$app/logs"
    cp "$source/VENKALO.CFG" "$app/"
    cp "$source"/logs/CALLER* "$app/logs/"
    cp "$source/.generated" "$app/.made"
  fi
  cd "$app"
  cat >night.sh <<'SCRIPT'
#!/usr/bin/env bash
# night.sh VENKALO WRITER(0 or 1): one run, with or without the writer.
set -u
sizes=()
for log in logs/CALLER*; do sizes+=("$log" "$(wc -c <"$log")"); done
head -c 64 logs/CALLER1 >record
writer=
if [[ $2 == 1 ]]; then
  ( while :; do for log in logs/CALLER*; do cat record >>"$log"; done; sleep 0.002; done ) &
  writer=$!
fi
rm -f VENKALO.DAT VENKALO.BAK
"$1" >/dev/null 2>&1
status=$?
if [[ -n $writer ]]; then kill "$writer"; wait "$writer" 2>/dev/null; fi
for ((i = 0; i < ${#sizes[@]}; i += 2)); do truncate -s "${sizes[i + 1]}" "${sizes[i]}"; done
exit $status
SCRIPT
  chmod +x night.sh
  say "timing the appended-to night with $timer: $runs alternated runs of each after one warm-up round"
  declare -A median
  while read -r name seconds; do median[$name]=$seconds; done < <(time_commands \
    "appended=./night.sh $venkalo 1" "plain=./night.sh $venkalo 0")
  echo "== appended-to night: $app"
  echo "caller logs: $(cat logs/CALLER* | wc -c) bytes before the writer"
  awk -v a="${median[appended]}" -v b="${median[plain]}" 'BEGIN {
    printf "%-28s %10.4f s\n", "appended to (median)", a
    printf "%-28s %10.4f s\n", "no writer (median)", b
    printf "%-28s %10.2f\n", "appended/plain", a / b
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
  timer=loop
  if [[ ${BENCH_TIMER:-} != loop ]] && command -v python3 >/dev/null; then timer=python; fi
  echo "venkalo: $venkalo"
  echo "machine: $(nproc) cores; timer: $timer, $runs alternated runs each; LC_ALL=C"
  local density
  for density in ${BOARDS:-usual dense}; do
    [[ $density == usual || $density == dense ]] || { say "BOARDS: usual or dense, not $density"; exit 1; }
    bench_board "$density"
  done
  if [[ ${INCREMENTAL:-1} != 0 ]]; then bench_incremental; fi
  if [[ ${APPENDING:-1} != 0 ]]; then bench_appending; fi
}

main
