#!/usr/bin/env bash
# Checks that our C++ sources are formatted as .clang-format says, with
# Debian 12's clang-format (version 14; another version may format a few
# constructs differently). Lists what differs and fails; to fix, run
#   git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null 2>&1; then
  echo "clang-format is missing: run tools/fetch-deps.sh" >&2
  exit 1
fi

git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "format: $(git ls-files '*.cpp' '*.h' | wc -l) files as .clang-format says"
