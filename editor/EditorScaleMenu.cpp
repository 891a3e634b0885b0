#include "editor/UserSettings.h"
#include "editor/VodeZeroAudioProcessorEditor.h"

#include <cmath>

// The editor's size of the user's own. Many Linux hosts never tell a plug-in
// the screen's scale, so on a high-density screen the window would open
// small; the user picks 100 to 200 % from a menu, and the choice holds for
// every instance (it is kept in the settings file). It multiplies whatever
// content scale the host sets. The layout is always the 960 x 420 design,
// drawn at that scale: the window stays fixed, and at 100 % every pixel is
// what it was.

namespace
{
    constexpr const char* menuTitle = "Editor scale";

    // The key that opens a context menu. JUCE passes it on only as a change
    // of key state, never as a key press, so it is looked for by its code.
#if JUCE_WINDOWS
    constexpr int menuKeyCode = 0x5d | 0x10000;  // VK_APPS, as an extended key
#elif JUCE_LINUX || JUCE_BSD
    constexpr int menuKeyCode = 0x67 | 0x10000000;  // XK_Menu, as an extended key
#else
    constexpr int menuKeyCode = 0;  // macOS keyboards have none
#endif
}

void VodeZeroAudioProcessorEditor::setScaleFactor (float newScale)
{
    // A host that sends nonsense gets the design size rather than a window
    // that cannot be drawn.
    hostScale = std::isfinite (newScale) && newScale > 0.0f ? newScale : 1.0f;
    applyScale();
}

void VodeZeroAudioProcessorEditor::applyScale()
{
    juce::AudioProcessorEditor::setScaleFactor (hostScale * (float) userScale / 100.0f);
}

void VodeZeroAudioProcessorEditor::chooseScale (int percent)
{
    if (percent == userScale)
        return;

    userScale = percent;
    UserSettings::store (*settings, UserSettings::editorScaleKey, percent);
    applyScale();

    // A change of scale changes the size the window takes on the screen,
    // but not the editor's own size, and the LV2 UI around it asks the host
    // for a new size only when the latter changes (the VST3 wrapper follows
    // the scale itself). A one-pixel resize and back makes it ask; the limits
    // are lifted meanwhile, so that the UI's fitting the editor to the size in
    // between cannot stop the way back, and the last size the host hears is
    // the right one.
    if (audioProcessor.wrapperType == juce::AudioProcessor::wrapperType_LV2)
    {
        const auto design = getLocalBounds();
        setResizeLimits (0, 0, 0x3fffffff, 0x3fffffff);
        setSize (design.getWidth(), design.getHeight() + 1);
        setSize (design.getWidth(), design.getHeight());
        setResizeLimits (design.getWidth(), design.getHeight(), design.getWidth(), design.getHeight());
    }
}

void VodeZeroAudioProcessorEditor::showScaleMenu (std::optional<juce::Point<int>> at)
{
    juce::PopupMenu menu;
    // Read first by a screen reader, so the choices that follow make sense.
    menu.addSectionHeader (menuTitle);

    for (const auto percent : UserSettings::editorScales)
    {
        juce::PopupMenu::Item item (juce::String (percent) + " %");
        item.setTicked (percent == userScale);
        item.setAction ([safe = juce::Component::SafePointer<VodeZeroAudioProcessorEditor> (this), percent] {
            if (safe != nullptr)
                safe->chooseScale (percent);
        });
        menu.addItem (std::move (item));
    }

    // From the keyboard the menu opens at the control that has it, or at the
    // window's top left; from the mouse, where it was clicked. It is a window
    // of its own (no parent component), so screen readers see it as a menu.
    const auto atPoint = [this] (juce::Point<int> p) { return juce::Rectangle<int>().withPosition (localPointToGlobal (p)); };
    auto options = juce::PopupMenu::Options().withTargetComponent (this).withDeletionCheck (*this);

    if (at.has_value())
        options = options.withTargetScreenArea (atPoint (*at));
    else if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && focused != this && isParentOf (focused))
        options = options.withTargetComponent (focused);
    else
        options = options.withTargetScreenArea (atPoint ({ 40, 40 }));

    menu.showMenuAsync (options);
}

void VodeZeroAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() && e.eventComponent == this)
        showScaleMenu (e.getPosition());
}

// The Menu key arrives only as a change of key state; a key held down is one
// press.
bool VodeZeroAudioProcessorEditor::keyStateChanged (bool)
{
    const bool down = menuKeyCode != 0 && juce::KeyPress::isKeyCurrentlyDown (menuKeyCode);
    const bool pressed = down && ! menuKeyDown;
    menuKeyDown = down;

    if (! pressed || ! hasKeyboardFocus (true))
        return false;

    showScaleMenu (std::nullopt);
    return true;
}
