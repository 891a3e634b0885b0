#!/bin/sh
# Installs ZEVO DORO UMBRA from this folder for the current user, where Linux
# hosts look: the VST3 and its presets in ~/.vst3, the LV2 and its presets in
# ~/.lv2, zevo-render in ~/.local/bin and its manual in ~/.local/share/man.
# Run it again to update; "./install.sh --uninstall" removes what it put there.
# VST3_DIR, LV2_DIR and PREFIX (default ~/.local) move the destinations.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
vst3="${VST3_DIR:-$HOME/.vst3}"
lv2="${LV2_DIR:-$HOME/.lv2}"
prefix="${PREFIX:-$HOME/.local}"
presets="$vst3/presets/ZEVO/ZEVO DORO UMBRA"

remove() {
  rm -rf "$vst3/ZEVO DORO UMBRA.vst3" "$presets" "$lv2/ZEVO DORO UMBRA.lv2" "$lv2/ZEVO DORO UMBRA Presets.lv2" \
    "$prefix/bin/zevo-render" "$prefix/share/man/man1/zevo-render.1.gz"
  rmdir "$vst3/presets/ZEVO" 2>/dev/null || true
}

case "${1:-}" in
  --uninstall) remove; echo "Removed ZEVO DORO UMBRA from $vst3, $lv2 and $prefix"; exit 0 ;;
  "") ;;
  *) echo "usage: $0 [--uninstall]" >&2; exit 2 ;;
esac

remove
mkdir -p "$vst3" "$presets" "$lv2" "$prefix/bin" "$prefix/share/man/man1"
cp -R "$here/vst3/ZEVO DORO UMBRA.vst3" "$vst3/"
cp "$here/vst3/presets/"*.vstpreset "$presets/"
cp -R "$here/lv2/ZEVO DORO UMBRA.lv2" "$here/lv2/ZEVO DORO UMBRA Presets.lv2" "$lv2/"
cp "$here/bin/zevo-render" "$prefix/bin/"
cp "$here/man/zevo-render.1.gz" "$prefix/share/man/man1/"
echo "Installed: $vst3/ZEVO DORO UMBRA.vst3 and its presets, $lv2/ZEVO DORO UMBRA.lv2 and its presets,"
echo "           $prefix/bin/zevo-render"
