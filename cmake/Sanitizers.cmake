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
