#!/usr/bin/env bash
# Instructions per stereo frame of zevo-render's streaming render under
# callgrind (everything inside renderThrough: reading and decoding the input
# with its checks, the plug-in, the measurements, writing the output), for
# each container and sample format, on 20 s of 44.1 kHz stereo made with sox
# at run time, without the picture. Between two builds hosting the same
# plug-in, the difference is what reading and writing cost (the readers'
# own functions are inlined where they are called, so they are not counted
# alone).
#
#   bench/count-reading.sh [ZEVO_RENDER...]
#
# Each binary given (default build/tools/zevo-render) is counted on the same
# inputs; counts are repeatable, unlike times on a shared machine.
set -euo pipefail

source "$(dirname "$0")/render-common.sh"
zevo_render_binaries "$@"
zevo_needs_tools "sox and valgrind" sox valgrind

scratch="$(mktemp -d "${TMPDIR:-/tmp}/zevo-count-reading.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
seconds=20
frames=$((seconds * 44100))

# name, then sox's output options and file name
inputs=(
  "FLAC, 24-bit|-b 24|take.flac"
  "WAV, 16-bit|-b 16|take16.wav"
  "WAV, 24-bit|-b 24|take24.wav"
  "WAV, 32-bit float|-e floating-point -b 32|takefloat.wav"
  "AIFF, 24-bit|-b 24|take.aiff"
)
for input in "${inputs[@]}"; do
  IFS='|' read -r _ options name <<<"$input"
  # shellcheck disable=SC2086 # the options are words
  sox -q -n -r 44100 -c 2 $options "$scratch/$name" synth "$seconds" pinknoise pinknoise synth "$seconds" sine amod 0.05 50 gain -4
done

for i in "${!binaries[@]}"; do echo "#$((i + 1)): ${binaries[$i]}"; done
printf '%-20s' "input"
for i in "${!binaries[@]}"; do printf ' %14s' "#$((i + 1))"; done
echo
for input in "${inputs[@]}"; do
  IFS='|' read -r label _ name <<<"$input"
  printf '%-20s' "$label"
  for exe in "${binaries[@]}"; do
    collected=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='render::renderThrough*' \
                  "$exe" "$scratch/$name" --no-picture --out "$scratch/out.wav" 2>&1 >/dev/null | awk '/Collected :/ {print $4}')
    printf ' %14.1f' "$(awk -v c="$collected" -v f="$frames" 'BEGIN { print c / f }')"
  done
  echo
done
