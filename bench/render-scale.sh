#!/usr/bin/env bash
# zevo-render at real scale: speed and peak memory for a 3-minute and a
# 60-minute file, and the throughput of a batch of eight one-minute files with
# --jobs 1 and 2. The inputs (44.1 kHz stereo 24-bit FLAC: pink noise under a
# slow swell; the same as WAV for the part "wav") are made with sox at run time
# in a scratch folder, after checking that it has room for them and the
# renders, and removed afterwards.
#
#   bench/render-scale.sh [ZEVO_RENDER...]
#
# Each binary given (default build/tools/zevo-render) is measured on the same
# inputs, the binaries taking turns run by run. An earlier build without
# --jobs gets its batch measured as it runs one, one file after another.
# ZEVO_BENCH_RUNS (default 3): how often each measurement is taken; the machine
# is shared, so the lowest time counts, and the largest peak memory (the
# largest of any one process: with --jobs, that of one worker).
# ZEVO_BENCH_PARTS (default "lengths batch"): "lengths" for the 3- and
# 60-minute files, "batch" for the eight one-minute files, "wav" for the
# 60-minute file as a 24-bit WAV, "outputs" for the 60-minute file rendered
# into each output format, with and without the loudness figures, "long" for
# three hours of 96 kHz stereo 24-bit FLAC rendered into a 24-bit WAV (6.2 GB:
# RF64), checked with ffprobe. ZEVO_BENCH_SCRATCH:
# where the scratch folder goes (default TMPDIR or /tmp).
set -euo pipefail

source "$(dirname "$0")/render-common.sh"
zevo_render_binaries "$@"
runs="${ZEVO_BENCH_RUNS:-3}"
parts=" ${ZEVO_BENCH_PARTS:-lengths batch} "
lengths=0 batches=0 wavs=0 outputs=0 long=0
[[ $parts == *" lengths "* ]] && lengths=1
[[ $parts == *" batch "* ]] && batches=1
[[ $parts == *" wav "* ]] && wavs=1
[[ $parts == *" outputs "* ]] && outputs=1
[[ $parts == *" long "* ]] && long=1
zevo_needs_tools "sox and time" sox /usr/bin/time

parent="${ZEVO_BENCH_SCRATCH:-${TMPDIR:-/tmp}}"
# The 60-minute input (about 0.9 GB as FLAC, 0.95 GB as WAV), its 24-bit
# render (0.95 GB), the rest, and room to spare.
needed_kb=$((3 * 1024 * 1024))
# Three hours at 96 kHz: about 4 GB of FLAC and its 6.2 GB render.
[ "$long" -eq 0 ] || needed_kb=$((needed_kb + 12 * 1024 * 1024))
free_kb="$(df -Pk "$parent" | awk 'NR == 2 { print $4 }')"
if [ "$free_kb" -lt "$needed_kb" ]; then
  echo "only $((free_kb / 1024)) MB free in $parent; the benchmark needs $((needed_kb / 1024)) MB (set ZEVO_BENCH_SCRATCH)" >&2
  exit 2
fi
scratch="$(mktemp -d "$parent/zevo-render-scale.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

make_input() { # file, seconds[, rate]
  sox -q -n -r "${3:-44100}" -c 2 -b 24 "$1" synth "$2" pinknoise pinknoise synth "$2" sine amod 0.05 50 gain -4
}

declare -A best peak long_check
# Runs one command under GNU time, keeping the lowest wall-clock seconds and
# the largest peak resident memory (MB) under the key.
measure() { # key, command...
  local key=$1 log="$scratch/time.log" wall rss
  shift
  rm -rf "$scratch/out" && mkdir "$scratch/out"
  if ! /usr/bin/time -v -o "$log" "$@" >/dev/null 2>"$scratch/stderr.log"; then
    cat "$scratch/stderr.log" >&2
    exit 1
  fi
  wall="$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$log")"
  rss="$(awk -F': ' '/Maximum resident set size/ { print int($2 / 1024) }' "$log")"
  if [ -z "${best[$key]:-}" ] || awk -v a="$wall" -v b="${best[$key]}" 'BEGIN { exit !(a < b) }'; then best[$key]=$wall; fi
  if [ "$rss" -gt "${peak[$key]:-0}" ]; then peak[$key]=$rss; fi
}

has_jobs() { "$1" --help | grep -q -- '--jobs'; }
has_formats() { "$1" --help | grep -q -- '--format'; }

# The output variants of the part "outputs": key, label, options.
variants=(
  "wav24quiet|WAV, 24-bit, --no-loudness|--no-loudness"
  "wav24|WAV, 24-bit|"
  "wav16|WAV, 16-bit, TPDF dither|--bits 16"
  "flac24|FLAC, 24-bit|--format flac"
  "flac16|FLAC, 16-bit, TPDF dither|--format flac --bits 16"
)

echo "making the inputs in $scratch ..." >&2
if [ "$lengths" -eq 1 ]; then
  make_input "$scratch/3min.flac" 180
fi
if [ "$lengths" -eq 1 ] || [ "$outputs" -eq 1 ]; then
  make_input "$scratch/60min.flac" 3600
fi
if [ "$long" -eq 1 ]; then
  make_input "$scratch/3h96k.flac" 10800 96000
