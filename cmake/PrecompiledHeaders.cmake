# Precompiled framework headers for the targets that compile many of our files.
#
# Each of our source files includes the framework's module headers, well over
# a hundred thousand lines, and parsing them was most of the time each file
# took to compile, in each of the build trees the test command makes. A target
# given precompiled headers parses them once and starts every one of its files
# from that. The compiler cache keeps the precompiled header and the files
# compiled with it (tools/build-env.sh sets the sloppiness ccache needs).
#
# zevo_precompile_headers(<target> <header>...)
#
# The framework's own module sources are never compiled with them: some set
# options before they include their module's header.

if(NOT ZEVO_JUCE_DIR)
    message(FATAL_ERROR "include PrecompiledHeaders after Juce")
endif()
option(ZEVO_PRECOMPILE_HEADERS "Precompile the framework headers for our targets" ON)

file(GLOB_RECURSE _zevo_framework_sources
    "${ZEVO_JUCE_DIR}/modules/*.cpp" "${ZEVO_JUCE_DIR}/modules/*.mm" "${ZEVO_JUCE_DIR}/modules/*.c")
set_source_files_properties(${_zevo_framework_sources} DIRECTORY "${CMAKE_SOURCE_DIR}"
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)

function(zevo_precompile_headers target)
    if(ZEVO_PRECOMPILE_HEADERS)
        target_precompile_headers(${target} PRIVATE ${ARGN})
    endif()
endfunction()
