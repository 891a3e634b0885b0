// The two pure decisions of the update checker: is the published version
// newer than the running one, and may a download address from the feed be
// opened in the user's browser.

#include "update/UpdateChecker.h"

#include <gtest/gtest.h>

namespace
{
    struct VersionCase
    {
        const char* latest;
        const char* current;
        bool newer;
    };

    const VersionCase versionCases[] = {
        // Missing parts count 0.
        // clang-format off
    { "1.0", "1.0.0", false },
    { "1.0.0", "1.0", false },
    { "1", "1.0.0", false },
    { "1.0.0.1", "1.0.0", true },
        // clang-format on
        // Parts are numbers, not text.
        // clang-format off
    { "1.0.10", "1.0.9", true },
    { "1.0.9", "1.0.10", false },
    { "1.10.0", "1.9.99", true },
    { "0.9.9", "1.0.0", false },
    { "2.0.0", "1.99.99", true },
    { "1.0.01", "1.0.1", false },
    { "1.2.0", "1.0.0", true },
    { "1.0.0", "1.0.0", false },
        // clang-format on
        // Leading letter v or V and blanks around the text are ignored.
        // clang-format off
    { "v1.2.0", "1.0.0", true },
    { "V1.2.0", "1.0.0", true },
    { "vV1.0.0", "1.0.0", false },
    { " 1.2.0", "1.0.0", true },
    { "  v1.0.0\t", "1.0.0", false },
    { "v1.0.0", "v1.0.1", false },
        // clang-format on
        // Each part is read like atoi: trailing text is dropped, no digits is 0.
        // clang-format off
    { "1.0.0-beta", "1.0.0", false },
    { "1.0.1-beta", "1.0.0", true },
    { "1.0.0rc2", "1.0.0", false },
    { "1.x", "1.0", false },
    { "1.-1", "1.0", false },
    { "1.+2", "1.1", true },
    { "1. 2", "1.1", true },
        // clang-format on
        // Empty parts count 0; two dots in a row make an empty part.
        // clang-format off
    { "1..1", "1.0.1", false },
    { "1..1", "1.0.0", true },
    { "1.0..1", "1.0.0", true },
    { "1.", "1.0", false },
    { ".1", "0.1", false },
    { "", "1.0.0", false },
    { "1.0.0", "", true },
    { "", "", false },
    { "...", "0", false },
        // clang-format on
        // Nonsense counts 0 and cannot announce an update.
        // clang-format off
    { "latest", "1.0.0", false },
    { "1.0.0", "latest", true },
        // clang-format on
        // Huge parts do not wrap around.
        { "99999999999999999999.0", "1.0", true },
    };

    // How a case reads in the test's name and in failures.
    void PrintTo (const VersionCase& c, std::ostream* os)
    {
        *os << ::testing::PrintToString (std::string (c.latest)) << " vs " << ::testing::PrintToString (std::string (c.current))
            << (c.newer ? " newer" : " not newer");
    }

    class UpdateVersionComparison : public ::testing::TestWithParam<VersionCase>
    {
    };

    TEST_P (UpdateVersionComparison, ComparesPartByPartAsNumbers)
    {
        const auto& c = GetParam();
        EXPECT_EQ (UpdateChecker::isNewerVersion (c.latest, c.current), c.newer)
            << "latest \"" << c.latest << "\" against current \"" << c.current << "\"";
    }

    INSTANTIATE_TEST_SUITE_P (, UpdateVersionComparison, ::testing::ValuesIn (versionCases));

    TEST (UpdateVersionComparisonOrder, NeverNewerBothWays)
    {
        // For any pair at most one side is newer, and equal texts never are.
        for (const auto& a : versionCases)
            for (const auto& b : versionCases)
            {
                EXPECT_FALSE (UpdateChecker::isNewerVersion (a.latest, b.latest)
                              && UpdateChecker::isNewerVersion (b.latest, a.latest))
                    << a.latest << " / " << b.latest;
                EXPECT_FALSE (UpdateChecker::isNewerVersion (a.latest, a.latest)) << a.latest;
            }
    }

    struct UrlCase
    {
        const char* url;
        bool accepted;
    };

