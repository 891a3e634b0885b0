# How a sanitizer tree registers a GoogleTest program's cases with CTest
# (tools/sanitize.sh builds and runs these trees).
#
# zevo_add_sanitizer_tests(<target> LABEL <label> SHARDS <n>)
#
# What each tree runs:
# - AddressSanitizer and UndefinedBehaviorSanitizer: every case but the output
#   contract's long comparisons (LongSignals/*), minutes of audio each, which
#   would take many minutes each under these sanitizers.
# - ThreadSanitizer: the cases where threads meet: the host torture tests, the
#   editor opened and closed through the host, bypass, the update checker and
#   the meter mode. (Not the state fuzzing, which runs on one thread: the
#   framework leaves a mutex locked at each of its thousands of restores, and
#   ThreadSanitizer's deadlock detector gives up after 64 locks held at once.)
#
# How: under AddressSanitizer a process start costs about a third of a second
# of the system's time, and the framework's start-up and shutdown come on
# top; with a process per case, starting and stopping took more of the
# machine than many cases themselves. So the program runs as <n> CTest tests,
# each a process running every <n>th selected case (GoogleTest's sharding),
# side by side. Every case still runs; a failing shard's output names its
# failing cases. Under ThreadSanitizer each case keeps a process of its own:
# the mutexes the framework leaves locked (above) add up within a process,
# and the host tests together pass the deadlock detector's limit.
#
# Every test takes one of CTest's "displays" (tools/test-env.sh) for the
# windows its cases open, one after another.

set(ZEVO_THREAD_SANITIZER_CASES "*HostTorture*:*HostEditor*:*HostBypass*:*UpdateChecker*:*MeterMode*")
set(ZEVO_ADDRESS_SANITIZER_CASES "-LongSignals/*")

function(zevo_add_sanitizer_tests target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABEL;SHARDS" "")
    if(ZEVO_SANITIZE MATCHES "thread")
        gtest_discover_tests(${target} TEST_FILTER "${ZEVO_THREAD_SANITIZER_CASES}" DISCOVERY_TIMEOUT 60
                             PROPERTIES LABELS ${arg_LABEL} RESOURCE_GROUPS displays:1)
        return()
    endif()
    math(EXPR last "${arg_SHARDS} - 1")
    foreach(index RANGE 0 ${last})
        set(name "${target}:shard-${index}-of-${arg_SHARDS}")
        add_test(NAME "${name}" COMMAND "$<TARGET_FILE:${target}>" "--gtest_filter=${ZEVO_ADDRESS_SANITIZER_CASES}")
        set_tests_properties("${name}" PROPERTIES
            ENVIRONMENT "GTEST_TOTAL_SHARDS=${arg_SHARDS};GTEST_SHARD_INDEX=${index}"
            LABELS ${arg_LABEL} RESOURCE_GROUPS displays:1)
    endforeach()
endfunction()
