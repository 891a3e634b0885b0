# Checks, before anything is built, that the Debian packages this
# configuration needs are installed, and names every missing one with the
# command that installs it, instead of leaving a missing header or library to
# fail somewhere deep in a CMake or compiler run. The packages and what they
# are needed for are listed once, in tools/debian-packages.txt, which
# tools/fetch-deps.sh installs from.
#
# zevo_check_prerequisites(<use>...): the uses this configuration needs
# (build, test, bench). Only Linux is checked: elsewhere the framework's own
# requirements apply.

function(zevo_check_prerequisites)
    if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
        return()
    endif()

    file(STRINGS "${CMAKE_SOURCE_DIR}/tools/debian-packages.txt" lines REGEX "^[^#]")
    set(missing "")
    foreach(line IN LISTS lines)
        string(REGEX MATCHALL "[^ \t]+" fields "${line}")
        list(LENGTH fields count)
        if(count LESS 3)
            continue()
        endif()
        list(GET fields 0 package)
        list(GET fields 1 use)
        list(GET fields 2 check)
        if(NOT use IN_LIST ARGN OR check STREQUAL "-")
            continue()
        endif()
        if(NOT check MATCHES "^([a-z-]+):(.+)$")
            message(FATAL_ERROR "tools/debian-packages.txt: cannot read the check '${check}' of ${package}")
        endif()
        set(kind "${CMAKE_MATCH_1}")
        set(name "${CMAKE_MATCH_2}")

        set(found FALSE)
        if(kind STREQUAL "program")
            find_program(_zevo_program_${name} "${name}")
            if(_zevo_program_${name})
                set(found TRUE)
            endif()
        elseif(kind STREQUAL "pkg-config")
            find_package(PkgConfig QUIET)
            if(PKG_CONFIG_FOUND)
                pkg_check_modules(_zevo_module_${name} QUIET "${name}")
                set(found ${_zevo_module_${name}_FOUND})
            endif()
        elseif(kind STREQUAL "cmake")
            find_package(${name} QUIET)
            set(found ${${name}_FOUND})
        else()
            message(FATAL_ERROR "tools/debian-packages.txt: unknown kind of check '${kind}' for ${package}")
        endif()
        if(NOT found)
            list(APPEND missing "${package}")
        endif()
    endforeach()

    if(missing)
        list(JOIN missing " " packages)
        message(FATAL_ERROR
            "Missing Debian packages: ${packages}\n"
            "Install them with\n"
            "    sudo apt-get install ${packages}\n"
            "or run bash tools/fetch-deps.sh, which installs everything the build and the tests need. "
            "(The README's two commands install what they need by themselves.)")
    endif()
endfunction()
