#!/usr/bin/env bash
# Configures and builds the release tree in build/ (ZEVO_BUILD_DIR to move
# it). Extra arguments (-DNAME=VALUE) go to CMake's configure step.
# ZEVO_BUILD_TARGETS (space-separated) builds only those targets and what they
# need; without it everything configured is built: the plug-in and the tools,
# and the tests and benchmarks when they are turned on (tools/test.sh does).
set -euo pipefail
source "$(dirname "$0")/build-env.sh"
cd "$zevo_root"

BUILD_DIR="${ZEVO_BUILD_DIR:-build}"
zevo_configure "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release "$@"
# shellcheck disable=SC2086 # the targets are a space-separated list
zevo_build "$BUILD_DIR" ${ZEVO_BUILD_TARGETS:-}
