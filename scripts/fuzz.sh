#!/bin/bash
# Builds the libFuzzer harnesses of tests/fuzz with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer into build-fuzz/ (or $1), replays each
# target's regression inputs, then fuzzes every target from its seeds for
# ORVANE_FUZZ_SECONDS (default 45) seconds, all targets side by side.
# A crash, a sanitizer report, a leak or a hang fails the run; the input
# that caused it is left in <build>/fuzz-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-fuzz}
seconds=${ORVANE_FUZZ_SECONDS:-45}
targets=(m3u xtream stalker settings command_args headless_request xmltv)

# clang 14 with libstdc++ 12 lacks std::source_location: a newer Debian clang.
cxx=""
for candidate in clang++-19 clang++-16; do
  if command -v "$candidate" >/dev/null; then cxx=$candidate; break; fi
done
if [ -z "$cxx" ]; then
  echo "fuzz: no clang++-19 or clang++-16 (scripts/install-deps.sh installs clang-19)" >&2
  exit 1
fi
cc=${cxx/clang++/clang}

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
generator=()
command -v ninja >/dev/null && [ ! -f "$dir/Makefile" ] && generator=(-G Ninja)
# -O1 with line tables: quick to build, and reports still name the lines.
cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" -DORVANE_FUZZ=ON -DORVANE_BUILD_TESTS=OFF \
  "${launcher[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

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
