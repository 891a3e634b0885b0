#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, the tests that load the
# built VST3 module and LV2 bundle as hosts do (JUCE's hosting and a small
# lilv host), zevo-render's tests and Steinberg's validator; then the unit and
# host tests again under the sanitizers (tools/sanitize.sh; skip that part
# with ZEVO_SANITIZERS=0).
#
# The sanitizer trees configure and build from the start, beside the release
# tree and giving way to it (their compiles run at the lowest priority): they
# take the time its build leaves idle (its links, and the steps everything
# waits for), and its tests when they wait. Each tree's tests start as soon
# as it is built. Tests that open windows get virtual displays of their own
# (tools/test-env.sh), so they too run side by side.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/fetch-deps.sh >/dev/null
source tools/test-env.sh

# The sanitizer trees run in a process group of their own, so that a failed
# release build or an interrupt stops them too (job control on just for
# starting them: setsid would do it too, but a new session is a scheduling
# group of its own, where the lower priority would count for nothing).
sanitizers_pid=""
stop_sanitizers() { [ -z "$sanitizers_pid" ] || kill -- "-$sanitizers_pid" 2>/dev/null || true; }
trap 'stop_sanitizers; zevo_tests_cleanup' EXIT
trap 'exit 130' INT TERM
if [ "${ZEVO_SANITIZERS:-1}" != 0 ]; then
  set -m
  bash tools/sanitize.sh &
  sanitizers_pid=$!
  set +m
fi

( set -o pipefail
  bash tools/build.sh -DZEVO_BUILD_TESTS=ON -DZEVO_BUILD_BENCHMARKS=ON 2>&1 | sed -u "s/^/release| /" )
zevo_tests_start release "${ZEVO_BUILD_DIR:-build}"

sanitizers=0
if [ -n "$sanitizers_pid" ]; then
  wait "$sanitizers_pid" || sanitizers=$?
  sanitizers_pid=""
fi
release=0
zevo_tests_wait || release=$?
[ "$release" -eq 0 ] && [ "$sanitizers" -eq 0 ]
