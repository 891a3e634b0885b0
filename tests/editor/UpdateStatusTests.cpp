// The footer's update status: what each result shows, what a click does in
// each state, and that results never reach an editor that is gone.
#include "EditorTestSupport.h"

#include <optional>

using editortest::EditorFixture;
using editortest::pump;
using editortest::SettingsFolder;
using Access = EditorTestAccess;

namespace
{
    // Both tooltips are compared as whole strings with getTooltip(), so a change of wording in the
    // editor has to be repeated here.
    const juce::String retryTip = "Non sono riuscito a contattare il server degli aggiornamenti. Clicca per riprovare.";
    const juce::String upToDateTip = "Stai usando l'ultima versione. Clicca per ricontrollare.";

    // The other fields keep their defaults, so a failed result carries no address that a click
    // could open.
    UpdateChecker::Result failed()
    {
        UpdateChecker::Result r;
        r.failed = true;
        return r;
    }

    // Has a download address but leaves updateAvailable unset. The click test relies on this: an
    // address alone must not open the browser, and the click checks again instead.
    UpdateChecker::Result upToDate()
    {
        UpdateChecker::Result r;
        r.latestVersion = "1.0.0";
        r.downloadUrl = "https://updates.example.com/plugins/zevo-comp";
        return r;
    }

    UpdateChecker::Result update (const juce::String& version, const juce::String& notes, const juce::String& url)
    {
        UpdateChecker::Result r;
        r.updateAvailable = true;
        r.latestVersion = version;
        r.notes = notes;
        r.downloadUrl = url;
        return r;
    }

    // Keeps the editor's browser launches instead of opening a browser.
    struct BrowserSpy
    {
        // The callback keeps a pointer to this spy, so the editor must not open an address after
        // the spy is gone, and a copied spy would record nothing. The tests declare it after the
        // editor and click while both exist.
        explicit BrowserSpy (VodeZeroAudioProcessorEditor& e)
        {
            // The true keeps any query parameters, so the whole address is compared.
            Access::replaceBrowser (e, [this] (const juce::URL& url) { opened.add (url.toString (true)); });
        }

        juce::StringArray opened;
    };
}

TEST_F (EditorFixture, EachResultShowsItsTextColourAndTooltip)
{
    auto editor = openEditor();
    auto& link = Access::statusLink (*editor);
    const auto dim = Access::palette (*editor).textDim;
    // Written out here, while the dim colour is read from the editor's own palette: a new dim
    // shade passes, a new red has to be entered here too.
    const auto red = juce::Colour (0xffb01020);

    EXPECT_EQ (link.text, "CHECK FOR UPDATES");
    EXPECT_EQ (link.colour, dim);
    EXPECT_EQ (link.getTooltip(), "");

    // The rows run in order on one editor, so a row also shows that it replaces what the row
    // before left. Without notes, for example, the tooltip must drop "Nuovo: meno rumore." and
    // fall back to the download hint.
    const struct
    {
        const char* what;
        UpdateChecker::Result result;
        const char* text;
        juce::Colour colour;
        juce::String tooltip;
    } table[] = {
        // clang-format off
        { "failed", failed(), "CHECK FAILED - RETRY", dim, retryTip },
        { "up to date", upToDate(), "UP TO DATE", dim, upToDateTip },
        { "update with notes", update ("1.2.0", "Nuovo: meno rumore.", "https://x.example/dl"), "UPDATE AVAILABLE: v1.2.0", red, "Nuovo: meno rumore." },
        { "update without notes", update ("1.2.0", "", "https://x.example/dl"), "UPDATE AVAILABLE: v1.2.0", red, "Clicca per scaricare." },
        { "version shown as given", update ("v1.2.0", "", "https://x.example/dl"), "UPDATE AVAILABLE: vv1.2.0", red, "Clicca per scaricare." },
        // clang-format on
    };

    for (const auto& row : table)
    {
        Access::applyUpdateResult (*editor, row.result);
        EXPECT_EQ (link.text, row.text) << row.what;
        EXPECT_EQ (link.colour, row.colour) << row.what;
        EXPECT_EQ (link.getTooltip(), row.tooltip) << row.what;
        EXPECT_EQ (Access::lastUpdateResult (*editor).latestVersion, row.result.latestVersion) << row.what;
    }
}

