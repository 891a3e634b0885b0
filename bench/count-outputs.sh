#!/usr/bin/env bash
# Instructions per stereo frame of zevo-render's streaming render under
# callgrind (everything inside renderThrough: reading, the plug-in, the
# measurements, writing), for each output format, with and without the
# loudness figures, on 20 s of 44.1 kHz stereo 24-bit FLAC made with sox at
# run time, without the picture. A build without --format (or --no-loudness)
# is counted on what it can write.
#
#   bench/count-outputs.sh [ZEVO_RENDER...]
#
# Counts are repeatable, unlike times on a shared machine.
set -euo pipefail
source "$(dirname "$0")/render-common.sh"
zevo_render_binaries "$@"
zevo_needs_tools "sox and valgrind" sox valgrind
scratch="$(mktemp -d "${TMPDIR:-/tmp}/zevo-count-outputs.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
seconds=20
frames=$((seconds * 44100))
sox -q -n -r 44100 -c 2 -b 24 "$scratch/take.flac" synth "$seconds" pinknoise pinknoise synth "$seconds" sine amod 0.05 50 gain -4

# label, the options it needs (words after --help that say the binary has
# them), the output's name, and the options
variants=(
  "WAV, 24-bit, no loudness|--no-loudness|out.wav|--no-loudness"
  "WAV, 24-bit||out.wav|"
  "WAV, 16-bit, TPDF dither|--bits|out.wav|--bits 16"
  "FLAC, 24-bit|--format|out.flac|--format flac"
  "FLAC, 16-bit, TPDF dither|--format|out.flac|--format flac --bits 16"
)
for i in "${!binaries[@]}"; do echo "#$((i + 1)): ${binaries[$i]}"; done
printf '%-28s' "output"
for i in "${!binaries[@]}"; do printf ' %14s' "#$((i + 1))"; done
echo
for variant in "${variants[@]}"; do
  IFS='|' read -r label needs name options <<<"$variant"
  printf '%-28s' "$label"
  for exe in "${binaries[@]}"; do
    if [ -n "$needs" ] && ! "$exe" --help | grep -q -- "$needs"; then
      # Without --no-loudness, a build had no loudness to leave out.
      if [ "$needs" = --no-loudness ]; then options=""; else printf ' %14s' "-"; continue; fi
    fi
    # shellcheck disable=SC2086 # the options are words
    collected=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='render::renderThrough*' \
                  "$exe" "$scratch/take.flac" --no-picture --out "$scratch/$name" $options 2>&1 >/dev/null | awk '/Collected :/ {print $4}')
    printf ' %14.1f' "$(awk -v c="$collected" -v f="$frames" 'BEGIN { print c / f }')"
    IFS='|' read -r label needs name options <<<"$variant"
  done
  echo
done
