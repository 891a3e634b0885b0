#!/usr/bin/env bash
# Render hosts on this machine, for the tests that spread a batch over many
# machines: each host is a network namespace of its own with a veth pair to
# the machine that starts the batch (the "studio"), running Debian's sshd on
# its own address, with a login of its own ("render", a home folder of the
# host's own) and zevo-render installed there as the README tells a studio
# to install it: in /usr/local/bin, with the plug-in in the login's ~/.vst3.
# Then it runs a command as the studio, with $MACHINES naming the hosts'
# ssh logins as GNU parallel's --sshlogin takes them.
#
#   render_hosts.sh WORK HOSTS JOBS PROGRAM PLUGIN [--stop N:WHEN:AFTER]... -- COMMAND...
#
#   WORK     an empty folder of the caller's own (the hosts' homes, keys and
#            logs go in it); COMMAND runs in WORK/studio, which the caller may
#            have filled already
#   HOSTS    how many hosts; JOBS, the jobs each takes ($MACHINES says so)
#   PROGRAM  the zevo-render each host gets a copy of; PLUGIN, the VST3
#            bundle copied into each host's ~/.vst3
#   --stop N:WHEN:AFTER
#            stops host N's sshd, and with it every session it serves (as a
#            machine that goes down), in the middle of the batch: once AFTER
#            results (WORK/studio/takes/*-umbra.wav) are back, and WHEN is
#            "rendering" (zevo-render runs there) or "returning" (a render
#            there is over and its WAV not yet on its way back, which is
#            then lost although the render succeeded). Stops are made in
#            the order given. WORK/report/stopped has a line for each, with
#            tabs between: the host's login, WHEN, the time it was stopped
#            (seconds since 1970, as in parallel's job log), the results
#            back by then, and the command lines it was running.
#
# Exits with COMMAND's status, or 125 when the hosts could not be made.
#
# Needs root: everything runs inside new network, mount and PID namespaces of
# this run's own, so the hosts' namespace names, veth names and addresses can
# clash with no other run's and reach nothing outside (the studio's network
# has no other interface), their /etc/passwd and /run are private copies, and
# nothing outlives the run: when it ends, or is killed (a parent-death signal
# follows the caller), the kernel ends every process in the PID namespace,
# and with the last of them go the mounts, namespaces and veths.
set -euo pipefail

fail() { echo "render_hosts: $*" >&2; exit 125; }

# How the new mount namespaces keep their mounts to themselves. Where the
# root is a mount, every mount is made private. In a chroot (the test command
# runs in one on a clean root, tools/clean-machine.sh) the root is a folder,
# whose mount cannot be changed from inside: there the mounts must be
# private already, as the chroot's own private namespace makes them.
propagation() {
  if mountpoint -q /; then
    echo private
  elif grep -q ' shared:' /proc/self/mountinfo; then
    fail "in a chroot whose mounts are shared with the rest of the machine: run it in a private mount namespace"
  else
    echo unchanged
  fi
}

if [ "${ZEVO_RENDER_HOSTS_INSIDE:-}" != 1 ]; then
  # The caller's end: into the namespaces. setpriv's parent-death signal
  # kills unshare if the caller dies; unshare's --kill-child then kills the
  # namespace's first process, and the kernel every other one.
  # (Decided here, once: inside, `ip netns` shares mounts of its own.)
  ZEVO_RENDER_HOSTS_PROPAGATION=$(propagation)
  export ZEVO_RENDER_HOSTS_PROPAGATION
  ZEVO_RENDER_HOSTS_INSIDE=1 exec setpriv --pdeathsig SIGKILL -- \
    unshare --net --mount --pid --fork --kill-child --mount-proc --propagation "$ZEVO_RENDER_HOSTS_PROPAGATION" -- "$0" "$@"
fi
[ $# -ge 6 ] || fail "usage: render_hosts.sh WORK HOSTS JOBS PROGRAM PLUGIN [--stop N:WHEN:AFTER]... -- COMMAND..."
work=$(realpath "$1") hosts=$2 jobs=$3 program=$(realpath "$4") plugin=$(realpath "$5")
shift 5
stops=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  case "$1" in
    --stop) stops+=("$2"); shift 2 ;;
    *) fail "unknown option $1" ;;
  esac
