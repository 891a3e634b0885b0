#!/usr/bin/env bash
# What each factory preset does to zevo-render's built-in programme (eight
# seconds of drums, bass and chords, quiet and loud bars), as a Markdown table:
#
#   gain reduction  how far the compressed path sits below the input, in
#                   50 ms RMS windows: the median over the windows that carry
#                   signal (above -60 dBFS), and the largest. Measured with
#                   the preset's settings but MIX 100 %, TRIM on and OUTPUT
#                   0 dB, so that the level difference is the compression
#                   alone, whatever the preset blends or makes up.
#   loudness        the preset's own output against the input, RMS over the
#                   whole programme, in dB.
#   peak            the preset's output peak against the input's, in dB.
#
#   bench/presets.sh [ZEVO_RENDER]     (default build/tools/zevo-render)
#
# Needs sox and python3 (the test command installs both); writes only into a
# scratch folder of its own, removed afterwards.
set -euo pipefail
render="$(realpath "${1:-build/tools/zevo-render}")"
[ -x "$render" ] || { echo "no zevo-render at $render (build it first)" >&2; exit 2; }
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

to_raw() { sox -V1 "$1" -t f32 -c 2 "$2"; }
"$render" --no-picture --float --set active=Off --out "$scratch/dry.wav" >/dev/null
to_raw "$scratch/dry.wav" "$scratch/dry.f32"

"$render" --list-presets --json > "$scratch/presets.json"
python3 - "$render" "$scratch" <<'PY'
import array, json, math, subprocess, sys
render, scratch = sys.argv[1], sys.argv[2]

def samples(path):
    a = array.array('f')
    with open(path, 'rb') as f:
        a.frombytes(f.read())
    return a

def run(name, extra, out):
    subprocess.run([render, "--no-picture", "--float", "--preset", name, *extra, "--out", out + ".wav"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["sox", "-V1", out + ".wav", "-t", "f32", "-c", "2", out + ".f32"], check=True)
    return samples(out + ".f32")

def db(x):
    return 10.0 * math.log10(x) if x > 0 else -math.inf

window = 2 * 2400  # 50 ms of stereo frames at 48 kHz
dry = samples(scratch + "/dry.f32")
def rms_db(a, lo=0, hi=None):
    hi = len(a) if hi is None else hi
    return db(sum(v * v for v in a[lo:hi]) / max(1, hi - lo))
def peak_db(a):
    return 20.0 * math.log10(max(abs(v) for v in a))

print("| preset | gain reduction, median | gain reduction, largest | loudness | peak |")
print("| --- | --: | --: | --: | --: |")
for preset in json.load(open(scratch + "/presets.json")):
    name = preset["name"]
    out = run(name, [], scratch + "/out")
    wet = run(name, ["--set", "mix=100", "--set", "trim=On", "--set", "output=0"], scratch + "/wet")
    reductions = []
    for lo in range(0, len(dry) - window + 1, window):
        level = rms_db(dry, lo, lo + window)
        if level > -60.0:
            reductions.append(level - rms_db(wet, lo, lo + window))
    reductions.sort()
    median = reductions[len(reductions) // 2]
    print(f"| {name} | {median:.1f} dB | {reductions[-1]:.1f} dB | {rms_db(out) - rms_db(dry):+.1f} dB | {peak_db(out) - peak_db(dry):+.1f} dB |")
PY
