# Warnings for our own targets only (JUCE's sources keep their own settings).
# Floating point stays IEEE-exact everywhere: the compressor's results are
# compared bit for bit in the tests, so no fast-math, no contraction into FMA.
add_library(zevo_compiler_options INTERFACE)
if(MSVC)
    target_compile_options(zevo_compiler_options INTERFACE /W4 /fp:precise)
else()
    target_compile_options(zevo_compiler_options INTERFACE
        -Wall -Wextra -Wshadow -Wno-unused-parameter -ffp-contract=off)
endif()
