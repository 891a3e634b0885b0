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

BUILD_DIR="${ZEVO_BUILD_DIR:-build}"
supp="$PWD/tests/sanitizers"
jobs="$(nproc 2>/dev/null || echo 2)"

configure_and_build() { # dir, sanitizers, then targets
  local dir=$1 sanitizers=$2; shift 2
  local generator=()
  command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DZEVO_SANITIZE="$sanitizers" \
      -DZEVO_BUILD_BENCHMARKS=OFF -DZEVO_BUILD_TOOLS=OFF -DZEVO_BUILD_VALIDATOR=OFF
  fi
  cmake --build "$dir" --parallel "$jobs" --target "$@"
}

# Tests never touch the real user's settings, and editor tests get a display.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch/config"
run_tests() { # ctest arguments
  local tests=(ctest --output-on-failure --timeout 900 "$@")
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "${tests[@]}"
  else
    "${tests[@]}"
  fi
}

common="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:$common"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="suppressions=$supp/ubsan.supp:$common"
export TSAN_OPTIONS="suppressions=$supp/tsan.supp:second_deadlock_stack=1:$common"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: unit and host tests"
asan="$BUILD_DIR-asan"
configure_and_build "$asan" address,undefined zevo_unit_tests zevo_host_tests
run_tests --test-dir "$asan" -L 'unit|host'

# The tests where threads meet: the host torture tests, the editor opened and
# closed through the host, bypass, the update checker and the meter mode. (Not
# the state fuzzing, which runs on one thread: the framework leaves a mutex
# locked at each of its thousands of restores, and ThreadSanitizer's deadlock
# detector gives up after 64 locks held at once.)
echo "== ThreadSanitizer: the tests where threads meet"
tsan="$BUILD_DIR-tsan"
configure_and_build "$tsan" thread zevo_unit_tests zevo_host_tests
run_tests --test-dir "$tsan" -R 'HostTorture|HostEditor|HostBypass|UpdateChecker|MeterMode'
