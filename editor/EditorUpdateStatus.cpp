#include "editor/VodeZeroAudioProcessorEditor.h"

void VodeZeroAudioProcessorEditor::startUpdateCheck()
{
    // The tooltip stays as it was until the result arrives.
    statusLink.setStatus ("CHECKING...", palette->textDim);
    updateChecker.startCheck (versionText, makeUpdateResultHandler());
}

std::function<void (UpdateChecker::Result)> VodeZeroAudioProcessorEditor::makeUpdateResultHandler()
{
    return [safeThis = juce::Component::SafePointer<VodeZeroAudioProcessorEditor> (this)] (UpdateChecker::Result result) {
        if (auto* editor = safeThis.getComponent())
            editor->applyUpdateResult (result);
    };
}

void VodeZeroAudioProcessorEditor::applyUpdateResult (const UpdateChecker::Result& result)
{
    lastUpdateResult = result;

    if (result.failed)
    {
        statusLink.setStatus ("CHECK FAILED - RETRY", palette->textDim);
        statusLink.setTooltip ("Non sono riuscito a contattare il server degli aggiornamenti. Clicca per riprovare.");
    }
    else if (result.updateAvailable)
    {
        // The version exactly as the feed wrote it.
        statusLink.setStatus ("UPDATE AVAILABLE: v" + result.latestVersion, UiColours::accent);
        statusLink.setTooltip (result.notes.isNotEmpty() ? result.notes : juce::String ("Clicca per scaricare."));
    }
    else
    {
        statusLink.setStatus ("UP TO DATE", palette->textDim);
        statusLink.setTooltip ("Stai usando l'ultima versione. Clicca per ricontrollare.");
    }
}

// With a known update the click takes the user to the download page; in any
// other state it checks (again).
void VodeZeroAudioProcessorEditor::statusLinkClicked()
{
    if (lastUpdateResult.updateAvailable && lastUpdateResult.downloadUrl.isNotEmpty())
        openInBrowser (juce::URL (lastUpdateResult.downloadUrl));
    else
        startUpdateCheck();
}