    const UrlCase urlCases[] = {
        // clang-format off
    { "https://downloads.example.com/zevo/1.2.0", true },
    { "https://example.com", true },
    { "https://example.com/", true },
    { "HTTPS://example.com/page", true },
    { "https://example.com:8443/page?x=1&y=2#top", true },
    { "https://example.com/a%20b/(1)", true },
    { "https://sub-domain.example.co.uk/p", true },
    { "https://127.0.0.1/p", true },
    { "https://[::1]:443/p", true },
    { "https://example.com?x=1", true },
        // clang-format on

        // Other schemes.
        // clang-format off
    { "http://example.com/", false },
    { "javascript:alert(1)", false },
    { "JavaScript:alert(document.cookie)", false },
    { "file:///bin/sh", false },
    { "file://C:/Windows/System32/calc.exe", false },
    { "data:text/html,<script>alert(1)</script>", false },
    { "ftp://example.com/", false },
    { "mailto:someone@example.com", false },
    { "ms-settings:", false },
    { "httpsx://example.com/", false },
    { "https-evil://example.com/", false },
        // clang-format on

        // Not absolute, or no host.
        // clang-format off
    { "/plugins/zevo-comp", false },
    { "example.com/download", false },
    { "//example.com/download", false },
    { "https:example.com", false },
    { "https:/example.com", false },
    { "https://", false },
    { "https:///example.com", false },
    { "https://:443/", false },
    { "https://?x=1", false },
    { "https://#x", false },
    { "C:\\Windows\\System32\\calc.exe", false },
    { "calc.exe", false },
        // clang-format on

        // Blanks, control characters and other disguises.
        // clang-format off
    { " https://example.com/", false },
    { "https://example.com/ ", false },
    { "\thttps://example.com/", false },
    { "https://example.com/\n", false },
    { "https://exa mple.com/", false },
    { "https://example.com/a b", false },
    { "ht\ttps://example.com/", false },
    { "https:\\\\example.com\\", false },
    { "https://example.com\\@evil.example/", false },
    { "https://user@evil.example/", false },
    { "https://example.com:pass@evil.example/", false },
    { "https://example.com:/", false },
    { "https://example.com:99999/", false },
    { "https://example.com:0/", false },
    { "https://example.com:80a/", false },
    { "https://-example.com/", false },
    { "https://.example.com/", false },
    { "https://[]/", false },
    { "https://[::1/", false },
    { "https://example.com/\"; rm -rf ~; \"", false },
    { "https://example.com/$(touch /tmp/x)", false },
    { "https://example.com/`id`", false },
    { "https://example.com/<script>", false },
    { "https://examp\xc3\xa9.com/", false },
    { "", false },
        // clang-format on
    };

    void PrintTo (const UrlCase& c, std::ostream* os)
    {
        *os << ::testing::PrintToString (std::string (c.url)) << (c.accepted ? " accepted" : " refused");
    }

    class UpdateDownloadUrlSafety : public ::testing::TestWithParam<UrlCase>
    {
    };

    TEST_P (UpdateDownloadUrlSafety, OnlyCleanAbsoluteHttpsAddresses)
    {
        const auto& c = GetParam();
        EXPECT_EQ (UpdateChecker::isSafeDownloadUrl (juce::String::fromUTF8 (c.url)), c.accepted)
            << "\"" << c.url << "\"";
    }

    INSTANTIATE_TEST_SUITE_P (, UpdateDownloadUrlSafety, ::testing::ValuesIn (urlCases));

    TEST (UpdateDownloadUrlSafetyLimits, RejectsUnicodeSeparatorsAndOverlongAddresses)
    {
        const auto withSeparator = juce::String ("https://example.com/") + juce::String::charToString (0x2028);
        EXPECT_FALSE (UpdateChecker::isSafeDownloadUrl (withSeparator));

        const juce::String base ("https://example.com/");
        EXPECT_TRUE (UpdateChecker::isSafeDownloadUrl (base + juce::String::repeatedString ("a", 2048 - base.length())));
        EXPECT_FALSE (UpdateChecker::isSafeDownloadUrl (base + juce::String::repeatedString ("a", 2049 - base.length())));
    }
}  // namespace
