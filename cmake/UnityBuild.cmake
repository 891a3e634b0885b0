# Unity builds for the targets that compile many of our files.
#
# Each of our source files includes the framework's module headers, well over
# a hundred thousand lines: parsing them, and compiling again the framework's
# inline functions each file uses, was most of the time every one of our files
# took, in each of the three trees the test command builds. A unity build
# compiles a target's files in batches, one translation unit per batch, so
# that work is done once a batch. (Precompiled headers were tried first: at
# 375 MB each, loading one took half as long as parsing the headers.)
#
# zevo_unity_build(<target>)
#
# Files in one batch share a translation unit, so names private to a file
# (anonymous namespaces, static functions) must differ between the files of
# a target. A batch is small enough that changing one file recompiles only a
# few seconds' worth; ZEVO_UNITY_BUILD=OFF builds file by file.
#
# The framework's own module sources are never batched
# (cmake/FrameworkSources.cmake).

option(ZEVO_UNITY_BUILD "Compile our targets' files in batches" ON)
set(ZEVO_UNITY_BATCH_SIZE 12 CACHE STRING "Files per batch in a unity build")

function(zevo_unity_build target)
    if(ZEVO_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZEVO_UNITY_BATCH_SIZE})
    endif()
endfunction()
