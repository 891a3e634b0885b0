# Steinberg's own VST3 validator, run over the bundle as part of the tests (a
# basic and an extended run). tools/fetch-deps.sh builds it once from the SDK
# sources it unpacks into the dependency cache, beside them, so that no build
# tree or clone compiles the SDK again.
set(ZEVO_VST3SDK_DIR "${ZEVO_DEPS_DIR}/vst3sdk" CACHE PATH "Steinberg VST3 SDK sources, with the validator built")
set(ZEVO_VALIDATOR "${ZEVO_VST3SDK_DIR}/.validator/validator")

if(NOT EXISTS "${ZEVO_VALIDATOR}")
    message(FATAL_ERROR "Steinberg's validator is not in ${ZEVO_VALIDATOR}: run bash tools/fetch-deps.sh, which builds it "
                        "(or configure with -DZEVO_BUILD_VALIDATOR=OFF to leave the validator tests out)")
endif()

add_test(NAME vst3_validator_basic COMMAND "${ZEVO_VALIDATOR}" "${ZEVO_VST3_BUNDLE}")
add_test(NAME vst3_validator_extended COMMAND "${ZEVO_VALIDATOR}" -e "${ZEVO_VST3_BUNDLE}")
set_tests_properties(vst3_validator_basic vst3_validator_extended PROPERTIES
    LABELS validator
    FAIL_REGULAR_EXPRESSION "\\[Failed\\]|[1-9][0-9]* tests? failed")
