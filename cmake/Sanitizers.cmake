# Sanitizer builds, each in a build directory of its own (tools/sanitize.sh):
#   -DZEVO_SANITIZE=address,undefined   or   -DZEVO_SANITIZE=thread
# Everything in such a build is instrumented, JUCE included, so the hosted
# module and the programs that load it share one runtime. The first report
# ends the program: a sanitizer finding is a failure, never a warning.
set(ZEVO_SANITIZE "" CACHE STRING "Sanitizers to build with (address,undefined or thread); empty for none")

if(ZEVO_SANITIZE)
    if(MSVC)
        message(FATAL_ERROR "ZEVO_SANITIZE is for GCC and Clang builds")
    endif()
    set(_zevo_sanitize_flags -fsanitize=${ZEVO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_compile_options(${_zevo_sanitize_flags} -O1 -g)
    add_link_options(${_zevo_sanitize_flags})
endif()

# Called once the framework's targets exist. A Debug build's recommended flags
# end every command line with -O0, which would undo the -O1 above: our code
# under a sanitizer would run several times slower, and so would its tests.
# The framework's own sources keep their cheaper flags
# (cmake/FrameworkSources.cmake).
function(zevo_sanitizers_keep_optimisation)
    if(ZEVO_SANITIZE AND TARGET juce_recommended_config_flags)
        set_property(TARGET juce_recommended_config_flags PROPERTY INTERFACE_COMPILE_OPTIONS "")
    endif()
endfunction()
