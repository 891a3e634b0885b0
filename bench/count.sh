#!/usr/bin/env bash
# Instructions per stereo frame under callgrind, for every rate and block size:
# the core alone, the whole processBlock, the framework floor and our own floor.
#   bench/count.sh [path/to/zevo_count]
set -euo pipefail
exe="${1:-$(dirname "$0")/../build/bench/zevo_count}"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT

count() {
    local frames collected
    frames=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='*measure*' \
                 "$exe" "$1" "$2" "$3" 2>"$out" | awk '/^frames/ {print $2}')
    collected=$(awk '/Collected :/ {print $4}' "$out")
    awk -v c="$collected" -v f="$frames" 'BEGIN { printf "%.0f", c / f }'
}

printf '%-8s %6s %12s %12s %12s %12s %11s\n' rate block core plug-in floor own-floor own/floor
for rate in 44100 48000 96000; do
    for block in 32 512 4096; do
        core=$(count core "$rate" "$block")
        plugin=$(count plugin "$rate" "$block")
        floor=$(count floor "$rate" "$block")
        own=$(count own-floor "$rate" "$block")
        printf '%-8s %6s %12s %12s %12s %12s %11.2f\n' "$rate" "$block" "$core" "$plugin" "$floor" "$own" \
            "$(awk -v o="$own" -v f="$floor" 'BEGIN { print o / f }')"
    done
done
