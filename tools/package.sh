#!/usr/bin/env bash
# Makes the release from the release tree: the Debian package and the tarball,
# both with the same files.
#
#   tools/package.sh            -> dist/zevo-doro-umbra_VERSION_ARCH.deb
#                                  dist/zevo-doro-umbra-VERSION-linux-MACHINE.tar.gz
#
# Builds what the release carries first (the plug-in in both formats, its
# factory presets, zevo-render: as tools/run.sh builds them), then lays the
# files out, works the package's dependencies out from the binaries
# (dpkg-shlibdeps), builds the package and checks it with lintian, which must
# report no error and no warning. ZEVO_DIST_DIR moves the output;
# ZEVO_PACKAGE_MAINTAINER names who distributes it (a name and an e-mail
# address, as Debian requires; a reserved example address until a distributor
# sets one).
#
# The package puts the VST3 in /usr/lib/vst3, the LV2 and its presets in
# /usr/lib/lv2, zevo-render in /usr/bin with its manual, and the VST3 presets
# in /usr/share/vst3/presets/ZEVO/ZEVO DORO UMBRA, where Linux hosts look for
# them. The tarball holds the same files with an install script for the
# user's own folders (packaging/install.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root_dir="$PWD"

bash tools/fetch-deps.sh --package
ZEVO_BUILD_TARGETS="ZevoDoroUmbra_VST3 ZevoDoroUmbra_LV2 zevo-render zevo_factory_presets" bash tools/build.sh

build="${ZEVO_BUILD_DIR:-build}"
dist="$(realpath -m "${ZEVO_DIST_DIR:-dist}")"
version="$(sed -n 's/^project(ZevoDoroUmbra VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || { echo "no version in the project() line of CMakeLists.txt" >&2; exit 1; }
arch="$(dpkg --print-architecture)"
maintainer="${ZEVO_PACKAGE_MAINTAINER:-ZEVO <packages@zevo.example>}"
package=zevo-doro-umbra
artefacts="$build/ZevoDoroUmbra_artefacts/Release"
presets="$build/presets"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The release's files under a prefix (/usr for the package).
lay_out() { # destination root
  local to=$1
  install -d "$to/usr/lib/vst3" "$to/usr/lib/lv2" "$to/usr/bin" "$to/usr/share/man/man1" \
    "$to/usr/share/vst3/presets/ZEVO/ZEVO DORO UMBRA" "$to/usr/share/doc/$package"
  cp -R "$artefacts/VST3/ZEVO DORO UMBRA.vst3" "$to/usr/lib/vst3/"
  cp -R "$artefacts/LV2/ZEVO DORO UMBRA.lv2" "$presets/lv2/ZEVO DORO UMBRA Presets.lv2" "$to/usr/lib/lv2/"
  install -m 0755 "$build/tools/zevo-render" "$to/usr/bin/zevo-render"
  install -m 0644 "$presets/vst3/"*.vstpreset "$to/usr/share/vst3/presets/ZEVO/ZEVO DORO UMBRA/"
  sed "s/@VERSION@/$version/" packaging/zevo-render.1 | gzip -9n > "$to/usr/share/man/man1/zevo-render.1.gz"
  # The licence once, from LICENSE, in the form the copyright format asks
  # for (each line indented, empty lines as a dot).
  awk -v year="$(date -u +%Y)" '
    FNR == NR { line = $0; sub(/[ \t]+$/, "", line); agpl = agpl (agpl == "" ? "" : "\n") (line == "" ? " ." : " " line); next }
    { gsub(/@YEAR@/, year); if ($0 == "@AGPL@") print agpl; else print }' LICENSE packaging/copyright.in \
    > "$to/usr/share/doc/$package/copyright"
  sed -e "s/@VERSION@/$version/" -e "s/@MAINTAINER@/$maintainer/" -e "s/@DATE@/$(date -uR)/" packaging/changelog.in |
    gzip -9n > "$to/usr/share/doc/$package/changelog.gz"
  # Shipped binaries carry no symbols; modes as Debian wants them.
  find "$to/usr/lib" -name '*.so' -exec strip --strip-unneeded --remove-section=.comment --remove-section=.note {} +
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$to/usr/bin/zevo-render"
  find "$to" -type d -exec chmod 0755 {} +
  find "$to/usr/lib" "$to/usr/share" -type f -exec chmod 0644 {} +
}

