#!/usr/bin/env bash
# Times the plug-in beside three compressors from Debian's archive, all hosted
# the same way through our hosting library (bench/PeerBench.cpp), on the same
# programme at 48 kHz in blocks of 512, stereo. The others are timing
# baselines only. Not run in CI: it installs their packages.
#
# Each other compressor runs at -30 dB, 4:1, 10 ms attack, 100 ms release and
# no make-up gain. Ours runs at ratio 4, its slowest attack (800 us), 100 ms
# release and Auto Trim on, with the INPUT whose mean gain change on the
# programme lies closest to theirs (it must come within 2 dB of each). Then
# every plug-in runs in turn, three rounds, and the table gives each one's
# median. With ZEVO_PEERS_COUNT=1 it also counts instructions per frame
# under callgrind, once each. ZEVO_PEERS_EARLIER=BUNDLE runs an earlier build
# of ours beside the others too, at the same settings, for before and after.
#   bench/peers.sh            (ZEVO_BUILD_DIR, default build; ZEVO_PEERS_SECONDS, default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${ZEVO_BUILD_DIR:-build}"
SECONDS_PER_RUN="${ZEVO_PEERS_SECONDS:-60}"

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
ours="$BUILD_DIR/ZevoDoroUmbra_artefacts/Release/VST3/ZEVO DORO UMBRA.vst3"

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

echo "== ns per stereo frame, three rounds of $SECONDS_PER_RUN s each, in turn"
declare -A times
for round in 1 2 3; do
  for i in "${!names[@]}"; do
    ns=$(run "${args[$i]}" --seconds "$SECONDS_PER_RUN" | field "ns/frame")
    times[$i]="${times[$i]:-} $ns"
    echo "round $round, ${names[$i]}: $ns"
  done
done

counts=()
if [ "${ZEVO_PEERS_COUNT:-0}" = 1 ]; then
  for i in "${!names[@]}"; do
    out=$(mktemp)
    frames=$(run "${args[$i]}" --seconds 2 | field "frames")
    lines=$(printf '%s\n' "${args[$i]}")
    mapfile -t a <<<"$lines"
    valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='*timedRun*' "$bench" "${a[@]}" --seconds 2 \
      >/dev/null 2>"$out" || true
    collected=$(awk '/Collected :/ {print $4}' "$out")
    rm -f "$out"
    counts[$i]=$(awk -v c="$collected" -v f="$frames" 'BEGIN { printf "%.0f", c / f }')
  done
fi

echo
echo "| plug-in | ns/frame (median of 3) | runs | / fastest other |${counts:+ instructions/frame |}"
echo "|:--|--:|:--|--:|${counts:+--:|}"
fastest=$(for i in 1 2 3; do echo "${times[$i]}" | tr ' ' '\n' | sed '/^$/d' | sort -g | sed -n 2p; done | sort -g | head -1)
for i in "${!names[@]}"; do
  median=$(echo "${times[$i]}" | tr ' ' '\n' | sed '/^$/d' | sort -g | sed -n 2p)
  ratio=$(awk -v m="$median" -v f="$fastest" 'BEGIN { printf "%.2f", m / f }')
  echo "| ${names[$i]} | $median |${times[$i]} | $ratio |${counts[$i]:+ ${counts[$i]} |}"
done
