# Runs the fingerprint tests (engine/BuildFingerprintTests.cpp) in the
# unit-test program built for SSE2 and AVX and in the one built with
# ZEVO_FORCE_SCALAR, and fails unless both print the same digests: the same
# bits from every path. A width that gives the same bits as another prints
# the same line twice, so each program's lines are compared as a set.
#   cmake -DVECTOR_TESTS=... -DSCALAR_TESTS=... -P CompareFingerprints.cmake
foreach(program VECTOR_TESTS SCALAR_TESTS)
    execute_process(COMMAND "${${program}}" --gtest_filter=BuildFingerprint.*
                    OUTPUT_VARIABLE output RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${${program}} failed:\n${output}")
    endif()
    string(REGEX MATCHALL "\\[ digest   \\] [^\n]*" lines "${output}")
    list(REMOVE_DUPLICATES lines)
    set(${program}_DIGESTS "${lines}")
endforeach()

if(NOT VECTOR_TESTS_DIGESTS)
    message(FATAL_ERROR "no digests printed")
endif()
if(NOT VECTOR_TESTS_DIGESTS STREQUAL SCALAR_TESTS_DIGESTS)
    string(REPLACE ";" "\n" vector "${VECTOR_TESTS_DIGESTS}")
    string(REPLACE ";" "\n" scalar "${SCALAR_TESTS_DIGESTS}")
    message(FATAL_ERROR "the builds differ\nSSE2/AVX:\n${vector}\nscalar:\n${scalar}")
endif()
list(LENGTH VECTOR_TESTS_DIGESTS count)
message(STATUS "${count} digests, the same in both builds")
