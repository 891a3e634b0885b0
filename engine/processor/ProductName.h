#pragma once

// The product's name as people read it: the name hosts list the plug-in by,
// its one program, the editor's footer and the window's name for a screen
// reader. It is the build's plug-in name (PLUGIN_NAME in cmake/Plugin.cmake),
// which the framework hands to the code, so it is written once.
//
// Names already written into people's files never follow it: the settings
// file (editor/UserSettings.cpp), the saved state's root tag and the LV2 URI
// stay as they are whatever the product is called.
inline constexpr const char* productName = JucePlugin_Name;
