#!/usr/bin/env bash
# Times the plug-in beside three compressors from Debian's archive, all hosted
# the same way through our hosting library (bench/PeerBench.cpp), on the same
# programme at 48 kHz, stereo, in blocks of 16, 64, 512 and 4096 samples. The
# others are timing baselines only. Not run in CI: it installs their packages.
#
# Each other compressor runs at -30 dB, 4:1, 10 ms attack, 100 ms release and
# no make-up gain. Ours runs at ratio 4, its slowest attack (800 us), 100 ms
# release and Auto Trim on, with the INPUT whose mean gain change on the
# programme lies closest to theirs (it must come within 2 dB of each). Then
# every plug-in runs in turn at every block size, round after round, and the
# table gives each one's median, and a fit of those medians over the block
# sizes: the cost of a frame plus the cost of a call. With ZEVO_PEERS_COUNT=1
# it also counts instructions and mispredicted branches per frame under
# callgrind (--branch-sim=yes), once at each block size, with the same fit.
# ZEVO_PEERS_EARLIER=BUNDLE runs an earlier build of ours beside the others
# too, at the same settings, for before and after; ZEVO_PEERS_BUNDLE=BUNDLE
# times that bundle as ours instead of the build's.
#   bench/peers.sh   (ZEVO_BUILD_DIR, default build; ZEVO_PEERS_SECONDS, default 60;
#                     ZEVO_PEERS_ROUNDS, default 3; ZEVO_PEERS_BLOCKS, default "16 64 512 4096")
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${ZEVO_BUILD_DIR:-build}"
SECONDS_PER_RUN="${ZEVO_PEERS_SECONDS:-60}"
ROUNDS="${ZEVO_PEERS_ROUNDS:-3}"
read -r -a BLOCKS <<<"${ZEVO_PEERS_BLOCKS:-16 64 512 4096}"

packages=(zam-plugins lsp-plugins-lv2 calf-plugins)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get install -y "${missing[@]}"
fi

cmake --build "$BUILD_DIR" --target zevo_peer_bench ZevoDoroUmbra_VST3 >/dev/null
bench="$BUILD_DIR/bench/zevo_peer_bench"
ours="${ZEVO_PEERS_BUNDLE:-$BUILD_DIR/ZevoDoroUmbra_artefacts/Release/VST3/ZEVO DORO UMBRA.vst3}"

# name | bundle | zevo_peer_bench arguments (one per line)
peer_names=("Calf Compressor (LV2)" "LSP Compressor Stereo (LV2)" "ZamCompX2 (VST3)")
peer_args=(
  "/usr/lib/lv2/calf.lv2
--uri
http://calf.sourceforge.net/plugins/Compressor
--set
Threshold=0.0316228
--set
Ratio=4
--set
Attack=10
--set
Release=100
--set
Makeup Gain=1"
  "/usr/lib/lv2/lsp-plugins.lv2
--uri
http://lsp-plug.in/plugins/lv2/compressor_stereo
--set
Attack threshold=0.0316228
--set
Ratio=4
--set
Attack time=10
--set
Release time=100
--set
Makeup gain=1"
  "/usr/lib/vst3/ZamCompX2.vst3
--set
Threshold=-30
--set
Ratio=4
--set
Attack=10
--set
Release=100
--set
Makeup=0"
)

run() { # arguments as lines, then extra arguments
  local lines=$1; shift
  local args=()
  while IFS= read -r a; do args+=("$a"); done <<<"$lines"
  "$bench" "${args[@]}" "$@" 2>/dev/null
}
field() { sed -n "s|.*$1 \([-0-9.]*\).*|\1|p"; }

echo "== gain change on the programme"
means=()
for i in "${!peer_names[@]}"; do
  line=$(run "${peer_args[$i]}" --seconds 1)
  means+=("$(echo "$line" | field "mean")")
  echo "${peer_names[$i]}: $(echo "$line" | sed 's/.*gain change: //')"
done

