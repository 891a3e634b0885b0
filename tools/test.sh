#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, the tests that load the
# built VST3 module and LV2 bundle as hosts do (JUCE's hosting and a small
# lilv host), zevo-render's tests and Steinberg's validator; then the unit and
# host tests again under the sanitizers (tools/sanitize.sh; skip that part
# with ZEVO_SANITIZERS=0). Editor tests need a display; without one they run
# under a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/fetch-deps.sh >/dev/null

# A build folder the first command made has the tests and benchmarks off
# (their libraries were not installed then); turn them on.
BUILD_DIR="${ZEVO_BUILD_DIR:-build}"
configure=()
for option in ZEVO_BUILD_TESTS ZEVO_BUILD_BENCHMARKS; do
  grep -q "^$option:BOOL=ON\$" "$BUILD_DIR/CMakeCache.txt" 2>/dev/null || configure+=("-D$option=ON")
done
bash tools/build.sh "${configure[@]}"

tests=(ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 600)

# Tests never touch the real user's settings.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch/config"

if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  xvfb-run -a -s "-screen 0 1280x1024x24" "${tests[@]}"
else
  "${tests[@]}"
fi

if [ "${ZEVO_SANITIZERS:-1}" != 0 ]; then
  bash tools/sanitize.sh
fi
