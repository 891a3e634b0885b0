# Unity builds for the targets that compile many of our files.
#
# Each of our source files includes the framework's module headers, well over
# a hundred thousand lines: parsing them, and compiling again the framework's
# inline functions each file uses, was most of the time every one of our files
# took, in each of the three trees the test command builds. A unity build
# compiles a target's files in batches, one translation unit per batch, so
# that work is done once a batch. (Precompiled headers were tried first, and
# did worse: each was so large that loading it cost most of what it saved;
# docs/build-times.md.)
#
# zevo_unity_build(<target>)
#
# Files in one batch share a translation unit, so names private to a file
# (anonymous namespaces, static functions) must differ between the files of
# a target. A batch is small enough that changing one file recompiles only a
# few seconds' worth; ZEVO_UNITY_BUILD=OFF builds file by file.
#
# The framework's own module sources are never batched
# (cmake/FrameworkSources.cmake), nor are files with compile options of their
# own (cmake/AvxSources.cmake).

option(ZEVO_UNITY_BUILD "Compile our targets' files in batches" ON)
set(ZEVO_UNITY_BATCH_SIZE 12 CACHE STRING "Files of one folder per batch in a unity build")

function(zevo_unity_build target)
    if(NOT ZEVO_UNITY_BUILD)
        return()
    endif()
    # Batches never mix folders: each batch holds up to ZEVO_UNITY_BATCH_SIZE
    # files of one folder. A program that links its own build of one folder's
    # files ahead of a library built from the same files (the scalar engine
    # tests) then never pulls in a library batch that defines them again.
    #
    # The batch files are written here rather than by CMake's own unity
    # build, which includes each file by its absolute path: the compiler
    # cache would then see different text in every clone and never serve a
    # fresh one (CI's included). Ours include each file by its path relative
    # to the batch file, which is the same in every clone.
    get_target_property(sources ${target} SOURCES)
    get_target_property(sourceDir ${target} SOURCE_DIR)
    get_target_property(binaryDir ${target} BINARY_DIR)
    set(batchDir "${binaryDir}/unity/${target}")
    set(kept "")
    set(keys "")
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.(cpp|cxx|cc)$" OR source MATCHES "^\\$<")
            list(APPEND kept "${source}")
            continue()
        endif()
        get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${sourceDir}")
        file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${path}")
        if(relative MATCHES "^\\.\\.")  # the framework's sources are never batched
            list(APPEND kept "${source}")
            continue()
        endif()
        # Nor is a file with compile options of its own (cmake/AvxSources.cmake):
        # in a batch they would not apply.
        get_source_file_property(ownOptions "${path}" TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
        if(ownOptions)
            list(APPEND kept "${source}")
            continue()
        endif()
        get_filename_component(folder "${relative}" DIRECTORY)
        string(MAKE_C_IDENTIFIER "${folder}" key)
        if(NOT DEFINED count_${key})
            set(count_${key} 0)
        endif()
        math(EXPR batch "${count_${key}} / ${ZEVO_UNITY_BATCH_SIZE}")
        math(EXPR count_${key} "${count_${key}} + 1")
        set(name "${key}_${batch}")
        if(NOT name IN_LIST keys)
            list(APPEND keys "${name}")
            set(content_${name} "/* One batch of ${target}'s files (cmake/UnityBuild.cmake). */\n")
        endif()
        file(RELATIVE_PATH include "${batchDir}" "${path}")
        string(APPEND content_${name} "#include \"${include}\"\n")
    endforeach()
    foreach(name IN LISTS keys)
        # Written only when its text changes, so configuring again rebuilds nothing.
        file(CONFIGURE OUTPUT "${batchDir}/${name}.cpp" CONTENT "${content_${name}}" @ONLY)
        list(APPEND kept "${batchDir}/${name}.cpp")
    endforeach()
    set_property(TARGET ${target} PROPERTY SOURCES "${kept}")
    # A test fixture in a file's anonymous namespace is right in its own
    # file; GCC only warns because the batch includes that file.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
    endif()
endfunction()
