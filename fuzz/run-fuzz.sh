#!/usr/bin/env bash
# Builds the fuzz targets and runs each for SECONDS (default 60), all at once,
# each on its own copy of the seed corpus. Findings land in build-fuzz/findings.
# Usage: fuzz/run-fuzz.sh [SECONDS] [TARGET ...]
set -euo pipefail
cd "$(dirname "$0")/.."
# The targets work in a scratch directory of their own, so paths are absolute.
top=$(pwd)
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(items lines numbers scan run)
CXX=clang++ cmake -S . -B build-fuzz -DVENKALO_FUZZ=ON -DVENKALO_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j8 --target $(printf 'fuzz_%s ' "${targets[@]}") >/dev/null
mkdir -p build-fuzz/findings
pids=()
for t in "${targets[@]}"; do
  corpus=$top/build-fuzz/corpus/$t
  mkdir -p "$corpus"
  cp -n fuzz/corpus/$t/* "$corpus"/ 2>/dev/null || true
  build-fuzz/fuzz/fuzz_$t "$corpus" -max_total_time="$seconds" -max_len=8192 \
    -timeout=10 -rss_limit_mb=1024 -artifact_prefix=$top/build-fuzz/findings/$t- \
    -print_final_stats=1 >build-fuzz/fuzz_$t.log 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then result=ok; else result=FAILED; status=1; fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' build-fuzz/fuzz_$t.log | grep -o '[0-9]*$' || echo '?')
  rate=$(grep -o 'exec/s: [0-9]*' build-fuzz/fuzz_$t.log | tail -1 | grep -o '[0-9]*$' || echo '?')
  echo "fuzz_$t: $result, $runs runs, $rate exec/s"
  [ $result = ok ] || tail -30 build-fuzz/fuzz_$t.log
done
exit $status
