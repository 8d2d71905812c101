#!/usr/bin/env bash
# Real fuzzing, outside the test suite: bash scripts/fuzz.sh [MINUTES] [TARGET...]
#
# Builds the fuzz targets (build-fuzz/) and runs each named target (all when none is named) in
# turn for MINUTES (10 when not given) on every core, or on QF_FUZZ_JOBS processes, with random
# seeds and large inputs. What a target finds stays in fuzz-findings/TARGET/ of the source tree:
#   corpus/     the inputs that reached new code (kept from run to run, so a later run goes on
#               where this one ended);
#   crash-*, leak-*, oom-*, timeout-*, slow-unit-*
#               failing inputs: after the fault is fixed, copy the file to fuzz/regressions/TARGET/,
#               where the test suite runs it every time;
#   log.txt     libFuzzer's output.
# Each input may take at most QF_FUZZ_INPUT_SECONDS (25) and QF_FUZZ_RSS_MB (2048) of memory.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
minutes=10
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
  minutes=$1
  shift
fi
jobs=${QF_FUZZ_JOBS:-$(nproc)}

bash scripts/deps.sh
cmake --preset fuzz >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target qf_fuzzers

table=build-fuzz/fuzz/targets.txt
mapfile -t known < <(grep -v '^#' "$table" | cut -d' ' -f1)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${known[@]}")
for target in "${targets[@]}"; do
  grep -q "^$target " "$table" || { echo "no fuzz target $target (known: ${known[*]})" >&2; exit 2; }
done

summary=()
for target in "${targets[@]}"; do
  read -r _ max_len launcher seeds regressions < <(grep "^$target " "$table")
  out=$root/fuzz-findings/$target
  mkdir -p "$out/corpus"
  extra=()
  [ -d "$regressions" ] && extra+=("$regressions")
  echo "== $target: $minutes min on $jobs processes, inputs up to $max_len bytes, findings in $out"
  # Fork mode goes on after a finding, so that one run collects them all.
  (cd "$out" && "$launcher" -fork="$jobs" -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
      -max_total_time=$((minutes * 60)) -max_len="$max_len" \
      -timeout="${QF_FUZZ_INPUT_SECONDS:-25}" -rss_limit_mb="${QF_FUZZ_RSS_MB:-2048}" \
      -artifact_prefix="$out/" corpus "$seeds" "${extra[@]}" 2>&1 | tee log.txt | grep -E '^#[0-9]+: |DONE|ERROR' || true)
  last=$(grep -E '^#[0-9]+: cov' "$out/log.txt" | tail -1 || true)
  findings=$(find "$out" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'oom-*' -o -name 'timeout-*' -o -name 'slow-unit-*' \) | wc -l)
  summary+=("$target: ${last:-no statistics} | findings in the folder: $findings")
done

echo
echo "Summary (executions, coverage, findings):"
printf '  %s\n' "${summary[@]}"
