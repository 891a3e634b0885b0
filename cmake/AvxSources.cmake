# The sources compiled for AVX: code that runs only where the processor has
# it, which the code checks at run time (engine/stage/HalfBandFilterRunner.h).
# Everything else stays on SSE2, the baseline of every x64 processor.
#
# zevo_avx_sources(<target> <source>...)
#
# GCC and Clang compile these files, as the target builds them, with -mavx,
# which lets the file's intrinsics use AVX and the compiler use it for any
# code of the file: so each such file must emit nothing that other files
# share (engine/simd/Avx.h says why). MSVC compiles AVX intrinsics in any
# file and needs no option. A file with options of its own is compiled on
# its own, never in a unity batch (cmake/UnityBuild.cmake). Elsewhere than
# on x64 the files build their portable stand-ins and need nothing either.
function(zevo_avx_sources target)
    if(MSVC OR NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|x64)$")
        return()
    endif()
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -mavx)
endfunction()
