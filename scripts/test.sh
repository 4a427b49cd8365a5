#!/bin/bash
# Installs what is missing, builds, and runs every test: the normal build,
# then the core, settings, provider, guide and catalogue tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer (ORVANE_SKIP_SANITIZERS=1
# leaves them out), then the fuzz harnesses for a bounded time each
# (scripts/fuzz.sh; ORVANE_SKIP_FUZZ=1 leaves them out).
# Starts its own Xvfb, D-Bus session and keyring; needs no display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build -DORVANE_BUILD_TESTS=ON
jobs=$(nproc)
status=0
# The tests that read pixels off the screen run afterwards, one at a time on
# a display of their own: another test's window over theirs, or a machine
# busy with the others, would spoil what they read.
screen_readers='^(DesktopShell\.ThePageIsPaintedInTheWindow|VideoCutout\..*|VideoWindow\.DrawsTheVideo.*)$'
bash tests/with-desktop-session.sh ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600 \
  -E "$screen_readers" || status=1
bash tests/with-desktop-session.sh ctest --test-dir build --output-on-failure -j1 --timeout 600 \
  -R "$screen_readers" || status=1
# One clang build with both sanitizers holds the sanitized test programs and
# the fuzz harnesses; the tests run first, then the fuzzing.
sanitized=(test_core test_stack test_settings test_providers test_epg test_catalogue)
fuzzers=(fuzz_m3u fuzz_xtream fuzz_stalker fuzz_settings fuzz_command_args fuzz_headless_request fuzz_xmltv)
if [ "${ORVANE_SKIP_SANITIZERS:-0}" != 1 ] || [ "${ORVANE_SKIP_FUZZ:-0}" != 1 ]; then
  bash scripts/sanitize-build.sh build-sanitize -- "${sanitized[@]}" "${fuzzers[@]}"
fi
# Reports name functions and lines when the machine has a symbolizer.
symbolizer=$(command -v llvm-symbolizer-19 || command -v llvm-symbolizer || true)
[ -n "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH=$symbolizer
if [ "${ORVANE_SKIP_SANITIZERS:-0}" != 1 ]; then
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ORVANE_SANITIZED=1 bash tests/with-desktop-session.sh \
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs" --timeout 900 -L '^sanitize$' || status=1
fi
if [ "${ORVANE_SKIP_FUZZ:-0}" != 1 ]; then
  bash scripts/fuzz.sh build-sanitize || status=1
fi
exit $status