TEST_F (EditorFixture, ClickOpensTheDownloadPageOrChecksAgain)
{
    const struct
    {
        const char* what;
        // Empty means the click comes on a freshly opened editor that has received no result.
        std::optional<UpdateChecker::Result> before;
        // Null means that the click must start a check instead of opening an address.
        const char* opens;
        juce::String tooltipAfter;
    } table[] = {
        // clang-format off
        { "idle", std::nullopt, nullptr, "" },
        { "failed", failed(), nullptr, retryTip },
        { "up to date", upToDate(), nullptr, upToDateTip },
        { "update from the feed's url", update ("1.2.0", "", "https://dl.example.org/zevo"), "https://dl.example.org/zevo", "Clicca per scaricare." },
        { "update without an address", update ("1.2.0", "", ""), nullptr, "Clicca per scaricare." },
        // clang-format on
    };

    for (const auto& row : table)
    {
        // A new editor for each row, because a click can leave a check running whose late result
        // would disturb the next row.
        auto editor = openEditor();
        BrowserSpy browser (*editor);
        auto& link = Access::statusLink (*editor);

        if (row.before)
            Access::applyUpdateResult (*editor, *row.before);
        // A copy, since the click may change the link's own text.
        const auto textBefore = link.text;

        // What the button runs when clicked.
        link.onClick();

        if (row.opens != nullptr)
        {
            // Comparing with a one-element array also fails if the address is opened twice.
            EXPECT_EQ (browser.opened, juce::StringArray (row.opens)) << row.what;
            EXPECT_EQ (link.text, textBefore) << row.what;
        }
        else
        {
            EXPECT_TRUE (browser.opened.isEmpty()) << row.what;
            // Nothing is pumped after the click, so the text has to change within onClick itself.
            // For the update without an address it goes from "UPDATE AVAILABLE: v1.2.0" in red to
            // this text in dim.
            EXPECT_EQ (link.text, "CHECKING...") << row.what;
            EXPECT_EQ (link.colour, Access::palette (*editor).textDim) << row.what;
        }

        // A new check leaves the tooltip as it was until its result arrives.
        EXPECT_EQ (link.getTooltip(), row.tooltipAfter) << row.what;
    }
}

TEST_F (EditorFixture, AutoOffStartsNoCheck)
{
    auto editor = openEditor();
    // Gives a check that was put off to the message loop time to show itself before the state is
    // read.
    pump (200);

    EXPECT_FALSE (Access::autoCheckButton (*editor).getToggleState());
    EXPECT_FALSE (Access::updateChecker (*editor).isThreadRunning());
    EXPECT_EQ (Access::statusLink (*editor).text, "CHECK FOR UPDATES");
    EXPECT_EQ (Access::statusLink (*editor).colour, Access::palette (*editor).textDim);
}

TEST_F (EditorFixture, AutomaticCheckWithoutAServerEndsInRetry)
{
    // The build's update address is in a domain reserved for examples: it
    // never answers with a version feed.
    settings.storeAutoCheck ("1");
    auto editor = openEditor();
    auto& link = Access::statusLink (*editor);
    EXPECT_EQ (link.text, "CHECKING...");

    // Pumps in steps of 50 ms and stops as soon as the text changes. The limit of 15000 ms, or 300
    // steps, turns a check that hangs into a failed expectation below.
    for (int waited = 0; waited < 15000 && link.text == "CHECKING..."; waited += 50)
        pump (50);

    EXPECT_EQ (link.text, "CHECK FAILED - RETRY");
    EXPECT_EQ (link.getTooltip(), retryTip);
    EXPECT_TRUE (Access::lastUpdateResult (*editor).failed);
}

TEST_F (EditorFixture, ResultsReachOnlyALiveEditor)
{
    auto editor = openEditor();
    // Held in a variable of its own, so it can still be called once the editor has been destroyed.
    auto handler = Access::resultHandler (*editor);

    handler (upToDate());
    EXPECT_EQ (Access::statusLink (*editor).text, "UP TO DATE");

    editor.reset();
    // No expectation follows: the test passes if the call returns without touching the destroyed
    // editor.
    handler (failed());  // dropped: nothing left to show it on
}

TEST_F (EditorFixture, ClosingDuringACheckIsClean)
{
    settings.storeAutoCheck ("1");

    // The editor is closed right after opening, with no pumping in between, so the check has had
    // no chance to deliver its result. Three rounds give the timing of its thread some room to
    // vary.
    for (int i = 0; i < 3; ++i)
    {
        auto editor = openEditor();
        EXPECT_EQ (Access::statusLink (*editor).text, "CHECKING...");
        editor.reset();
        pump (100);  // any result posted before the close is delivered to nobody
    }
}
