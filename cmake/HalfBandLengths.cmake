# The 2x stage's filter loops (engine/stage/HalfBandKernels.h) are written for the
# lengths the framework's equiripple half-band design gives at maximum
# quality: 119 taps up, 79 down. The design function chooses the length from
# its arguments with a closed formula, so the lengths of the framework we
# build against can be worked out here, from its own sources, before anything
# is compiled: a framework whose design gives other lengths stops the
# configuration. (The plug-in checks the design again when it is prepared, and
# passes the input through rather than run filters that do not fit.)
#
# The formula, in FilterDesign<>::designFIRLowpassHalfBandEquirippleMethod:
#     wpT = (0.5 - transitionWidth) * pi
#     n   = ceil ((stopband dB - a * wpT + b) / (c * wpT - d))
#     taps = 4 n + 3
# and the arguments, in the FIR equiripple branch of Oversampling<>'s
# constructor: each transition width halved for the first stage, each
# stopband as it stands for it. Worked out in fixed point (CMake's arithmetic
# is integer), to a hundred-millionth, far finer than the formula's margins.

set(_zevo_hb_scale 100000000)
set(_zevo_hb_pi 314159265)

# A decimal literal ("18.18840664", "-90.0f", "0.10f") in hundred-millionths.
function(_zevo_hb_fixed literal out)
    if(NOT literal MATCHES "^(-?)([0-9]+)\\.([0-9]+)f?$")
        message(FATAL_ERROR "HalfBandLengths: not a decimal number: ${literal}")
    endif()
    set(sign "${CMAKE_MATCH_1}")
    set(whole "${CMAKE_MATCH_2}")
    string(SUBSTRING "${CMAKE_MATCH_3}00000000" 0 8 fraction)
    string(REGEX REPLACE "^0+([0-9])" "\\1" fraction "${fraction}")
    math(EXPR value "${sign}(${whole} * ${_zevo_hb_scale} + ${fraction})")
    set(${out} ${value} PARENT_SCOPE)
endfunction()

# The taps the framework's design gives for a transition width and stopband
# (both in hundred-millionths), with the formula's constants a, b, c, d.
function(_zevo_hb_taps width stopband a b c d out)
    set(s ${_zevo_hb_scale})
    math(EXPR wpT "(${s} / 2 - ${width}) * ${_zevo_hb_pi} / ${s}")
    math(EXPR numerator "${stopband} - ${a} * ${wpT} / ${s} + ${b}")
    math(EXPR denominator "${c} * ${wpT} / ${s} - ${d}")
    if(denominator GREATER_EQUAL 0 OR numerator GREATER_EQUAL 0)
        message(FATAL_ERROR "HalfBandLengths: the framework's design formula no longer has the form this check knows")
    endif()
    # Both negative: the quotient is positive, and integer division rounds it down.
    math(EXPR n "${numerator} / ${denominator}")
    math(EXPR remainder "${numerator} % ${denominator}")
    if(NOT remainder EQUAL 0)
        math(EXPR n "${n} + 1")
    endif()
    math(EXPR taps "4 * ${n} + 3")
    set(${out} ${taps} PARENT_SCOPE)
endfunction()