fi
if [ "$batches" -eq 1 ]; then
  for n in 1 2 3 4 5 6 7 8; do make_input "$scratch/batch$n.flac" 60; done
fi
if [ "$wavs" -eq 1 ]; then
  make_input "$scratch/60min.wav" 3600
fi
batch=("$scratch"/batch?.flac)

for ((run = 1; run <= runs; run++)); do
  echo "run $run of $runs ..." >&2
  for i in "${!binaries[@]}"; do
    exe="${binaries[$i]}"
    if [ "$lengths" -eq 1 ]; then
      for length in 3 60; do
        measure "$i/$length" "$exe" "$scratch/${length}min.flac" --out "$scratch/out/render.wav"
      done
    fi
    if [ "$wavs" -eq 1 ]; then
      measure "$i/wav" "$exe" "$scratch/60min.wav" --out "$scratch/out/render.wav"
    fi
    if [ "$outputs" -eq 1 ]; then
      for variant in "${variants[@]}"; do
        IFS='|' read -r key _ options <<<"$variant"
        extension=wav
        [[ $options == *flac* ]] && extension=flac
        if has_formats "$exe"; then
          # shellcheck disable=SC2086 # the options are words
          measure "$i/$key" "$exe" "$scratch/60min.flac" --out "$scratch/out/render.$extension" $options
        elif [ "$key" = wav24 ]; then
          measure "$i/$key" "$exe" "$scratch/60min.flac" --out "$scratch/out/render.wav"
        fi
      done
    fi
    if [ "$long" -eq 1 ]; then
      measure "$i/long" "$exe" "$scratch/3h96k.flac" --out "$scratch/out/render.wav"
      long_check[$i]="$(head -c 4 "$scratch/out/render.wav"), $(ffprobe -v error -show_entries format=duration -of csv=p=0 "$scratch/out/render.wav") s by ffprobe, $(stat -c %s "$scratch/out/render.wav") bytes"
    fi
    if [ "$batches" -eq 0 ]; then
      continue
    elif has_jobs "$exe"; then
      measure "$i/jobs1" "$exe" "${batch[@]}" --out-dir "$scratch/out" --jobs 1
      measure "$i/jobs2" "$exe" "${batch[@]}" --out-dir "$scratch/out" --jobs 2
    else
      measure "$i/jobs1" "$exe" "${batch[@]}" --out-dir "$scratch/out"
    fi
  done
done

for i in "${!binaries[@]}"; do
  exe="${binaries[$i]}"
  echo
  echo "$exe"
  if [ "$lengths" -eq 1 ]; then
    echo
    echo "| input | wall clock | times real time | peak memory |"
    echo "| --- | ---: | ---: | ---: |"
    for length in 3 60; do
      printf '| %d min, 44.1 kHz stereo FLAC | %.1f s | %.0f | %d MB |\n' "$length" "${best[$i/$length]}" \
        "$(awk -v w="${best[$i/$length]}" -v s=$((length * 60)) 'BEGIN { print s / w }')" "${peak[$i/$length]}"
    done
  fi
  if [ "$wavs" -eq 1 ]; then
    echo
    echo "| input | wall clock | times real time | peak memory |"
    echo "| --- | ---: | ---: | ---: |"
    printf '| 60 min, 44.1 kHz stereo 24-bit WAV | %.1f s | %.0f | %d MB |\n' "${best[$i/wav]}" \
      "$(awk -v w="${best[$i/wav]}" 'BEGIN { print 3600 / w }')" "${peak[$i/wav]}"
  fi
  if [ "$outputs" -eq 1 ]; then
    echo
    echo "| 60 min, 44.1 kHz stereo FLAC into | wall clock | times real time | peak memory |"
    echo "| --- | ---: | ---: | ---: |"
    for variant in "${variants[@]}"; do
      IFS='|' read -r key label _ <<<"$variant"
      [ -n "${best[$i/$key]:-}" ] || continue
      printf '| %s | %.1f s | %.0f | %d MB |\n' "$label" "${best[$i/$key]}" \
        "$(awk -v w="${best[$i/$key]}" 'BEGIN { print 3600 / w }')" "${peak[$i/$key]}"
    done
  fi
  if [ "$long" -eq 1 ]; then
    echo
    printf '3 h, 96 kHz stereo FLAC into a 24-bit WAV: %.1f s, %d MB (%s)\n' "${best[$i/long]}" "${peak[$i/long]}" "${long_check[$i]}"
  fi
  [ "$batches" -eq 1 ] || continue
  echo
  echo "| 8 one-minute files | wall clock | peak memory per process | speed-up |"
  echo "| --- | ---: | ---: | ---: |"
  if has_jobs "$exe"; then
    printf '| --jobs 1 | %.1f s | %d MB | 1.00 |\n' "${best[$i/jobs1]}" "${peak[$i/jobs1]}"
    printf '| --jobs 2 | %.1f s | %d MB | %.2f |\n' "${best[$i/jobs2]}" "${peak[$i/jobs2]}" \
      "$(awk -v a="${best[$i/jobs1]}" -v b="${best[$i/jobs2]}" 'BEGIN { print a / b }')"
  else
    printf '| one after another (no --jobs) | %.1f s | %d MB | |\n' "${best[$i/jobs1]}" "${peak[$i/jobs1]}"
  fi
done
