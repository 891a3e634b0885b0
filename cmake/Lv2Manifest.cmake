# The LV2 bundle's Turtle files. JUCE's manifest helper writes manifest.ttl,
# dsp.ttl and ui.ttl after every link of the LV2 target; around it:
#   - zevo_add_lv2_manifest_helper (before juce_add_plugin): on Linux, the
#     helper runs with settings of the build's own (lv2/ManifestHelper.cpp
#     says why);
#   - zevo_add_lv2_manifest_extras (after it): our own Turtle file joins the
#     bundle and the manifest points at it (lv2/zevo.ttl.in says what it adds).
# Run as a script (-P) it does the second at build time.

if(ZEVO_LV2_BUNDLE_DIR)
    file(COPY "${ZEVO_LV2_TTL}" DESTINATION "${ZEVO_LV2_BUNDLE_DIR}")
    file(APPEND "${ZEVO_LV2_BUNDLE_DIR}/manifest.ttl"
        "\n<${ZEVO_LV2_URI}>\n\trdfs:seeAlso <zevo.ttl> .\n")
    return()
endif()

function(zevo_add_lv2_manifest_helper)
    if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
        return()   # JUCE builds its own helper; the settings live elsewhere there
    endif()

    set(config_home "${CMAKE_BINARY_DIR}/lv2-manifest-config")
    file(WRITE "${config_home}/ZEVO/ZEVO DORO UMBRA.settings"
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"autoCheckUpdates\" val=\"0\"/>\n</PROPERTIES>\n")

    # JUCE uses a target of this name when it exists instead of making one.
    get_target_property(module_path juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(juce_helper "${module_path}/juce_audio_plugin_client/LV2/juce_LV2ManifestHelper.cpp")
    add_executable(juce_lv2_helper "${juce_helper}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/lv2/ManifestHelper.cpp")
    set_source_files_properties("${juce_helper}" PROPERTIES COMPILE_DEFINITIONS "main=juceLv2ManifestHelperMain")
    target_compile_definitions(juce_lv2_helper PRIVATE ZEVO_MANIFEST_CONFIG_HOME="${config_home}")
    target_compile_features(juce_lv2_helper PRIVATE cxx_std_17)
    set(THREADS_PREFER_PTHREAD_FLAG ON)
    find_package(Threads REQUIRED)
    target_link_libraries(juce_lv2_helper PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
endfunction()

function(zevo_add_lv2_manifest_extras)
    configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/lv2/zevo.ttl.in" "${CMAKE_BINARY_DIR}/lv2/zevo.ttl" @ONLY)
    add_custom_command(TARGET ZevoDoroUmbra_LV2 POST_BUILD
        COMMAND "${CMAKE_COMMAND}"
            "-DZEVO_LV2_BUNDLE_DIR=$<TARGET_FILE_DIR:ZevoDoroUmbra_LV2>"
            "-DZEVO_LV2_TTL=${CMAKE_BINARY_DIR}/lv2/zevo.ttl"
            "-DZEVO_LV2_URI=${ZEVO_LV2_URI}"
            -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
        VERBATIM)
endfunction()
