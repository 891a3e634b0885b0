# Sourced by the scripts that run tests (tools/test.sh, tools/sanitize.sh):
# runs a build tree's tests in the background, side by side with whatever
# else is going on (another tree's build or tests), and reports at the end.
#
#   zevo_tests_start NAME DIR [ctest arguments]   starts DIR's tests
#   zevo_tests_wait                               waits for every run started,
#                                                 prints what each did, and
#                                                 fails if any failed
#
# Each run has virtual displays of its own (Xvfb), offered to CTest as the
# "displays" resource: the tests that open windows take one each, so they run
# side by side instead of taking the keyboard focus from each other
# (tests/support/VirtualDisplay.cpp). Every other test has no display at
# all: DISPLAY names none, since the framework would otherwise connect to
# display :0, which is one of these, and so share it with the test that
# holds it (and lose the connection when that server resets). Tests never
# touch the real user's settings: XDG_CONFIG_HOME points into a scratch
# folder (and each test case gets its own, tests/support/PrivateConfigHome.cpp).
# The whole log of a run stays in DIR/Testing/zevo-tests.log.
#
# ZEVO_TEST_JOBS sets how many tests of one run go at once (default: twice
# the cores, as many of them wait on sockets, timers and child processes).

zevo_test_scratch="$(mktemp -d)"
zevo_test_xvfb=()
zevo_test_runs=()
zevo_tests_cleanup() {
  local pid
  for pid in "${zevo_test_xvfb[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$zevo_test_scratch"
}
trap zevo_tests_cleanup EXIT

# Starts COUNT virtual displays and writes CTest's resource file for them.
zevo_displays() { # count, resource file
  local count=$1 spec=$2 i number ids=()
  command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb is missing: run bash tools/fetch-deps.sh" >&2; return 1; }
  for ((i = 0; i < count; i++)); do
    local fifo="$zevo_test_scratch/display-fifo"
    rm -f "$fifo"; mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
    zevo_test_xvfb+=($!)
    read -r number <"$fifo"
    ids+=("{\"id\": \"$number\", \"slots\": 1}")
  done
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"displays": [%s]}]}\n' \
    "$(IFS=,; echo "${ids[*]}")" >"$spec"
}

zevo_tests_start() { # name, build dir, then ctest arguments
  local name=$1 dir=$2; shift 2
  local jobs="${ZEVO_TEST_JOBS:-$((2 * $(nproc 2>/dev/null || echo 2)))}"
  local spec="$zevo_test_scratch/$name-displays.json" log="$dir/Testing/zevo-tests.log"
  zevo_displays "$jobs" "$spec"
  mkdir -p "$dir/Testing" "$zevo_test_scratch/$name-config"
  echo "== $name: tests started ($dir, $jobs at a time; log: $log)"
  XDG_CONFIG_HOME="$zevo_test_scratch/$name-config" DISPLAY=none \
    ctest --test-dir "$dir" --output-on-failure --timeout 900 -j "$jobs" --resource-spec-file "$spec" "$@" \
    >"$log" 2>&1 &
  zevo_test_runs+=("$name|$!|$log")
}

zevo_tests_wait() {
  local run name pid log failed=0
  for run in "${zevo_test_runs[@]}"; do
    IFS='|' read -r name pid log <<<"$run"
    if wait "$pid"; then
      # A sanitizer tree runs its programs in shards (cmake/SanitizerTests.cmake),
      # so CTest's count is of shards: the cases are counted from their output.
      local cases
      cases=$(grep -c '^\[       OK \]' "$(dirname "$log")/Temporary/LastTest.log" 2>/dev/null || true)
      echo "== $name: $(grep -E 'tests passed' "$log" | tail -n 1) (${cases:-0} test cases passed)"
    else
      echo "== $name: FAILED; its log ($log):"
      cat "$log"
      failed=1
    fi
  done
  zevo_test_runs=()
  return "$failed"
}