root="$work/root"
lay_out "$root"

# Dependencies from the binaries. dpkg-shlibdeps reads a control file, so it
# runs in a source tree of its own with just that.
mkdir -p "$work/shlibs/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$package" "$package" > "$work/shlibs/debian/control"
mapfile -t binaries < <(find "$root/usr" -type f \( -name '*.so' -o -path '*/usr/bin/*' \))
shlibs=$(cd "$work/shlibs" && dpkg-shlibdeps -O "${binaries[@]}" 2>"$work/shlibdeps.log") ||
  { cat "$work/shlibdeps.log" >&2; exit 1; }
depends="${shlibs#shlibs:Depends=}"
# The framework opens the X11 libraries at run time, when the editor first
# opens (so nothing links them), and libcurl when an update check starts: the
# editor needs the first, only the update check the second.
depends="$depends, libx11-6, libxext6, libxrandr2, libxinerama1, libxcursor1"

install -d "$root/DEBIAN"
cat > "$root/DEBIAN/control" <<CONTROL
Package: $package
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $depends
Recommends: libcurl4
Section: sound
Priority: optional
Description: FET-style limiting compressor, as VST3 and LV2 plug-ins
 ZEVO DORO UMBRA is a stereo-linked limiting compressor in the manner of a
 FET limiting amplifier: drive INPUT into a fixed threshold, pick a ratio
 (4, 8, 12, 20 or ALL), blend with MIX and watch the needle VU meter.
 .
 This package installs the plug-in for every user, in both formats, with its
 factory presets, and zevo-render, which renders audio files through it from
 the command line.
CONTROL
(cd "$root" && find usr -type f -exec md5sum {} + | sort -k 2) > "$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

mkdir -p "$dist"
deb="$dist/${package}_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "Package: $deb"
# Errors and warnings fail; the notes (I:) are shown for the record.
echo "lintian $(lintian --print-version):"
lintian --fail-on error,warning --display-info "$deb" > "$work/lintian.log" 2>&1 ||
  { sed 's/^/  /' "$work/lintian.log"; echo "lintian found errors or warnings" >&2; exit 1; }
grep -v '^running with root privileges' "$work/lintian.log" | sed 's/^/  /' || echo "  (nothing to report)"

# The tarball: the same files, laid out for the install script.
name="$package-$version-linux-$(uname -m)"
tree="$work/$name"
install -d "$tree/vst3/presets" "$tree/lv2" "$tree/bin" "$tree/man" "$tree/doc"
cp -R "$root/usr/lib/vst3/ZEVO DORO UMBRA.vst3" "$tree/vst3/"
cp "$root/usr/share/vst3/presets/ZEVO/ZEVO DORO UMBRA/"*.vstpreset "$tree/vst3/presets/"
cp -R "$root/usr/lib/lv2/"*.lv2 "$tree/lv2/"
cp "$root/usr/bin/zevo-render" "$tree/bin/"
cp "$root/usr/share/man/man1/zevo-render.1.gz" "$tree/man/"
cp "$root/usr/share/doc/$package/copyright" "$tree/doc/copyright"
cp LICENSE "$tree/doc/LICENSE"
install -m 0755 packaging/install.sh "$tree/install.sh"
tarball="$dist/$name.tar.gz"
tar -C "$work" --owner=0 --group=0 --numeric-owner -czf "$tarball" "$name"
echo "Tarball: $tarball"
cd "$root_dir"
