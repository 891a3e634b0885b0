#!/usr/bin/env bash
# Configures and builds into build/. Extra arguments go to CMake's configure
# step. ZEVO_BUILD_TARGETS (space-separated) builds only those targets and what
# they need; without it everything configured is built (plug-in, tools, and,
# where their libraries are installed, the tests and benchmarks).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${ZEVO_BUILD_DIR:-build}"
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release "$@"
elif [ $# -gt 0 ]; then
  cmake -S . -B "$BUILD_DIR" "$@"
fi

targets=()
for t in ${ZEVO_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$BUILD_DIR" "${targets[@]}" --parallel "$(nproc 2>/dev/null || echo 2)"
