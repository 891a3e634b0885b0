# Steinberg's own VST3 validator, built from the SDK sources that
# tools/fetch-deps.sh unpacks into the dependency cache, then run over the
# bundle as part of the tests (a basic and an extended run).
include(ExternalProject)

set(ZEVO_VST3SDK_DIR "${ZEVO_DEPS_DIR}/vst3sdk" CACHE PATH "Steinberg VST3 SDK sources (for the validator)")

if(NOT EXISTS "${ZEVO_VST3SDK_DIR}/CMakeLists.txt")
    message(WARNING "VST3 SDK not found in ${ZEVO_VST3SDK_DIR}: the validator tests are skipped")
    return()
endif()

set(_validator_build "${CMAKE_BINARY_DIR}/vst3-validator")
ExternalProject_Add(vst3_validator
    SOURCE_DIR "${ZEVO_VST3SDK_DIR}"
    BINARY_DIR "${_validator_build}"
    CMAKE_ARGS
        -DCMAKE_BUILD_TYPE=Release
        -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF
        -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF
        -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF
        -DSMTG_ADD_VSTGUI=OFF
        -DSMTG_RUN_VST_VALIDATOR=OFF
        -DSMTG_CREATE_PLUGIN_LINK=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build . --target validator --config Release
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS "${_validator_build}/bin/Release/validator"
    EXCLUDE_FROM_ALL FALSE)

set(ZEVO_VALIDATOR "${_validator_build}/bin/Release/validator")
add_test(NAME vst3_validator_basic COMMAND "${ZEVO_VALIDATOR}" "${ZEVO_VST3_BUNDLE}")
add_test(NAME vst3_validator_extended COMMAND "${ZEVO_VALIDATOR}" -e "${ZEVO_VST3_BUNDLE}")
set_tests_properties(vst3_validator_basic vst3_validator_extended PROPERTIES
    LABELS validator
    FAIL_REGULAR_EXPRESSION "\\[Failed\\]|[1-9][0-9]* tests? failed")
