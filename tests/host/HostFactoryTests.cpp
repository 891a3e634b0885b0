// The module's own factory, read the way a VST3 host's scanner reads it:
// open the module, call its entry point and ask the factory directly.
#include "host/HostFixture.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    juce::File moduleBinary()
    {
#if JUCE_LINUX
        return host::bundle().getChildFile ("Contents/x86_64-linux").getChildFile (host::bundle().getFileNameWithoutExtension() + ".so");
#elif JUCE_WINDOWS
        return host::bundle().getChildFile ("Contents/x86_64-win").getChildFile (host::bundle().getFileName());
#else
        return {};
#endif
    }

    // The class identifier as the four 32-bit words hosts print: two fixed
    // words, then the manufacturer and plug-in codes as text.
    juce::String classIdText (const Steinberg::TUID cid)
    {
        return juce::String::toHexString (cid, 16, 0).toUpperCase();
    }
}

TEST (HostFactory, OffersTheComponentControllerAndCompatibilityClasses)
{
    juce::DynamicLibrary module;
    ASSERT_TRUE (module.open (moduleBinary().getFullPathName())) << moduleBinary().getFullPathName();

#if JUCE_LINUX
    using ModuleEntry = bool (*) (void*);
    auto entry = reinterpret_cast<ModuleEntry> (module.getFunction ("ModuleEntry"));
    ASSERT_NE (entry, nullptr);
    ASSERT_TRUE (entry (module.getNativeHandle()));
    EXPECT_NE (module.getFunction ("ModuleExit"), nullptr);
#endif

    using GetFactory = Steinberg::IPluginFactory* (*) ();
    auto getFactory = reinterpret_cast<GetFactory> (module.getFunction ("GetPluginFactory"));
    ASSERT_NE (getFactory, nullptr);
    auto* factory = getFactory();
    ASSERT_NE (factory, nullptr);

    Steinberg::PFactoryInfo info {};
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "ZEVO");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, 16);  // Unicode strings

    struct Row
    {
        const char* category;
        const char* cid;
    };
    const Row rows[] = {
        // clang-format off
        { "Audio Module Class", "ABCDEF019182FAEB5A65766F4B72706C" },
        { "Component Controller Class", "ABCDEF011234ABCD5A65766F4B72706C" },
        { "Plugin Compatibility Class", "ABCDEF01C0DEF00D5A65766F4B72706C" },
        // clang-format on
    };

    ASSERT_EQ (factory->countClasses(), 3);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (rows[i].category);
        Steinberg::PClassInfo classInfo {};
        ASSERT_EQ (factory->getClassInfo (i, &classInfo), Steinberg::kResultOk);
        EXPECT_STREQ (classInfo.category, rows[i].category);
        EXPECT_STREQ (classInfo.name, "ZEVO DORO UMBRA");
        EXPECT_EQ (classIdText (classInfo.cid), rows[i].cid);
        EXPECT_EQ (classInfo.cardinality, Steinberg::PClassInfo::kManyInstances);
        // The last eight bytes spell the two codes.
        EXPECT_EQ (std::memcmp (classInfo.cid + 8, "ZevoKrpl", 8), 0);
    }

    factory->release();

#if JUCE_LINUX
    using ModuleExit = bool (*)();
    reinterpret_cast<ModuleExit> (module.getFunction ("ModuleExit"))();
#endif
}
