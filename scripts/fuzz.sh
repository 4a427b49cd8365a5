#!/bin/bash
# Builds the libFuzzer harnesses of tests/fuzz with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer into build-sanitize/ (or $1; see
# scripts/sanitize-build.sh), replays each
# target's regression inputs, then fuzzes every target from its seeds for
# ORVANE_FUZZ_SECONDS (default 45) seconds, all targets side by side.
# A crash, a sanitizer report, a leak or a hang fails the run; the input
# that caused it is left in <build>/fuzz-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-sanitize}
seconds=${ORVANE_FUZZ_SECONDS:-45}
targets=(m3u xtream stalker settings command_args headless_request xmltv)

bash scripts/sanitize-build.sh "$dir" -- "${targets[@]/#/fuzz_}"

rm -rf "$dir/fuzz-work" "$dir/fuzz-logs" "$dir/fuzz-artifacts"
mkdir -p "$dir/fuzz-logs" "$dir/fuzz-artifacts"
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# One target: its regressions once each, then the timed run. New inputs go
# to a scratch folder; the committed seeds are only read.
fuzz_one() {
  local name=$1
  local bin="$dir/tests/fuzz/fuzz_$name"
  local work="$dir/fuzz-work/$name"
  local log="$dir/fuzz-logs/$name.log"
  mkdir -p "$work"
  local common=(-rss_limit_mb=4096 -artifact_prefix="$dir/fuzz-artifacts/$name-")
  local regressions=(tests/fuzz/regressions/"$name"/*)
  if [ -e "${regressions[0]}" ]; then
    "$bin" "${common[@]}" -timeout=60 "${regressions[@]}" >"$log" 2>&1 || return 1
  fi
  "$bin" "${common[@]}" -timeout=10 -max_total_time="$seconds" -print_final_stats=1 \
    "$work" "tests/fuzz/corpus/$name" >>"$log" 2>&1
}

pids=()
for name in "${targets[@]}"; do
  fuzz_one "$name" &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  name=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/fuzz-logs/$name.log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz_$name: ok ($runs runs)"
  else
    echo "fuzz_$name: FAILED, see $dir/fuzz-logs/$name.log" >&2
    tail -n 40 "$dir/fuzz-logs/$name.log" >&2
    status=1
  fi
done
exit $status
