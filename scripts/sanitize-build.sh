#!/bin/bash
# Builds with clang, AddressSanitizer, UndefinedBehaviorSanitizer and the
# fuzzer's coverage into build-sanitize/ (or the folder given as $1), the
# targets named after a "--" (default: everything). One such folder holds
# both the fuzz harnesses and the test programs that run under the
# sanitizers, so the areas are compiled once for the two.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-sanitize}; shift || true
targets=()
if [ "${1:-}" = "--" ]; then shift; targets=("$@"); fi

# clang 14 with libstdc++ 12 lacks std::source_location: a newer Debian clang.
cxx=""
for candidate in clang++-19 clang++-16; do
  if command -v "$candidate" >/dev/null; then cxx=$candidate; break; fi
done
if [ -z "$cxx" ]; then
  echo "sanitize: no clang++-19 or clang++-16 (scripts/install-deps.sh installs clang-19)" >&2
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
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" -DORVANE_FUZZ=ON -DORVANE_BUILD_TESTS=ON \
  "${launcher[@]}" >/dev/null
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"
else
  cmake --build "$dir" -j"$(nproc)"
fi
