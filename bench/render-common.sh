# Sourced by the zevo-render benchmarks (count-outputs.sh, count-reading.sh,
# render-scale.sh): the binaries a run compares and the tools it needs.

# Sets binaries to the absolute paths of the zevo-render binaries given
# (default: this build's), each checked to exist.
zevo_render_binaries() {
  binaries=()
  local exe
  for exe in "${@:-build/tools/zevo-render}"; do
    [ -x "$exe" ] || { echo "no zevo-render at $exe (build it first)" >&2; exit 2; }
    binaries+=("$(realpath "$exe")")
  done
}

# Stops the run unless every tool given is there; packages: the Debian
# packages that hold them, for the message.
zevo_needs_tools() {
  local packages=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (Debian packages $packages)" >&2; exit 2; }
  done
}
