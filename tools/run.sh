#!/usr/bin/env bash
# The first thing a new user runs: fetches what the build needs, builds the
# plug-in in both formats, its factory presets and zevo-render (nothing else:
# the tests, benchmarks and validator are the test command's), installs the
# plug-in and its presets where hosts look for them (~/.vst3 and ~/.lv2) and
# renders the built-in programme through it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/fetch-deps.sh --run
ZEVO_BUILD_TARGETS="ZevoDoroUmbra_VST3 ZevoDoroUmbra_LV2 zevo-render zevo_factory_presets" bash tools/build.sh

BUILD_DIR="${ZEVO_BUILD_DIR:-build}"
artefacts="$BUILD_DIR/ZevoDoroUmbra_artefacts/Release"

install_bundle() { # bundle, destination folder
  local name
  name="$(basename "$1")"
  mkdir -p "$2"
  rm -rf "${2:?}/$name"
  cp -r "$1" "$2/"
  echo "Installed: $2/$name"
}
vst3_dest="${VST3_DIR:-$HOME/.vst3}"
lv2_dest="${LV2_DIR:-$HOME/.lv2}"
install_bundle "$artefacts/VST3/ZEVO DORO UMBRA.vst3" "$vst3_dest"
install_bundle "$artefacts/LV2/ZEVO DORO UMBRA.lv2" "$lv2_dest"

# The factory presets, where hosts list them: the VST3 files in the user's
# preset folder of the plug-in (by maker and name), the LV2 presets bundle
# beside the plug-in's.
presets="$BUILD_DIR/presets"
vst3_presets="$vst3_dest/presets/ZEVO/ZEVO DORO UMBRA"
rm -rf "$vst3_presets"
mkdir -p "$vst3_presets"
cp "$presets/vst3/"*.vstpreset "$vst3_presets/"
echo "Installed: $vst3_presets ($(ls "$vst3_presets" | wc -l) presets)"
install_bundle "$presets/lv2/ZEVO DORO UMBRA Presets.lv2" "$lv2_dest"

# The main job: render the built-in programme through the installed bundle,
# exactly as a DAW would load it, into out/ with a picture beside the WAV.
render="$BUILD_DIR/tools/zevo-render"
"$render" --plugin "$vst3_dest/ZEVO DORO UMBRA.vst3"
echo "Rendered: $PWD/out/zevo-render-default.wav"
echo "Picture:  $PWD/out/zevo-render-default.png"
echo "Render your own audio: $render your-file.wav --set input=34 --set ratio=ALL  (see --help)"
