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

add_subdirectory("${ZEVO_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)

# Debian's JUCE has its bundled codecs stripped and links the system's
# libraries instead; upstream JUCE (Windows, macOS) keeps its own copies.
set(ZEVO_JUCE_USES_SYSTEM_CODECS OFF)
if(EXISTS "${ZEVO_JUCE_DIR}/debian/patches/debian_system_modules.patch")
    set(ZEVO_JUCE_USES_SYSTEM_CODECS ON)
endif()
