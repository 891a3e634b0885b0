#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, the tests that load the
# built VST3 module and LV2 bundle as hosts do (JUCE's hosting and a small
# lilv host), zevo-render's tests and Steinberg's validator; then the unit and
# host tests again under the sanitizers (tools/sanitize.sh; skip that part
# with ZEVO_SANITIZERS=0).
#
# The release tree's tests start as soon as it is built and run while the
# sanitizer trees build (their compiles yield to the tests); the sanitizer
# trees' tests start as each is built. Tests that open windows get virtual
# displays of their own (tools/test-env.sh), so they too run side by side.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/fetch-deps.sh >/dev/null
bash tools/build.sh -DZEVO_BUILD_TESTS=ON -DZEVO_BUILD_BENCHMARKS=ON

source tools/test-env.sh
zevo_tests_start release "${ZEVO_BUILD_DIR:-build}"

sanitizers=0
if [ "${ZEVO_SANITIZERS:-1}" != 0 ]; then
  bash tools/sanitize.sh || sanitizers=$?
fi
release=0
zevo_tests_wait || release=$?
[ "$release" -eq 0 ] && [ "$sanitizers" -eq 0 ]
