#!/usr/bin/env bash
# Runs the README's two set-up commands as a new user would, on a fresh Debian
# 12 machine: a minbase root file system made by Debian's mmdebstrap from the
# same mirror this machine's apt uses, with a clone of this repository in it
# and nothing else of ours (no dependency cache, no build, no compiler cache).
# Reports pass or fail and the wall-clock and CPU time of each command. The
# README's set-up times come from this script.
#
#   tools/clean-machine.sh [options]
#     --variant bare|test-libs|both   bare: minbase only; test-libs: GoogleTest
#                                     and Google Benchmark preinstalled, as on
#                                     many developers' machines (default: both)
#     --variant deb                   instead: installs the release's Debian
#                                     package with apt on a minbase root,
#                                     renders the built-in programme through
#                                     /usr/bin/zevo-render and the system-wide
#                                     plug-in, removes the package and checks
#                                     that nothing of it is left
#     --deb FILE                      the package for --variant deb (default:
#                                     made first with tools/package.sh)
#     --commands run|test|both        which README commands to run, in order
#                                     (default: both; test runs after run)
#     --ref REF                       the commit to clone (default: HEAD)
#     --ccache DIR                    lend the root a compiler cache (CI does,
#                                     to save time); the default is none, as on
#                                     a new machine
#     --report FILE                   also write the results as a Markdown table
#     --keep                          keep the root afterwards (for debugging)
#
# ZEVO_JOBS and ZEVO_TEST_JOBS, when set, are passed on to the commands.
# Needs root (mmdebstrap, chroot and mounts). Everything happens in a private
# mount and PID namespace, so no mount outlives the run; the root's folder is
# removed on every way out unless --keep is given. The machine's own apt
# configuration is only read, never changed.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"

variants=(bare test-libs)
commands=(run test)
ref=HEAD
deb=""
ccache_dir=""
report=""
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --variant)
      case "${2:-}" in both) variants=(bare test-libs) ;; bare | test-libs | deb) variants=("$2") ;;
        *) echo "--variant takes bare, test-libs, both or deb" >&2; exit 2 ;; esac
      shift 2 ;;
    --commands)
      case "${2:-}" in both) commands=(run test) ;; run | test) commands=("$2") ;;
        *) echo "--commands takes run, test or both" >&2; exit 2 ;; esac
      shift 2 ;;
    --ref) ref="$2"; shift 2 ;;
    --deb) deb="$(realpath -m "$2")"; shift 2 ;;
    --ccache) ccache_dir="$(realpath -m "$2")"; shift 2 ;;
    --report) report="$(realpath -m "$2")"; shift 2 ;;
    --keep) keep=1; shift ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done

log() { printf '[clean-machine] %s\n' "$*" >&2; }

if [ "$(id -u)" -ne 0 ]; then
  echo "tools/clean-machine.sh needs root: mmdebstrap, chroot and mounts (try sudo)" >&2
  exit 2
fi
if ! command -v mmdebstrap >/dev/null 2>&1; then
  log "installing Debian's mmdebstrap on this machine"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends mmdebstrap >/dev/null
fi
commit="$(git -C "$repo" rev-parse --verify "$ref^{commit}")"

