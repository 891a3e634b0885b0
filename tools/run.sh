#!/usr/bin/env bash
# The first thing a new user runs: fetches what the build needs, builds the
# plug-in and installs the bundle where VST3 hosts look for it (~/.vst3).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/fetch-deps.sh
bash tools/build.sh

BUILD_DIR="${ZEVO_BUILD_DIR:-build}"
bundle="$BUILD_DIR/ZevoDoroUmbra_artefacts/Release/VST3/ZEVO DORO UMBRA.vst3"
dest="${VST3_DIR:-$HOME/.vst3}"
mkdir -p "$dest"
rm -rf "$dest/ZEVO DORO UMBRA.vst3"
cp -r "$bundle" "$dest/"
echo "Installed: $dest/ZEVO DORO UMBRA.vst3"

# The main job: render the built-in programme through the installed bundle,
# exactly as a DAW would load it, into out/ with a picture beside the WAV.
render="$BUILD_DIR/tools/zevo-render"
"$render" --plugin "$dest/ZEVO DORO UMBRA.vst3"
echo "Rendered: $PWD/out/zevo-render-default.wav"
echo "Picture:  $PWD/out/zevo-render-default.png"
echo "Render your own audio: $render your-file.wav --set input=34 --set ratio=ALL  (see --help)"
