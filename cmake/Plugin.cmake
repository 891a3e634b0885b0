# The plug-in: one shared-code target (ZevoDoroUmbra, a static library holding
# our sources and the JUCE modules) behind the VST3 module and the LV2 bundle.
# The tests and the benchmarks link the same shared-code target, so what they
# exercise is exactly what both formats ship.
#
# The version comes from the project() line at the top of the tree, the one
# place it is written; JUCE hands it to the code as JucePlugin_VersionString.
#
# LV2 names a plug-in by a URI that must never change once published: hosts
# store it in every session that uses the plug-in. The maker has no web site of
# its own here, and the update host is a per-build setting that a distributor
# may change, so neither can anchor it. A URN in the maker's own name needs no
# domain, stays well-formed when JUCE appends ":UI", ":input" and the like for
# the editor and the parameters, and is the same in every build.
set(ZEVO_LV2_URI "urn:zevo:doro-umbra")

include(Lv2Manifest)
zevo_add_lv2_manifest_helper()

juce_add_plugin(ZevoDoroUmbra
    PRODUCT_NAME "ZEVO DORO UMBRA"
    PLUGIN_NAME "ZEVO DORO UMBRA"
    DESCRIPTION "ZEVO DORO UMBRA"
    COMPANY_NAME "ZEVO"
    PLUGIN_MANUFACTURER_CODE Zevo
    PLUGIN_CODE Krpl
    VERSION "${PROJECT_VERSION}"
    FORMATS VST3 LV2
    LV2URI "${ZEVO_LV2_URI}"
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    # The controls answer the keyboard (Tab, arrows, Space) for people who do
    # not use a mouse. Without this, macOS hosts never pass the editor a key.
    # A click never gives our controls the keyboard, so the host's shortcuts
    # keep working for mouse users (editor/EditorAccessibility.cpp).
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Fx Dynamics
    NEEDS_CURL TRUE
    NEEDS_WEB_BROWSER FALSE
    VST3_AUTO_MANIFEST TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE)

zevo_add_lv2_manifest_extras()

file(GLOB_RECURSE ZEVO_PLUGIN_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/engine/*.cpp"
    "${CMAKE_SOURCE_DIR}/editor/*.cpp"
    "${CMAKE_SOURCE_DIR}/update/*.cpp")
target_sources(ZevoDoroUmbra PRIVATE ${ZEVO_PLUGIN_SOURCES})
zevo_avx_sources(ZevoDoroUmbra "${CMAKE_SOURCE_DIR}/engine/stage/HalfBandAvx.cpp")
zevo_unity_build(ZevoDoroUmbra)
target_include_directories(ZevoDoroUmbra PUBLIC "${CMAKE_SOURCE_DIR}")

if(EXISTS "${CMAKE_SOURCE_DIR}/resources/ZEVO_LOGO_RED.png")
    juce_add_binary_data(ZevoResources
        HEADER_NAME ZevoResources.h
        NAMESPACE BinaryData
        SOURCES "${CMAKE_SOURCE_DIR}/resources/ZEVO_LOGO_RED.png")
    set_target_properties(ZevoResources PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(ZevoDoroUmbra PRIVATE ZevoResources)
    target_compile_definitions(ZevoDoroUmbra PUBLIC ZEVO_HAS_LOGO_RESOURCE=1)
endif()

target_compile_definitions(ZevoDoroUmbra
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        # A machine without libcurl still loads the plug-in; only the update
        # check then fails.
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=1
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        DONT_SET_USING_JUCE_NAMESPACE=1
        # The tests pump the message loop to receive asynchronous updates; the
        # plug-in itself never runs a modal loop.
        JUCE_MODAL_LOOPS_PERMITTED=1
        ZEVO_FEED_URL="${ZEVO_FEED_URL}"
        ZEVO_DOWNLOAD_URL="${ZEVO_DOWNLOAD_URL}"
        # JUCE writes the URI into a header of the LV2 wrapper, but Debian's
        # JUCE checks for it earlier and would put the plug-in's name (no URI
        # at all) in its place; as a definition it is there for every check.
        JucePlugin_LV2URI="${ZEVO_LV2_URI}")

# The engine's scalar code instead of its SSE2 and AVX paths (engine/simd/Sse2.h):
# the same bits, more slowly. The tests build it beside the normal build
# anyway (tests/CMakeLists.txt); this builds the whole plug-in that way.
option(ZEVO_FORCE_SCALAR "Build the engine's scalar code instead of its SSE2 and AVX paths" OFF)
if(ZEVO_FORCE_SCALAR)
    target_compile_definitions(ZevoDoroUmbra PUBLIC ZEVO_FORCE_SCALAR=1)
endif()

target_link_libraries(ZevoDoroUmbra
    PRIVATE
        juce::juce_audio_processors
        juce::juce_dsp
        zevo_compiler_options
    PUBLIC
        juce::juce_recommended_config_flags)
zevo_use_shared_framework(ZevoDoroUmbra)

# Anything else that links the shared code (tests, benchmarks) sees the same
# headers and the same JUCE configuration as the module.
add_library(zevo_plugin_code INTERFACE)
target_link_libraries(zevo_plugin_code INTERFACE ZevoDoroUmbra)
target_include_directories(zevo_plugin_code INTERFACE
    $<TARGET_PROPERTY:ZevoDoroUmbra,INCLUDE_DIRECTORIES>)
target_compile_definitions(zevo_plugin_code INTERFACE
    $<TARGET_PROPERTY:ZevoDoroUmbra,COMPILE_DEFINITIONS>)

set(ZEVO_VST3_BUNDLE "${CMAKE_BINARY_DIR}/ZevoDoroUmbra_artefacts/${CMAKE_BUILD_TYPE}/VST3/ZEVO DORO UMBRA.vst3")
set(ZEVO_LV2_BUNDLE "${CMAKE_BINARY_DIR}/ZevoDoroUmbra_artefacts/${CMAKE_BUILD_TYPE}/LV2/ZEVO DORO UMBRA.lv2")