work="$(mktemp -d "${ZEVO_CLEAN_MACHINE_DIR:-/var/tmp}/zevo-clean-machine.XXXXXX")"
cleanup() {
  local status=$?
  # The namespaces take their mounts with them; this only guards against a
  # kernel that kept one (never remove files through a live bind mount).
  if findmnt -rn -o TARGET | grep -q "^$work/"; then
    findmnt -rn -o TARGET | grep "^$work/" | sort -r | xargs -r -n1 umount -l || true
  fi
  if [ "$keep" -eq 1 ]; then log "kept: $work"; else rm -rf --one-file-system "$work"; fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The machine's Debian sources, and the apt settings its administrator added
# (mirror validity, proxies: every file in apt.conf.d that no package owns).
# Third-party sources are left out: a fresh Debian machine has none of them,
# nor their keys.
debian_sources() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v RS= -v ORS='\n\n' 'tolower($0) ~ /signed-by: *\/usr\/share\/keyrings\/debian-archive-keyring/ ||
      (tolower($0) !~ /signed-by:/ && $0 ~ /Suites:[^\n]*bookworm/)' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" && tolower($0) !~ /signed-by=/ && $3 ~ /^bookworm/' "$f"
  done
}
sources="$work/debian.sources"
debian_sources > "$sources"
[ -s "$sources" ] || { echo "no Debian bookworm source found in /etc/apt" >&2; exit 1; }
apt_options=()
for f in /etc/apt/apt.conf.d/*; do
  [ -f "$f" ] && ! dpkg -S "$f" >/dev/null 2>&1 && apt_options+=("--aptopt=$f")
done

# One clean root per variant; the commands run in it one after the other, as
# a new user runs them.
results=()
run_variant() { # variant
  local variant=$1 root="$work/$1" include=(git)
  [ "$variant" = test-libs ] && include+=(libgtest-dev libgmock-dev libbenchmark-dev)
  log "$variant: making a minbase Debian 12 root"
  mmdebstrap --quiet --variant=minbase --include="$(IFS=,; echo "${include[*]}")" "${apt_options[@]}" \
    bookworm "$root" "$sources"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  cp /etc/hosts "$root/etc/hosts"

  log "$variant: cloning $commit"
  git clone -q --no-hardlinks "$repo" "$root/root/zevo"
  git -C "$root/root/zevo" checkout -q --detach "$commit"
  [ -n "$ccache_dir" ] && mkdir -p "$ccache_dir" "$root/root/.cache/zevo-ccache"

  local command
  for command in "${commands[@]}"; do
    log "$variant: bash tools/$command.sh"
    local logfile="$work/$variant-$command.log" status=0 start end times
    start=$(date +%s.%N)
    # bash's times: CPU of this shell's finished children, before and after.
    times > "$work/times.before"
    in_root "$root" "cd /root/zevo && bash tools/$command.sh" > "$logfile" 2>&1 || status=$?
    times > "$work/times.after"
    end=$(date +%s.%N)
    local wall cpu verdict=pass
    wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.0f", b - a }')
    cpu=$(cpu_seconds "$work/times.before" "$work/times.after")
    [ "$status" -eq 0 ] || verdict="FAIL (exit $status)"
    results+=("$variant|bash tools/$command.sh|$verdict|$(duration "$wall")|$(duration "$cpu")")
    log "$variant: bash tools/$command.sh: $verdict in $(duration "$wall"), CPU $(duration "$cpu")"
    if [ "$status" -ne 0 ]; then
      tail -n 150 "$logfile" >&2
      [ -n "$report" ] && cp "$logfile" "$report.$variant-$command.log"
      break
    fi
  done
  # The root's files go now; one variant's build never serves the next.
  [ "$keep" -eq 1 ] || rm -rf --one-file-system "$root"
}

# The release's package on a clean root, as a user installs it: apt brings
# what it depends on, zevo-render renders through the plug-in it finds
# installed, and removing the package leaves nothing of it behind.
run_deb_variant() {
  local root="$work/deb" name logfile="$work/deb.log" status=0 start end
  [ -f "$deb" ] || { echo "no package at $deb" >&2; exit 2; }
  name="$(basename "$deb")"
  log "deb: making a minbase Debian 12 root"
  mmdebstrap --quiet --variant=minbase "${apt_options[@]}" bookworm "$root" "$sources"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  cp /etc/hosts "$root/etc/hosts"
  cp "$deb" "$root/root/$name"
  cat > "$root/root/check-package.sh" <<CHECK
set -eu
cd /root
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends ./$name
echo "== installed: \$(dpkg-query -W -f='\${Package} \${Version}' zevo-doro-umbra)"
dpkg -L zevo-doro-umbra > /root/package-files
zevo-render --version
cd "\$(mktemp -d)"
zevo-render --no-picture --json > render.json
grep -q '"plugin": "/usr/lib/vst3/ZEVO DORO UMBRA.vst3"' render.json
grep -q '"rendered": 1' render.json
test -s out/zevo-render-default.wav
echo "== rendered the built-in programme through /usr/lib/vst3/ZEVO DORO UMBRA.vst3"
zevo-render --no-picture --preset "Lead Vocal" --out lead.wav > /dev/null
zevo-render --no-picture --plugin "/usr/lib/lv2/ZEVO DORO UMBRA.lv2" --out lv2.wav > /dev/null
echo "== and with a factory preset, and through /usr/lib/lv2/ZEVO DORO UMBRA.lv2"
cd /root
apt-get purge -y -qq zevo-doro-umbra
left=""
while read -r path; do
  if [ -e "\$path" ] && ! [ -d "\$path" ]; then left="\$left \$path"; fi
  if [ -d "\$path" ] && [ -n "\$(ls -A "\$path" 2>/dev/null | grep -i zevo)" ]; then left="\$left \$path/"; fi
done < /root/package-files
found=\$(find /usr /etc /var/lib/dpkg/info -iname '*zevo*' 2>/dev/null || true)
if [ -n "\$left\$found" ]; then echo "left behind:\$left \$found"; exit 1; fi
echo "== removed: nothing of the package is left"
CHECK
  log "deb: installing $name, rendering, removing"
  start=$(date +%s.%N)
  in_root "$root" "bash /root/check-package.sh" > "$logfile" 2>&1 || status=$?
  end=$(date +%s.%N)
  grep '^== \|^zevo-render ' "$logfile" >&2 || true
  local wall verdict=pass
  wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.0f", b - a }')
  [ "$status" -eq 0 ] || { verdict="FAIL (exit $status)"; tail -n 40 "$logfile" >&2; }
  results+=("deb|install, render, remove $name|$verdict|$(duration "$wall")|-")
  [ "$keep" -eq 1 ] || rm -rf --one-file-system "$root"
}

# Runs a shell command as root in the clean root, with a login's environment
# and nothing of ours: a private mount namespace (so the mounts vanish with it)
# and PID namespace (so nothing started inside outlives it).
in_root() { # root, command
  local root=$1 command=$2
  local lend_ccache=""
  # On a machine shared with other builds, ZEVO_JOBS and ZEVO_TEST_JOBS
  # (tools/build-env.sh, tools/test-env.sh) go in with the commands.
  local jobs="${ZEVO_JOBS:+ZEVO_JOBS=$ZEVO_JOBS} ${ZEVO_TEST_JOBS:+ZEVO_TEST_JOBS=$ZEVO_TEST_JOBS}"
  [ -n "$ccache_dir" ] && lend_ccache="mount --bind '$ccache_dir' '$root/root/.cache/zevo-ccache'"
  unshare --mount --pid --fork --propagation private sh -ec "
    mount -t proc proc '$root/proc'
    mount --rbind /sys '$root/sys'
    mount --rbind /dev '$root/dev'
    $lend_ccache
    exec chroot '$root' /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash \
      LANG=C.UTF-8 TERM=dumb PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      $jobs bash -c '$command'"
}

cpu_seconds() { # times output before, after: the children's user + system time
  awk 'function s(t) { split(t, p, "m"); sub("s", "", p[2]); return p[1] * 60 + p[2] }
       FNR == 2 { total += (FILENAME == ARGV[1] ? -1 : 1) * (s($1) + s($2)) }
       END { printf "%.0f", total }' "$1" "$2"
}
duration() { printf '%d min %d s' $(($1 / 60)) $(($1 % 60)); }

for variant in "${variants[@]}"; do
  if [ "$variant" = deb ]; then
    if [ -z "$deb" ]; then
      log "making the package with tools/package.sh"
      ZEVO_DIST_DIR="$work/dist" bash "$repo/tools/package.sh" > "$work/package.log" 2>&1 ||
        { tail -n 40 "$work/package.log" >&2; exit 1; }
      deb="$(ls "$work/dist/"*.deb)"
    fi
    run_deb_variant
  else
    run_variant "$variant"
  fi
done

table="| root | command | result | wall clock | CPU time (user + system) |
| --- | --- | --- | --- | --- |"
failed=0
for row in "${results[@]}"; do
  IFS='|' read -r v c r w u <<<"$row"
  table+=$'\n'"| $v | \`$c\` | $r | $w | $u |"
  [ "$r" = pass ] || failed=1
done
echo "$table"
if [ -n "$report" ]; then
  {
    echo "Clean Debian 12 roots (mmdebstrap minbase), commit ${commit:0:12}, $(nproc) cores, $(date -u +%Y-%m-%d)."
    [ -n "$ccache_dir" ] && echo "A compiler cache was lent to the roots."
    echo
    echo "$table"
  } > "$report"
fi
exit "$failed"