best_input="" best_distance=""
for input in $(seq 16 2 44); do
  line=$(run "$ours
--set
Input=$input
--set
Ratio=4
--set
Attack=800
--set
Release=100
--set
Auto Trim=On" --seconds 1)
  mean=$(echo "$line" | field "mean")
  worst=$(printf '%s\n' "${means[@]}" | awk -v m="$mean" '{ d = m - $1; if (d < 0) d = -d; if (d > w) w = d } END { print w + 0 }')
  if [ -z "$best_distance" ] || awk -v a="$worst" -v b="$best_distance" 'BEGIN { exit !(a < b) }'; then
    best_input=$input best_distance=$worst ours_gain=$(echo "$line" | sed 's/.*gain change: //')
  fi
done
if awk -v w="$best_distance" 'BEGIN { exit !(w > 2.0) }'; then
  echo "no INPUT brings our gain change within 2 dB of every other's (closest: $best_distance dB)" >&2
  exit 1
fi
echo "ZEVO DORO UMBRA at INPUT $best_input dB: $ours_gain (at most $best_distance dB from each)"

our_settings="--set
Input=$best_input
--set
Ratio=4
--set
Attack=800
--set
Release=100
--set
Auto Trim=On"
names=("ZEVO DORO UMBRA (VST3)" "${peer_names[@]}")
args=("$ours
$our_settings" "${peer_args[@]}")
if [ -n "${ZEVO_PEERS_EARLIER:-}" ]; then
  names+=("ZEVO DORO UMBRA, earlier build (VST3)")
  args+=("$ZEVO_PEERS_EARLIER
$our_settings")
fi

echo "== ns per stereo frame at blocks of ${BLOCKS[*]}, $ROUNDS rounds of $SECONDS_PER_RUN s each, in turn"
declare -A times
for round in $(seq 1 "$ROUNDS"); do
  for block in "${BLOCKS[@]}"; do
    for i in "${!names[@]}"; do
      ns=$(run "${args[$i]}" --block "$block" --seconds "$SECONDS_PER_RUN" | field "ns/frame")
      times[$i,$block]="${times[$i,$block]:-} $ns"
      echo "round $round, block $block, ${names[$i]}: $ns"
    done
  done
done

# Least squares of y = per frame + per block / block over the block sizes:
# what a frame costs, and what each call costs on top.
fit() { # "block value" lines
  awk '{ x = 1 / $1; y = $2; n++; sx += x; sy += y; sxx += x * x; sxy += x * y }
       END { b = (n * sxy - sx * sy) / (n * sxx - sx * sx); printf "%.1f %.0f\n", (sy - b * sx) / n, b }'
}
median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A counts misses
if [ "${ZEVO_PEERS_COUNT:-0}" = 1 ]; then
  for i in "${!names[@]}"; do
    for block in "${BLOCKS[@]}"; do
      out=$(mktemp)
      mapfile -t a <<<"${args[$i]}"
      frames=$(valgrind --tool=callgrind --branch-sim=yes --callgrind-out-file=/dev/null --toggle-collect='*timedRun*' \
                 "$bench" "${a[@]}" --block "$block" --seconds 2 2>"$out" | field "frames") || true
      read -r collected mispredicted < <(awk '/Collected :/ { print $4, $6 }' "$out")
      rm -f "$out"
      counts[$i,$block]=$(awk -v c="$collected" -v f="$frames" 'BEGIN { printf "%.0f", c / f }')
      misses[$i,$block]=$(awk -v c="$mispredicted" -v f="$frames" 'BEGIN { printf "%.2f", c / f }')
      echo "block $block, ${names[$i]}: ${counts[$i,$block]} instructions, ${misses[$i,$block]} mispredicted branches per frame"
    done
  done
fi

echo
echo "ns per stereo frame, median of $ROUNDS runs (/ fastest other, / Calf):"
echo
header="| plug-in |" rule="|:--|"
for block in "${BLOCKS[@]}"; do header+=" block $block |"; rule+="--:|"; done
echo "$header per frame + per block (ns) |"
echo "$rule--:|"
for i in "${!names[@]}"; do
  row="| ${names[$i]} |" points=""
  for block in "${BLOCKS[@]}"; do
    m=$(echo "${times[$i,$block]}" | median)
    fastest=$(for j in 1 2 3; do echo "${times[$j,$block]}" | median; done | sort -g | head -1)
    calf=$(echo "${times[1,$block]}" | median)
    row+=" $m ($(awk -v m="$m" -v f="$fastest" -v c="$calf" 'BEGIN { printf "%.2f, %.2f", m / f, m / c }')) |"
    points+="$block $m"$'\n'
  done
  read -r perFrame perBlock < <(printf '%s' "$points" | fit)
  echo "$row $perFrame + $perBlock |"
done
echo
echo "the runs:"
for i in "${!names[@]}"; do
  for block in "${BLOCKS[@]}"; do echo "  ${names[$i]}, block $block:${times[$i,$block]}"; done
done

if [ "${ZEVO_PEERS_COUNT:-0}" = 1 ]; then
  echo
  echo "instructions per stereo frame under callgrind (mispredicted branches per frame):"
  echo
  echo "$header per frame + per block (instructions) |"
  echo "$rule--:|"
  for i in "${!names[@]}"; do
    row="| ${names[$i]} |" points=""
    for block in "${BLOCKS[@]}"; do
      row+=" ${counts[$i,$block]} (${misses[$i,$block]}) |"
      points+="$block ${counts[$i,$block]}"$'\n'
    done
    read -r perFrame perBlock < <(printf '%s' "$points" | fit)
    echo "$row $perFrame + $perBlock |"
  done
fi
