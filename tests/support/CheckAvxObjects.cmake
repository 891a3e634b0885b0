# Fails unless every object compiled for AVX (cmake/AvxSources.cmake)
# defines nothing but functions of its own namespace, halfband::avx, and what
# it instantiates with simd::AvxLanes, which no other file does (less
# optimised builds emit those rather than inlining them). An inline function
# or template it emitted that another file emits too (say one from
# <algorithm> or the framework) could be the copy the linker keeps,
# AVX-encoded, and the plug-in would die of an illegal instruction on a
# processor without AVX; no test on a machine with AVX could see it.
#   cmake -DNM=... -DOBJECTS="a.o;b.o" -P CheckAvxObjects.cmake
set(checked 0)
foreach(object IN LISTS OBJECTS)
    if(NOT object MATCHES "HalfBandAvx\\.cpp\\.o(bj)?$")
        continue()
    endif()
    execute_process(COMMAND "${NM}" -C --defined-only "${object}" OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${NM} failed on ${object}")
    endif()
    string(REPLACE "\n" ";" lines "${symbols}")
    foreach(line IN LISTS lines)
        # Global and weak definitions (nm's upper-case types, and the weak v,
        # w and unique u) reach the linker's choice; local ones (t, d, r, b)
        # cannot. The exception-handling personality's reference is data.
        if(line MATCHES "^[0-9a-f]* ([A-Zuvw]) (.*)$")
            set(name "${CMAKE_MATCH_2}")
            if(NOT name MATCHES "^halfband::avx::" AND NOT name MATCHES "simd::AvxLanes"
               AND NOT name STREQUAL "DW.ref.__gxx_personality_v0")
                message(FATAL_ERROR "${object} defines ${name}, which other files may define too")
            endif()
        endif()
    endforeach()
    math(EXPR checked "${checked} + 1")
endforeach()
if(checked EQUAL 0)
    message(FATAL_ERROR "no object compiled for AVX among ${OBJECTS}")
endif()
message(STATUS "${checked} AVX object(s) define only their own functions")
