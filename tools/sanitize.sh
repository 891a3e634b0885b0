#!/usr/bin/env bash
# Builds the unit and host tests with AddressSanitizer and
# UndefinedBehaviorSanitizer (debug assertions on) and runs them, then builds
# the host tests with ThreadSanitizer and runs the tests where threads meet.
# Each sanitizer has a build directory of its own beside the normal one.
# Suppressions (tests/sanitizers) cover framework and system libraries only,
# each with its reason.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/fetch-deps.sh >/dev/null
source tools/build-env.sh

BUILD_DIR="${ZEVO_BUILD_DIR:-build}"
supp="$PWD/tests/sanitizers"

configure_and_build() { # dir, sanitizers, then targets
  local dir=$1 sanitizers=$2; shift 2
  zevo_configure "$dir" -DCMAKE_BUILD_TYPE=Debug -DZEVO_SANITIZE="$sanitizers" -DZEVO_BUILD_TESTS=ON \
    -DZEVO_BUILD_BENCHMARKS=OFF -DZEVO_BUILD_TOOLS=OFF -DZEVO_BUILD_VALIDATOR=OFF -DZEVO_LINKER=mold
  zevo_build "$dir" "$@"
}
# The release tree's tests may be running beside these builds (tools/test.sh):
# the compiles give way to them.
zevo_build_priority=(nice -n 10)

source tools/test-env.sh

common="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:$common"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="suppressions=$supp/ubsan.supp:$common"
export TSAN_OPTIONS="suppressions=$supp/tsan.supp:second_deadlock_stack=1:$common"

# Each tree's tests start as soon as it is built and run while the next one
# builds; the compiles give way to the tests.
echo "== AddressSanitizer + UndefinedBehaviorSanitizer: unit and host tests"
asan="$BUILD_DIR-asan"
configure_and_build "$asan" address,undefined zevo_unit_tests zevo_host_tests
zevo_tests_start asan "$asan"

# The tests where threads meet (which ones: tests/CMakeLists.txt).
echo "== ThreadSanitizer: the tests where threads meet"
tsan="$BUILD_DIR-tsan"
configure_and_build "$tsan" thread zevo_unit_tests zevo_host_tests
zevo_tests_start tsan "$tsan"

zevo_tests_wait
