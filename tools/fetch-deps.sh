#!/usr/bin/env bash
# Installs the Debian 12 build packages and fetches the third-party sources the
# build needs (JUCE 8 and, for the tests, Steinberg's VST3 validator) into a
# cache outside the work tree. Safe to run again: every step is skipped when its
# result is already there.
#
#   fetch-deps.sh            everything: the build, the tests, the benchmarks
#                            and the release packaging
#   fetch-deps.sh --run      only what the first command (tools/run.sh) builds:
#                            the plug-in formats and zevo-render
#   fetch-deps.sh --package  that, and what tools/package.sh needs to make
#                            the release (lintian)
#
# JUCE 8 is not packaged for Debian 12, so its source package comes from the
# next Debian release through a private apt configuration: its own source list,
# lists and cache directories. The machine's own apt configuration is only read
# (for the mirror address it already uses), never changed.
set -euo pipefail

DEPS_DIR="${ZEVO_DEPS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/zevo-deps}"
JUCE_VERSION="8.0.6+ds"
JUCE_DEBIAN_REVISION="2"
VST3SDK_VERSION="3.7.10.14+~4.13.3"
VST3SDK_DEBIAN_REVISION="4"

log() { printf '[deps] %s\n' "$*"; }

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

case "${1:-}" in
  --run) for_tests=0; uses='$2 == "build"' ;;
  --package) for_tests=0; uses='$2 == "build" || $2 == "package"' ;;
  "") for_tests=1; uses='1' ;;
  *) echo "usage: $0 [--run | --package]" >&2; exit 2 ;;
esac

# The Debian packages, from the one list of them (tools/debian-packages.txt):
# those the first command needs (and the release's packaging), and with the
# tests those of every use.
mapfile -t packages < <(awk "!/^#/ && NF && ($uses) { print \$1 }" "$(dirname "$0")/debian-packages.txt")

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then log "build packages present"; return; fi
  log "installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null 2>&1; then
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Install them as root (apt-get install ${missing[*]}), or install sudo, then run this again." >&2
    exit 1
  fi
  if ! as_root apt-get update -qq ||
     ! as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
    echo "Could not install the Debian packages: ${missing[*]}" >&2
    echo "apt-get said why above; once they install (apt-get install ${missing[*]}), run this again." >&2
    exit 1
  fi
  keep_ssh_server_off "${missing[@]}"
}

# openssh-server is there for the tests' own render machines, which run
# sshd in namespaces of their own. Where systemd runs the machine, installing
# the package also starts its service, listening on every address for
# password logins: when this script installed it, that service is stopped
# and disabled again (systemctl enable --now ssh brings it back).
keep_ssh_server_off() { # the packages just installed
  local p
  for p in "$@"; do
    [ "$p" = openssh-server ] || continue
    [ -d /run/systemd/system ] || return 0
    log "openssh-server is for the tests only: stopping and disabling its service"
    as_root systemctl disable --now ssh.socket >/dev/null 2>&1 || true
    as_root systemctl disable --now ssh.service >/dev/null 2>&1 || true
  done
}

