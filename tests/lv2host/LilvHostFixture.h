#pragma once

// The fixture of the lilv host's tests: the built bundle installed in a
// folder of its own and a lilv world that sees it and nothing else.
#include "LilvHost.h"
#include "Lv2TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace lv2test
{
    inline const std::string pluginUri = ZEVO_LV2_URI;

    // A parameter's URI, as patch:Set names it.
    inline std::string parameterUri (const std::string& id)
    {
        return pluginUri + ":" + id;
    }
}

class LilvHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = world.findPlugin (lv2test::pluginUri);
        ASSERT_NE (plugin, nullptr) << "LV2_PATH=" << installed.scratch.folder;
    }

    lv2test::InstalledBundle installed;  // first: lilv reads LV2_PATH when the world loads
    lv2host::World world;
    const LilvPlugin* plugin = nullptr;
};
