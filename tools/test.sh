#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, the tests that load the
# built bundle as a VST3 host does, and Steinberg's validator. Editor tests
# need a display; without one they run under a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/fetch-deps.sh >/dev/null
bash tools/build.sh

BUILD_DIR="${ZEVO_BUILD_DIR:-build}"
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