done
[ "${1:-}" = -- ] && shift
[ $# -gt 0 ] || fail "no command given"

studio="$work/studio" report="$work/report" keys="$work/ssh"
mkdir -p "$studio" "$report" "$keys"
# The hosts' logins must be able to reach their homes inside WORK.
chmod 0711 "$work"

# /run of this run's own: `ip netns` keeps its names there, and sshd its
# privilege separation folder.
mount -t tmpfs -o mode=0755 tmpfs /run
ip link set lo up

# One login for every host's sshd to let in, made now.
ssh-keygen -q -t ed25519 -N "" -C studio -f "$keys/id_ed25519"
uid=61000
while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null; do uid=$((uid + 1)); done

# The studio's ssh settings, its own: never the user's ~/.ssh, nor an agent.
cat >"$keys/config" <<CONFIG
Host *
  IdentityFile $keys/id_ed25519
  IdentitiesOnly yes
  IdentityAgent none
  UserKnownHostsFile $keys/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  BatchMode yes
  ConnectTimeout 10
  ServerAliveInterval 2
  ServerAliveCountMax 3
  ControlMaster no
  ControlPath none
  LogLevel ERROR
CONFIG
: >"$keys/known_hosts"

# Host N's network: 198.18.N.0/24, the studio at .1 and the host at .2.
# 198.18.0.0/15 is set aside for testing between network devices: no such
# address is anyone's, and the studio's network has no route out anyway.
host_address() { echo "198.18.$1.2"; }
login_of() { echo "render@$(host_address "$1")"; }

host_pids=()
machines=()
start_host() { # number
  local n=$1 name="render$1" dir="$work/hosts/render$1"
  local address home="$dir/home"
  address=$(host_address "$n")
  ip netns add "$name"
  ip link add "host$n" type veth peer name eth0 netns "$name"
  ip addr add "198.18.$n.1/24" dev "host$n"
  ip link set "host$n" up
  # nsenter rather than `ip -n`, which remounts / and /sys as it goes in:
  # a chroot's root is no mount.
  local inside=(nsenter --net="/run/netns/$name")
  "${inside[@]}" ip addr add "$address/24" dev eth0
  "${inside[@]}" ip link set eth0 up
  "${inside[@]}" ip link set lo up

  # The host's files: its own login in its own /etc/passwd and /etc/group,
  # zevo-render in its /usr/local/bin and the plug-in in the login's
  # ~/.vst3, its own host key.
  mkdir -p "$dir/usr-local-bin" "$home/.ssh" "$home/.vst3"
  cp "$program" "$dir/usr-local-bin/zevo-render"
  cp -R "$plugin" "$home/.vst3/"
  cp "$keys/id_ed25519.pub" "$home/.ssh/authorized_keys"
  chmod 0700 "$home/.ssh"
  chown -R "$uid:$uid" "$home"
  chmod 0755 "$home" "$dir" "$work/hosts"
  setpriv --reuid="$uid" --regid="$uid" --clear-groups test -w "$home" ||
    fail "the hosts' login cannot reach its home in $work: a folder above it is closed to others"
  { cat /etc/passwd; echo "render:x:$uid:$uid:ZEVO render host $n:$home:/bin/bash"; } >"$dir/passwd"
  { cat /etc/group; echo "render:x:$uid:"; } >"$dir/group"
  ssh-keygen -q -t ed25519 -N "" -C "$name" -f "$dir/ssh_host_ed25519_key"
  echo "$address $(cut -d' ' -f1,2 "$dir/ssh_host_ed25519_key.pub")" >>"$keys/known_hosts"
  cat >"$dir/sshd_config" <<CONFIG
ListenAddress $address
HostKey $dir/ssh_host_ed25519_key
PidFile none
AllowUsers render
PermitRootLogin no
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
X11Forwarding no
AllowTcpForwarding no
PrintMotd no
LogLevel ERROR
CONFIG

  # The host's sshd, the first process of PID, mount and host-name
  # namespaces of the host's own: when it stops, its sessions stop with it.
  "${inside[@]}" unshare --mount --uts --pid --fork --kill-child --mount-proc --propagation "$ZEVO_RENDER_HOSTS_PROPAGATION" -- \
    /bin/sh -ec "
      hostname '$name'
      mount --bind '$dir/passwd' /etc/passwd
      mount --bind '$dir/group' /etc/group
      mount --bind '$dir/usr-local-bin' /usr/local/bin
      mount -t tmpfs -o mode=0755 tmpfs /run
      mkdir -m 0755 /run/sshd
      exec /usr/sbin/sshd -D -e -f '$dir/sshd_config'" \
    2>"$report/sshd-$name.log" &
  host_pids[n]=$!
  machines+=("$jobs/$(login_of "$n")")
}

for ((n = 1; n <= hosts; n++)); do start_host "$n"; done

# Each host lets the studio in before the batch starts.
ssh_command="ssh -F $keys/config"
host_sshd=()
for ((n = 1; n <= hosts; n++)); do
  for ((try = 0; ; try++)); do
    $ssh_command "$(login_of "$n")" true 2>/dev/null && break
    [ "$try" -lt 100 ] || { cat "$report/sshd-render$n.log" >&2; fail "host render$n never let the studio in"; }
    sleep 0.1
  done
  host_sshd[n]=$(ps -o pid= --ppid "${host_pids[n]}")
done

# The zevo-render command lines running on host N: its login's processes,
# told apart from the other hosts' by their folder, the host's home. (Its
# own, not its name: in a chroot, /proc names the folders of processes in
# other mount namespaces from outside the chroot.)
host_rendering() { # host number
  local home="$work/hosts/render$1/home" pid args
  while read -r pid args; do
    case "$args" in "zevo-render "*) ;; *) continue ;; esac
    if [ "/proc/$pid/cwd" -ef "$home" ]; then echo "$args"; fi
  done < <(ps -u "$uid" -o pid=,args=)
}

