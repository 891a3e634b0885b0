# How a tree archives and links its programs.
#
# Thin archives. Our static libraries (the plug-in's shared code with the
# framework in it, the hosting library) only ever feed the links of this
# tree; they are never installed or shipped. A normal archive copies every
# object into itself: in a sanitizer tree the shared code's archive holds
# several hundred megabytes of debug information, written again after every
# change to one of our files. A thin archive lists the objects where they
# are. GNU ar and the ELF linkers read them; elsewhere archives stay as the
# toolchain makes them.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    foreach(lang IN ITEMS C CXX)
        set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
        set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
    endforeach()
endif()

# ZEVO_LINKER: the linker GCC or Clang uses (-fuse-ld), empty for the
# toolchain's own. The sanitizer trees (tools/sanitize.sh) use mold: their
# modules and test programs carry the framework's debug information, which
# the default linker was slow to get through, after every change
# (docs/build-times.md).
set(ZEVO_LINKER "" CACHE STRING "Linker for GCC or Clang to use (-fuse-ld), e.g. mold; empty for the default")
if(ZEVO_LINKER)
    if(MSVC)
        message(FATAL_ERROR "ZEVO_LINKER is for GCC and Clang builds")
    endif()
    find_program(ZEVO_LINKER_PROGRAM NAMES "ld.${ZEVO_LINKER}" "${ZEVO_LINKER}")
    if(NOT ZEVO_LINKER_PROGRAM)
        message(FATAL_ERROR
            "ZEVO_LINKER is ${ZEVO_LINKER}, which is not installed. "
            "For mold: sudo apt-get install mold (or run bash tools/fetch-deps.sh).")
    endif()
    add_link_options("-fuse-ld=${ZEVO_LINKER}")
endif()
