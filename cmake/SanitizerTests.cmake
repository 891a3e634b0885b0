# How a sanitizer tree builds a GoogleTest program and registers its cases
# with CTest (tools/sanitize.sh builds and runs these trees).
#
# zevo_sanitizer_test_sources(<list variable>)
#   narrows a program's test sources to the files that hold a case the tree
#   runs (before the program is added)
# zevo_add_sanitizer_tests(<target> LABEL <label> SHARDS <n>)
#   sets how the program's own sources compile and registers its cases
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
#   Its programs compile only the test files that hold such cases: a file
#   counts when one of its TEST lines names a word of the selection below, so
#   the selection stays the one place that says what runs here. (A case added
#   to a file not yet compiled here is picked up at the next configure, as
#   every fresh clone does.)
#
# How the test programs' own sources compile: line tables only (-g1), which
# keep every file and line in a report's stack and compile faster than full
# debug information; and in the AddressSanitizer tree without
# UndefinedBehaviorSanitizer, which checks the plug-in's and the hosting
# side's code, while its checks in the tests only cost their files compile
# time. AddressSanitizer still checks every access the tests make.
# (docs/build-times.md has what each saved.)
#
# How the cases run: under AddressSanitizer a process start costs the
# system a good deal of time, and the framework's start-up and shutdown come
# on top; with a process per case, starting and stopping took more of the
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

function(zevo_sanitizer_test_sources sources_var)
    if(NOT ZEVO_SANITIZE MATCHES "thread")
        return()
    endif()
    string(REPLACE "*" "" words "${ZEVO_THREAD_SANITIZER_CASES}")
    string(REPLACE ":" "|" words "${words}")
    if(NOT words MATCHES "^[A-Za-z0-9_|]+$")
        message(FATAL_ERROR "ZEVO_THREAD_SANITIZER_CASES: only patterns of the form *Word* can choose the test files")
    endif()
    set(kept "")
    foreach(file IN LISTS ${sources_var})
        file(STRINGS "${file}" cases
             REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|INSTANTIATE_TEST_SUITE_P)[ \t]*\\(.*(${words})")
        if(cases)
            list(APPEND kept "${file}")
        endif()
    endforeach()
    set(${sources_var} ${kept} PARENT_SCOPE)
endfunction()

function(zevo_add_sanitizer_tests target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABEL;SHARDS" "")
    target_compile_options(${target} PRIVATE -g1)
    if(ZEVO_SANITIZE MATCHES "undefined")
        target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
    endif()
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
