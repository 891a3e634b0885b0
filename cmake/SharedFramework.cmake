# The framework's modules beneath the plug-in layer, built once a tree.
#
# A target that links a framework module compiles that module's sources with
# its own settings. The plug-in's shared code and the hosting side
# (zevo-render, the host tests) both need core, events, data structures,
# graphics, the GUI and the audio basics, so each tree compiled them twice:
# about half of its build. Their settings differ only where these modules do
# not look on Linux: plug-in hosting and the audio codecs (other modules),
# the plug-in's names and formats, the update check's network library (loaded
# only when a program opens an address). So zevo_framework compiles them once,
# with exactly the plug-in's settings and flags (the plug-in's objects are what
# they were), and both sides link it.
#
# Linux only: on Windows the GUI module compiles differently inside a plug-in
# (its windows follow the host's DPI settings through the plug-in client), so
# there each side keeps its own build of every module.
#
# zevo_use_shared_framework(<target>): <target> takes these modules from
# zevo_framework instead of compiling them.

set(ZEVO_SHARED_FRAMEWORK_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra juce_audio_basics)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # Every target still compiles these modules' sources, unless it says it
    # takes them from zevo_framework.
    foreach(module IN LISTS ZEVO_SHARED_FRAMEWORK_MODULES)
        get_target_property(sources ${module} INTERFACE_SOURCES)
        set(guarded "")
        foreach(source IN LISTS sources)
            list(APPEND guarded "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:ZEVO_USES_SHARED_FRAMEWORK>>>:${source}>")
        endforeach()
        set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES "${guarded}")
    endforeach()

    add_library(zevo_framework STATIC)
    list(TRANSFORM ZEVO_SHARED_FRAMEWORK_MODULES PREPEND "juce::" OUTPUT_VARIABLE _zevo_shared_modules)
    target_link_libraries(zevo_framework
        PRIVATE ${_zevo_shared_modules} zevo_compiler_options
        PUBLIC juce::juce_recommended_config_flags)
    target_compile_definitions(zevo_framework PRIVATE $<TARGET_PROPERTY:ZevoDoroUmbra,COMPILE_DEFINITIONS>)
    # Debian's framework links the system's image libraries into each target
    # that compiles its graphics module: here, this one.
    if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
        target_link_libraries(zevo_framework PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    endif()
    set_target_properties(zevo_framework PROPERTIES POSITION_INDEPENDENT_CODE ON
        VISIBILITY_INLINES_HIDDEN ON C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden)
endif()

function(zevo_use_shared_framework target)
    if(TARGET zevo_framework)
        set_target_properties(${target} PROPERTIES ZEVO_USES_SHARED_FRAMEWORK ON)
        target_link_libraries(${target} PRIVATE zevo_framework)
    endif()
endfunction()
