# Sourced by the scripts that configure and build a tree (tools/build.sh,
# tools/sanitize.sh): what every build tree shares.
#
#   zevo_configure DIR [-DNAME=VALUE ...]   configures DIR the first time, and
#                                           again only when a value differs from
#                                           what DIR's cache already holds
#   zevo_build DIR [TARGET ...]             builds those targets (default all),
#                                           run through zevo_build_priority
#
# The compiler cache. Every tree and every clone of the repository compiles
# the same framework sources with the same flags, so ccache keeps the results
# outside the work tree and a fresh clone (CI's included) reuses what an
# earlier build compiled. Paths inside the clone are made relative to its root
# (CCACHE_BASEDIR) and the working directory is left out of the hash, so the
# clone's folder does not matter; the compiler is recognised by its contents,
# so another installation of the same compiler (a clean root lent this cache)
# hits too. ZEVO_CCACHE_DIR and ZEVO_CCACHE_SIZE move and size it;
# CCACHE_DISABLE=1 builds without it. ZEVO_JOBS sets how many compilations
# run at once (default: one per core), for a machine shared with other builds.

zevo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
zevo_jobs="${ZEVO_JOBS:-$(nproc 2>/dev/null || echo 2)}"

if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR="${ZEVO_CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/zevo-ccache}"
  export CCACHE_MAXSIZE="${ZEVO_CCACHE_SIZE:-20G}"
  export CCACHE_BASEDIR="$zevo_root"
  export CCACHE_NOHASHDIR=true
  export CCACHE_COMPILERCHECK=content
  zevo_launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
else
  zevo_launcher=()
fi

zevo_configure() { # dir, then -DNAME=VALUE arguments
  local dir=$1; shift
  local settings=("${zevo_launcher[@]}" "$@")
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    local generator=()
    command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
    cmake -S "$zevo_root" -B "$dir" "${generator[@]}" "${settings[@]}"
    return
  fi
  local setting name value
  for setting in "${settings[@]}"; do
    name=${setting#-D}; name=${name%%=*}; value=${setting#*=}
    if ! grep -qxF -e "$name:BOOL=$value" -e "$name:STRING=$value" -e "$name:FILEPATH=$value" \
                   -e "$name:UNINITIALIZED=$value" "$dir/CMakeCache.txt"; then
      cmake -S "$zevo_root" -B "$dir" "${settings[@]}"
      return
    fi
  done
}

zevo_build_priority=()   # e.g. (nice -n 10) beside running tests
zevo_build() { # dir, then targets
  local dir=$1; shift
  local targets=() t
  for t in "$@"; do targets+=(--target "$t"); done
  "${zevo_build_priority[@]}" cmake --build "$dir" "${targets[@]}" --parallel "$zevo_jobs"
}
