# How the framework's own module sources are compiled inside our targets (the
# plug-in's shared code, the hosting library and the plug-in wrappers). Set
# here once, as properties of the files, for every target that compiles them.
#
# - They are never batched into a unity build (cmake/UnityBuild.cmake leaves
#   out everything outside our tree): each is a unity file of its own
#   already, and some set options before they include their module's header.
# - In a sanitizer tree they compile without optimisation and with line
#   tables only (-O0 -g1): a sanitizer's stack traces still name every file and
#   line, and they compile in a fraction of the time (docs/build-times.md has
#   the figures). Our own code keeps -O1 -g: it is what the sanitizers are
#   there for, and where the tests spend their time.
# - UndefinedBehaviorSanitizer checks our code only: its checks made the
#   framework's sources take much longer to compile under AddressSanitizer
#   (docs/build-times.md), and it never reported on them. The framework's
#   inline code that our files compile stays checked, and AddressSanitizer
#   still checks every access the framework makes.

file(GLOB_RECURSE ZEVO_FRAMEWORK_SOURCES
    "${ZEVO_JUCE_DIR}/modules/*.cpp" "${ZEVO_JUCE_DIR}/modules/*.mm" "${ZEVO_JUCE_DIR}/modules/*.c")

if(ZEVO_SANITIZE)
    set(_zevo_framework_options -O0 -g1)
    if(ZEVO_SANITIZE MATCHES "undefined")
        list(APPEND _zevo_framework_options -fno-sanitize=undefined)
    endif()
    set_source_files_properties(${ZEVO_FRAMEWORK_SOURCES} DIRECTORY "${CMAKE_SOURCE_DIR}"
        PROPERTIES COMPILE_OPTIONS "${_zevo_framework_options}")
endif()
