# JUCE 8 comes from the source tree that tools/fetch-deps.sh unpacks into the
# dependency cache (outside the work tree). Point ZEVO_JUCE_DIR elsewhere to
# build against another JUCE 8 checkout, for example on Windows.
if(DEFINED ENV{ZEVO_DEPS_DIR})
    set(_zevo_deps_default "$ENV{ZEVO_DEPS_DIR}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(_zevo_deps_default "$ENV{XDG_CACHE_HOME}/zevo-deps")
else()
    set(_zevo_deps_default "$ENV{HOME}/.cache/zevo-deps")
endif()
set(ZEVO_DEPS_DIR "${_zevo_deps_default}" CACHE PATH "Where fetch-deps.sh keeps third-party sources")
set(ZEVO_JUCE_DIR "${ZEVO_DEPS_DIR}/juce" CACHE PATH "JUCE 8 source tree")

if(NOT EXISTS "${ZEVO_JUCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "JUCE not found in ${ZEVO_JUCE_DIR}: run tools/fetch-deps.sh first")
endif()

# Our fixes to JUCE (tools/patches/juce) must be in the tree we build from:
# the module would otherwise ship with the faults they mend. tools/fetch-deps.sh
# applies them; another JUCE checkout needs them applied by hand
# (git apply or patch -p1). Each patch is recognised by its first added line.
file(GLOB _zevo_juce_patches "${CMAKE_SOURCE_DIR}/tools/patches/juce/*.patch")
foreach(_patch IN LISTS _zevo_juce_patches)
    file(STRINGS "${_patch}" _target REGEX "^\\+\\+\\+ b/" LIMIT_COUNT 1)
    file(STRINGS "${_patch}" _added REGEX "^\\+[^+]" LIMIT_COUNT 1)
    string(REGEX REPLACE "^\\+\\+\\+ b/([^\t\r]*).*$" "\\1" _target "${_target}")
    string(REGEX REPLACE "^\\+(.*)\r?$" "\\1" _added "${_added}")
    file(READ "${ZEVO_JUCE_DIR}/${_target}" _contents)
    string(FIND "${_contents}" "${_added}" _found)
    if(_found EQUAL -1)
        get_filename_component(_name "${_patch}" NAME)
        message(FATAL_ERROR "JUCE in ${ZEVO_JUCE_DIR} lacks our patch ${_name}: run tools/fetch-deps.sh, or apply it with patch -p1")
    endif()
endforeach()

# The framework's build helper, juceaide, is otherwise compiled at configure
# time in every build tree. tools/fetch-deps.sh builds it once beside the JUCE
# tree it comes from, and every tree (and every clone) uses that one
# (tools/patches/juce/prebuilt-juceaide.patch). A JUCE checkout without it
# builds its own, as before.
if(EXISTS "${ZEVO_JUCE_DIR}/.juceaide/juceaide")
    set(JUCE_PREBUILT_JUCEAIDE "${ZEVO_JUCE_DIR}/.juceaide/juceaide")
endif()

add_subdirectory("${ZEVO_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)

# Debian's JUCE has its bundled codecs stripped and links the system's
# libraries instead; upstream JUCE (Windows, macOS) keeps its own copies.
set(ZEVO_JUCE_USES_SYSTEM_CODECS OFF)
if(EXISTS "${ZEVO_JUCE_DIR}/debian/patches/debian_system_modules.patch")
    set(ZEVO_JUCE_USES_SYSTEM_CODECS ON)
endif()