# The WAVs host N has rendered, whose zevo-render is over, that have not
# started coming back yet (rsync has made no copy of them in the studio, not
# even a temporary one): their renders succeeded, and their results are on
# their way.
host_returning() { # host number
  local wav name rendering
  rendering=$(host_rendering "$1")
  for wav in "$work/hosts/render$1/home/takes/"*-umbra.wav; do
    name=${wav##*/}
    [ ! -e "$studio/takes/$name" ] || continue
    local copies=("$studio/takes/.$name".*)
    [ "${#copies[@]}" -eq 0 ] || continue
    case "$rendering" in *"/${name%-umbra.wav}.flac"*) continue ;; esac
    echo "takes/$name"
  done
}

# Stops hosts in the middle of the batch (see the header), one after the
# other.
stop_in_the_middle() {
  local stop n when after doing back
  shopt -s nullglob
  for stop in "${stops[@]}"; do
    IFS=: read -r n when after <<<"$stop"
    case "$when" in rendering | returning) ;; *) fail "--stop takes rendering or returning, not $when" ;; esac
    while :; do
      back=("$studio"/takes/*-umbra.wav)
      doing=""
      [ "${#back[@]}" -lt "$after" ] || doing=$("host_$when" "$n")
      [ -z "$doing" ] || break
      sleep 0.01
    done
    # At once, before what it was found doing is over.
    local sshd=${host_sshd[n]} stopped_at=$EPOCHREALTIME
    kill -TERM "$sshd"
    # As the first process of its PID namespace, it goes last.
    while kill -0 "$sshd" 2>/dev/null; do sleep 0.01; done
    printf '%s\t%s\t%s\t%s\t%s\n' "$(login_of "$n")" "$when" "$stopped_at" "${#back[@]}" "${doing//$'\n'/; }" \
      >>"$report/stopped"
  done
}

# The studio: the command, with its hosts in $MACHINES and its own ssh
# settings for GNU parallel (and the rsync it runs).
: >"$report/ready"
cd "$studio"
MACHINES=$(IFS=,; echo "${machines[*]}") PARALLEL_SSH="$ssh_command" HOME="$studio" "$@" &
batch=$!
stopper=""
if [ "${#stops[@]}" -gt 0 ]; then
  stop_in_the_middle &
  stopper=$!
fi
status=0
wait "$batch" || status=$?
if [ -n "$stopper" ] && kill -0 "$stopper" 2>/dev/null; then
  kill "$stopper"
  echo "the batch ended before every stop was made" >>"$report/stopped"
fi
exit "$status"