function(zevo_check_half_band_lengths)
    set(design_file "${ZEVO_JUCE_DIR}/modules/juce_dsp/filter_design/juce_FilterDesign.cpp")
    set(stage_file "${ZEVO_JUCE_DIR}/modules/juce_dsp/processors/juce_Oversampling.cpp")
    set(kernels_file "${CMAKE_SOURCE_DIR}/engine/stage/HalfBandKernels.h")
    set(unknown "the framework's half-band design is not where or as this check expects, so the filter lengths are unchecked here (the plug-in still checks them when it is prepared)")

    if(NOT EXISTS "${design_file}" OR NOT EXISTS "${stage_file}")
        message(WARNING "HalfBandLengths: ${unknown}")
        return()
    endif()

    file(READ "${design_file}" design)
    set(number "([0-9]+\\.[0-9]+)")
    if(NOT design MATCHES "auto wpT = \\(0\\.5 - normalisedTransitionWidth\\) \\* MathConstants<double>::pi;"
       OR NOT design MATCHES "hn\\.resize \\(2 \\* n \\+ 1 \\+ 2 \\* n \\+ 1 \\+ 1\\);")
        message(WARNING "HalfBandLengths: ${unknown}")
        return()
    endif()
    # Alone, so that its captures are the ones left behind.
    if(NOT design MATCHES "auto n = roundToInt \\(std::ceil \\(\\(amplitudedB - ${number} \\* wpT \\+ ${number}\\) / \\(${number} \\* wpT - ${number}\\)\\)\\);")
        message(WARNING "HalfBandLengths: ${unknown}")
        return()
    endif()
    foreach(i 1 2 3 4)
        _zevo_hb_fixed("${CMAKE_MATCH_${i}}" constant_${i})
    endforeach()

    # The FIR branch comes after the IIR one, which reads the same.
    file(READ "${stage_file}" stage)
    string(FIND "${stage}" "newType == FilterType::filterHalfBandFIREquiripple" fir_branch)
    if(fir_branch EQUAL -1)
        message(WARNING "HalfBandLengths: ${unknown}")
        return()
    endif()
    string(SUBSTRING "${stage}" ${fir_branch} 1500 stage)
    set(float "(-?[0-9]+\\.[0-9]+f)")
    foreach(what Up Down)
        if(NOT stage MATCHES "auto tw${what} *= \\(isMaximumQuality \\? ${float} : [^)]*\\) \\* \\(n == 0 \\? ${float} : 1\\.0f\\);")
            message(WARNING "HalfBandLengths: ${unknown}")
            return()
        endif()
        _zevo_hb_fixed("${CMAKE_MATCH_1}" width)
        _zevo_hb_fixed("${CMAKE_MATCH_2}" first_stage)
        math(EXPR width_${what} "${width} * ${first_stage} / ${_zevo_hb_scale}")
        if(NOT stage MATCHES "auto gaindBStart${what} *= \\(isMaximumQuality \\? ${float} :")
            message(WARNING "HalfBandLengths: ${unknown}")
            return()
        endif()
        _zevo_hb_fixed("${CMAKE_MATCH_1}" stopband_${what})
        _zevo_hb_taps(${width_${what}} ${stopband_${what}} ${constant_1} ${constant_2} ${constant_3} ${constant_4} framework_${what})
    endforeach()

    file(READ "${kernels_file}" kernels)
    if(NOT kernels MATCHES "using UpTaps = Taps<([0-9]+)>;")
        message(FATAL_ERROR "HalfBandLengths: no UpTaps in ${kernels_file}")
    endif()
    set(kernel_Up ${CMAKE_MATCH_1})
    if(NOT kernels MATCHES "using DownTaps = Taps<([0-9]+)>;")
        message(FATAL_ERROR "HalfBandLengths: no DownTaps in ${kernels_file}")
    endif()
    set(kernel_Down ${CMAKE_MATCH_1})

    if(NOT framework_Up EQUAL kernel_Up OR NOT framework_Down EQUAL kernel_Down)
        message(FATAL_ERROR "The framework in ${ZEVO_JUCE_DIR} designs half-band filters of "
                            "${framework_Up} taps (up) and ${framework_Down} (down); the 2x stage's loops "
                            "(engine/stage/HalfBandKernels.h) are written for ${kernel_Up} and ${kernel_Down}. "
                            "Built like this, the plug-in would pass its input through uncompressed.")
    endif()
    message(STATUS "Half-band filters: the framework designs ${framework_Up} and ${framework_Down} taps, as the 2x stage expects")
endfunction()

zevo_check_half_band_lengths()