# The mirror the machine already uses for Debian's main archive.
system_mirror() {
  local uri=""
  if compgen -G "/etc/apt/sources.list.d/*.sources" >/dev/null; then
    uri=$(awk 'tolower($1)=="uris:" {print $2; exit}' /etc/apt/sources.list.d/*.sources)
  fi
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '$1=="deb" && $0 !~ /security/ {for (i=2;i<=NF;i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' /etc/apt/sources.list)
  fi
  [ -n "$uri" ] || { echo "no Debian mirror found in the apt configuration" >&2; exit 1; }
  printf '%s' "$uri"
}

APT_DIR="$DEPS_DIR/apt"
apt_private() {
  apt-get -o Dir::Etc::sourcelist="$APT_DIR/sources.list" \
          -o Dir::Etc::sourceparts=- \
          -o Dir::State::lists="$APT_DIR/lists" \
          -o Dir::Cache="$APT_DIR/cache" \
          -o APT::Get::List-Cleanup=0 \
          -o Debug::NoLocking=1 \
          "$@"
}

prepare_private_apt() {
  [ -f "$APT_DIR/.updated" ] && return
  mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial"
  printf 'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s trixie main\n' \
    "$(system_mirror)" > "$APT_DIR/sources.list"
  log "updating the private source index"
  apt_private update -qq
  touch "$APT_DIR/.updated"
}

# Checksums of the exact files we build against. apt already checks every
# download against the signed index; pinning them here as well means a changed
# upload can never slip into our build unnoticed.
verify() { # dir, then "sha256  name" lines
  local dir=$1; shift
  (cd "$dir" && printf '%s\n' "$@" | sha256sum --check --quiet --strict) ||
    { echo "checksum mismatch in $dir" >&2; exit 1; }
}

fetch_juce() {
  local dest="$DEPS_DIR/juce"
  if [ -f "$dest/.complete" ]; then log "JUCE present: $dest"; return; fi
  prepare_private_apt
  local work="$DEPS_DIR/juce-src"
  rm -rf "$work" "$dest"; mkdir -p "$work"
  log "fetching JUCE ${JUCE_VERSION}-${JUCE_DEBIAN_REVISION}"
  (cd "$work" && apt_private source --download-only -qq "juce=${JUCE_VERSION}-${JUCE_DEBIAN_REVISION}")
  verify "$work" \
    "4126ec8066866a1ccbc9cdd2beac712fd51e55ac7f24d8fdc45077b187a358ef  juce_${JUCE_VERSION}.orig.tar.xz" \
    "98f781365d85d35639b5c47416b769c3d68ad9858c8559fc6c80bb95710976a1  juce_${JUCE_VERSION}-${JUCE_DEBIAN_REVISION}.debian.tar.xz" \
    "875f60aa9810331de2b41dcc3b2d3af86dbcb8bbb4571b30d26e34cc3f96db58  juce_${JUCE_VERSION}-${JUCE_DEBIAN_REVISION}.dsc"
  # dpkg-source checks the .dsc checksums again and applies Debian's patches
  # (which make JUCE use the system's codec and zlib libraries).
  (cd "$work" && dpkg-source --no-check -x "juce_${JUCE_VERSION}-${JUCE_DEBIAN_REVISION}.dsc" tree >/dev/null)
  [ -f "$work/tree/CMakeLists.txt" ] || { echo "JUCE source tree not found" >&2; exit 1; }
  mv "$work/tree" "$dest"
  touch "$dest/.complete"
  rm -rf "$work"
}

# Steinberg's validator, from the SDK's upstream tarballs in Debian's vst3sdk
# source package. The package's own .dsc may be missing on the mirror, so only
# the upstream tarballs are used; each is checked against its pinned checksum.
fetch_vst3sdk() {
  local dest="$DEPS_DIR/vst3sdk"
  if [ -f "$dest/.complete" ]; then log "VST3 SDK present: $dest"; return; fi
  prepare_private_apt
  local work="$DEPS_DIR/vst3sdk-src" v="$VST3SDK_VERSION"
  rm -rf "$work" "$dest"; mkdir -p "$work" "$dest"
  log "fetching the VST3 SDK ${v}"
  (cd "$work" && apt_private source --download-only -qq "vst3sdk=${v}-${VST3SDK_DEBIAN_REVISION}" >/dev/null 2>&1 || true)
  verify "$work" \
    "0c9fa7b578f8549d6ce6efeb427e9c7df8ca0e018bea13a523b78bb167663b81  vst3sdk_${v}.orig.tar.gz" \
    "b9eb5c1e57ca2ef6b2560dd0e13822dd5a51e437b8f5a6c421b099d621d2bffb  vst3sdk_${v}.orig-base.tar.gz" \
    "f4699e910a67e585d7d177b2a48f6aa43706b3f073c8e454615f094484374349  vst3sdk_${v}.orig-cmake.tar.gz" \
    "fd426c6b26ef93fdfdc8aef7e9b836c1bf43f25b8a1ef4c0642a41fb9250ab8a  vst3sdk_${v}.orig-pluginterfaces.tar.gz" \
    "ca1f70406b36f0763c799085c67deed5befc69514cc2b9cacb804512e95db335  vst3sdk_${v}.orig-public-sdk.tar.gz" \
    "5a7673c7b22a66086a6749a0c7ff447fcfc4a10d2c2013d58ff1320be4e8456f  vst3sdk_${v}.orig-vstgui4.tar.gz"
  tar -xf "$work/vst3sdk_${v}.orig.tar.gz" -C "$dest" --strip-components=1
  local comp folder
  for comp in base cmake pluginterfaces public-sdk vstgui4; do
    folder=$comp; [ "$comp" = public-sdk ] && folder=public.sdk
    rm -rf "${dest:?}/$folder"; mkdir -p "$dest/$folder"
    tar -xf "$work/vst3sdk_${v}.orig-${comp}.tar.gz" -C "$dest/$folder" --strip-components=1
  done
  touch "$dest/.complete"
  rm -rf "$work"
}

# Our own fixes to JUCE, as distributions carry theirs: each patch in
# tools/patches/juce is applied once to the unpacked tree (a tree fetched by an
# earlier run gets the ones it lacks). The build checks that they are there.
apply_juce_patches() {
  local dest="$DEPS_DIR/juce" patch_file
  for patch_file in "$(dirname "$0")"/patches/juce/*.patch; do
    [ -f "$patch_file" ] || continue
    if patch -d "$dest" -p1 -R --dry-run -s -f < "$patch_file" >/dev/null 2>&1; then
      continue
    fi
    log "patching JUCE: $(basename "$patch_file")"
    patch -d "$dest" -p1 -N -s < "$patch_file" ||
      { echo "cannot apply $patch_file to $dest (remove $dest and run again)" >&2; exit 1; }
  done
}

# A program the builds use, compiled once here from its sources in the cache,
# for every build tree and clone. It lives inside the source tree it was built
# from, so new sources bring a new one.
build_once() { # what, source dir, destination dir, target, then cmake settings
  local what=$1 src=$2 dest=$3 target=$4; shift 4
  [ -x "$dest/$target" ] && return
  local work="$DEPS_DIR/$target-build"
  log "building $what"
  rm -rf "$work"
  cmake -S "$src" -B "$work" -G Ninja "$@" >/dev/null
  cmake --build "$work" --target "$target" --parallel "$(nproc 2>/dev/null || echo 2)" >/dev/null
  mkdir -p "$dest"
  cp "$(find "$work" -type f -name "$target" -perm -u+x | head -n 1)" "$dest/$target"
  rm -rf "$work"
}

# JUCE's build helper, instead of compiled at each tree's configure
# (cmake/Juce.cmake picks it up).
build_juceaide() {
  build_once "JUCE's juceaide" "$DEPS_DIR/juce" "$DEPS_DIR/juce/.juceaide" juceaide \
    -DCMAKE_BUILD_TYPE=Debug -DJUCE_BUILD_HELPER_TOOLS=ON
}

# Steinberg's validator, which the tests run (cmake/Validator.cmake takes it
# from there).
build_validator() {
  build_once "Steinberg's VST3 validator" "$DEPS_DIR/vst3sdk" "$DEPS_DIR/vst3sdk/.validator" validator \
    -DCMAKE_BUILD_TYPE=Release \
    -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF \
    -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_ADD_VSTGUI=OFF -DSMTG_RUN_VST_VALIDATOR=OFF \
    -DSMTG_CREATE_PLUGIN_LINK=OFF
}

install_packages
mkdir -p "$DEPS_DIR"
fetch_juce
apply_juce_patches
build_juceaide
# The SDK's sources serve only Steinberg's validator, which the tests run.
if [ "$for_tests" -eq 1 ]; then
  fetch_vst3sdk
  build_validator
fi
log "dependencies ready in $DEPS_DIR"
