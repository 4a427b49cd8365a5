#!/bin/bash
# Builds the page (when there is one) and the program into build/ (or the
# folder given as $1, with extra CMake arguments after it; targets to build,
# instead of everything, after a "--").
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}; shift || true
cmake_args=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then shift; targets=("$@"); break; fi
  cmake_args+=("$1"); shift
done
if [ -f web/package.json ]; then
  (cd web && npm run --silent build)
fi
generator=()
command -v ninja >/dev/null && [ ! -f "$dir/Makefile" ] && generator=(-G Ninja)
# A compiler cache, when the machine has one, makes rebuilds of other
# folders and clean clones quick.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "${cmake_args[@]+"${cmake_args[@]}"}" >/dev/null
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"
else
  cmake --build "$dir" -j"$(nproc)"
fi
