#!/usr/bin/env bash
# Builds the unit and host tests with AddressSanitizer and
# UndefinedBehaviorSanitizer (debug assertions on), and with ThreadSanitizer,
# and runs them: the first tree every test but the long output-contract
# cases, the second the tests where threads meet. Each sanitizer has a build
# directory of its own beside the normal one.
# Suppressions (tests/sanitizers) cover framework and system libraries only,
# each with its reason.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/fetch-deps.sh >/dev/null
source tools/build-env.sh

BUILD_DIR="${ZEVO_BUILD_DIR:-build}"
supp="$PWD/tests/sanitizers"

configure() { # dir, sanitizers
  zevo_configure "$1" -DCMAKE_BUILD_TYPE=Debug -DZEVO_SANITIZE="$2" -DZEVO_BUILD_TESTS=ON \
    -DZEVO_BUILD_BENCHMARKS=OFF -DZEVO_BUILD_TOOLS=OFF -DZEVO_BUILD_VALIDATOR=OFF -DZEVO_LINKER=mold
}
# The release tree may be building or running its tests beside these builds
# (tools/test.sh): the compiles take only the time it leaves.
zevo_build_priority=(nice -n 19)

source tools/test-env.sh

common="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:$common"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="suppressions=$supp/ubsan.supp:$common"
export TSAN_OPTIONS="suppressions=$supp/tsan.supp:second_deadlock_stack=1:$common"

# AddressSanitizer with UndefinedBehaviorSanitizer runs the unit and host
# tests; ThreadSanitizer the tests where threads meet (which ones, and how:
# cmake/SanitizerTests.cmake).
# Each tree's directory is "$BUILD_DIR-<name>".
declare -A sanitizers_of=([asan]=address,undefined [tsan]=thread)

# The two trees configure and build side by side, so that one's
# single-threaded steps (configuring, linking, running the framework's
# helpers) leave no core idle, and each tree's tests start as soon as it is
# built; every line of a build says which tree it is from.
declare -A tree_of=()
for name in asan tsan; do
  dir="$BUILD_DIR-$name"
  ( set -o pipefail
    { configure "$dir" "${sanitizers_of[$name]}" && zevo_build "$dir" zevo_unit_tests zevo_host_tests; } 2>&1 |
      sed -u "s/^/$name| /" ) &
  tree_of[$!]=$name
done
failed=0
while [ "${#tree_of[@]}" -gt 0 ]; do
  status=0
  wait -n -p finished "${!tree_of[@]}" || status=$?
  name=${tree_of[$finished]}
  unset "tree_of[$finished]"
  if [ "$status" -ne 0 ]; then
    echo "== $name: the build failed"
    failed=1
  else
    zevo_tests_start "$name" "$BUILD_DIR-$name"
  fi
done

zevo_tests_wait && [ "$failed" -eq 0 ]
