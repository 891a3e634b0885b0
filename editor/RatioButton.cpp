/*
 * Presents a ratio key to assistive technology as a radio button. Its press action uses the
 * button's own click, so selection still runs through onClick and the checked mark only follows
 * the toggle state.
 */
#include "editor/RatioButton.h"

namespace
{
    class RatioChoiceHandler : public juce::AccessibilityHandler
    {
    public:
        explicit RatioChoiceHandler (RatioButton& b)
            : juce::AccessibilityHandler (b, juce::AccessibilityRole::radioButton,
                                          juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                                  [&b] { b.triggerClick(); })),
              button (b)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            // Lit or not, the key reports itself as checkable, so a reader can tell an unselected
            // choice from a plain button.
            const auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
            return button.getToggleState() ? state.withChecked() : state;
        }

        juce::String getTitle() const override
        {
            // A title set on the component wins; otherwise the ratio written on the key is spoken.
            const auto title = juce::AccessibilityHandler::getTitle();
            return title.isNotEmpty() ? title : button.getButtonText();
        }

        juce::String getHelp() const override { return button.getTooltip(); }

    private:
        RatioButton& button;
    };
}

std::unique_ptr<juce::AccessibilityHandler> RatioButton::createAccessibilityHandler()
{
    return std::make_unique<RatioChoiceHandler> (*this);
}
