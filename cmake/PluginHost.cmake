# The plug-in hosting side, shared by the render tool and the tests that load
# the built VST3 module or LV2 bundle the way a DAW does. It is a separate
# static library with its own JUCE configuration where hosting needs one (VST3
# and LV2 hosting on, the audio file codecs on), never linked with the
# plug-in's own code; the modules beneath those come from zevo_framework where
# it exists (cmake/SharedFramework.cmake). It holds only what zevo-render
# needs, so the first build makes nothing for the tests alone.
add_library(zevo_host STATIC "${CMAKE_SOURCE_DIR}/hosting/PluginBundles.cpp")
target_include_directories(zevo_host PUBLIC "${CMAKE_SOURCE_DIR}/hosting")

target_link_libraries(zevo_host
    PRIVATE
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_gui_basics
    PUBLIC
        juce::juce_recommended_config_flags)

target_compile_definitions(zevo_host
    PUBLIC
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_STANDALONE_APPLICATION=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        DONT_SET_USING_JUCE_NAMESPACE=1
        # Console hosts and tests pump the message loop while they wait.
        JUCE_MODAL_LOOPS_PERMITTED=1
    INTERFACE
        $<TARGET_PROPERTY:zevo_host,COMPILE_DEFINITIONS>)
target_include_directories(zevo_host INTERFACE
    $<TARGET_PROPERTY:zevo_host,INCLUDE_DIRECTORIES>)
zevo_use_shared_framework(zevo_host)
set_target_properties(zevo_host PROPERTIES POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden)

if(ZEVO_JUCE_USES_SYSTEM_CODECS)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(ZEVO_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisfile vorbisenc ogg)
    # (The image libraries come with the framework's graphics module,
    # cmake/SharedFramework.cmake.)
    target_link_libraries(zevo_host PUBLIC PkgConfig::ZEVO_CODECS)
endif()
