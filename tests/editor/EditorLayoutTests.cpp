// Where every child of the 960 x 420 window sits, and that the window keeps
// that one size.
#include "EditorTestSupport.h"

using editortest::EditorFixture;
using Access = EditorTestAccess;

namespace
{
    using Rect = juce::Rectangle<int>;

    // One expected child: a name for failure messages, a way to reach it in a given editor, and
    // its bounds relative to its parent.
    struct Placement
    {
        const char* what;
        std::function<juce::Component&(VodeZeroAudioProcessorEditor&)> component;
        Rect bounds;
    };

    // The array hands out pointers, and a null one for an index out of range, so i must stay
    // within the five buttons, 0 to 4.
    juce::Component& ratioButton (VodeZeroAudioProcessorEditor& e, int i) { return *Access::ratioButtons (e)[i]; }
}

TEST_F (EditorFixture, WindowIsFixedAt960By420)
{
    auto editor = openEditor();

    EXPECT_EQ (editor->getWidth(), 960);
    EXPECT_EQ (editor->getHeight(), 420);
    // What a host asks before offering to resize the window.
    EXPECT_FALSE (editor->isResizable());
}

TEST_F (EditorFixture, EveryChildSitsInItsPlace)
{
    auto editor = openEditor();
    using E = VodeZeroAudioProcessorEditor;

    // The lambdas spell out their return type because a deduced one would drop the reference and
    // try to copy the component. The numbers hang together: a caption at y 122, 14 high, plus a
    // gap of 2 puts the INPUT knob at 138, and ratio buttons 41 high with gaps of 8 step by 49,
    // from 126 to 322. Moving one control usually means moving its neighbours' rows too.
    const Placement table[] = {
        // clang-format off
        { "status link",   [] (E& e) -> juce::Component& { return Access::statusLink (e); },      { 708, 396, 210, 18 } },
        { "AUTO",          [] (E& e) -> juce::Component& { return Access::autoCheckButton (e); }, { 630, 396, 68, 18 } },
        { "INPUT caption", [] (E& e) -> juce::Component& { return Access::caption (e, "INPUT"); }, { 58, 122, 143, 14 } },
        { "INPUT knob",    [] (E& e) -> juce::Component& { return Access::slider (e, "INPUT"); },  { 58, 138, 143, 234 } },
        { "OUTPUT caption",[] (E& e) -> juce::Component& { return Access::caption (e, "OUTPUT"); }, { 213, 122, 143, 14 } },
        { "OUTPUT knob",   [] (E& e) -> juce::Component& { return Access::slider (e, "OUTPUT"); },  { 213, 138, 143, 234 } },
        { "ATTACK caption",[] (E& e) -> juce::Component& { return Access::caption (e, "ATTACK"); }, { 390, 120, 108, 14 } },
        { "ATTACK knob",   [] (E& e) -> juce::Component& { return Access::slider (e, "ATTACK"); },  { 390, 136, 108, 108 } },
        { "RELEASE caption",[] (E& e) -> juce::Component& { return Access::caption (e, "RELEASE"); }, { 390, 248, 108, 14 } },
        { "RELEASE knob",  [] (E& e) -> juce::Component& { return Access::slider (e, "RELEASE"); }, { 390, 264, 108, 108 } },
        { "ratio 4",       [] (E& e) -> juce::Component& { return ratioButton (e, 0); },            { 528, 126, 68, 41 } },
        { "ratio 8",       [] (E& e) -> juce::Component& { return ratioButton (e, 1); },            { 528, 175, 68, 41 } },
        { "ratio 12",      [] (E& e) -> juce::Component& { return ratioButton (e, 2); },            { 528, 224, 68, 41 } },
        { "ratio 20",      [] (E& e) -> juce::Component& { return ratioButton (e, 3); },            { 528, 273, 68, 41 } },
        { "ratio ALL",     [] (E& e) -> juce::Component& { return ratioButton (e, 4); },            { 528, 322, 68, 41 } },
        { "VU meter",      [] (E& e) -> juce::Component& { return Access::vuMeter (e); },         { 630, 118, 276, 150 } },
        { "IN caption",    [] (E& e) -> juce::Component& { return Access::caption (e, "IN"); },   { 630, 360, 46, 12 } },
        { "power switch",  [] (E& e) -> juce::Component& { return Access::powerSwitch (e); },     { 634, 298, 38, 38 } },
        { "MIX caption",   [] (E& e) -> juce::Component& { return Access::caption (e, "MIX"); },  { 822, 274, 84, 14 } },
        { "MIX knob",      [] (E& e) -> juce::Component& { return Access::slider (e, "MIX"); },   { 822, 290, 84, 82 } },
        { "GR",            [] (E& e) -> juce::Component& { return Access::grButton (e); },        { 676, 293, 54, 28 } },
        { "OUT",           [] (E& e) -> juce::Component& { return Access::outButton (e); },       { 676, 325, 54, 28 } },
        { "TRIM",          [] (E& e) -> juce::Component& { return Access::trimButton (e); },      { 734, 309, 84, 28 } },
        // clang-format on
    };

    for (const auto& row : table)
    {
        auto& c = row.component (*editor);
        EXPECT_EQ (c.getBounds(), row.bounds) << row.what;
        // Bounds count from the parent's corner, so they place a child on the window only if the
        // editor itself is that parent.
        EXPECT_EQ (c.getParentComponent(), editor.get()) << row.what;
        // This reads the component's own flag, which works although the editor is never put on a
        // screen here; isShowing() would be false.
        EXPECT_TRUE (c.isVisible()) << row.what;
    }

    // Those are all the visible children; the tooltip window is the one
    // invisible extra.
    int visibleChildren = 0;
    for (auto* child : editor->getChildren())
        visibleChildren += child->isVisible() ? 1 : 0;
    // The loop above checks only what the table lists. The count catches the reverse, a visible
    // child that was added without a row.
    EXPECT_EQ (visibleChildren, (int) std::size (table));
    // A further hidden child would slip past the visible count but fails here.
    EXPECT_EQ (editor->getNumChildComponents(), visibleChildren + 1);
    EXPECT_EQ (Access::tooltipWindow (*editor).getParentComponent(), editor.get());
    EXPECT_FALSE (Access::tooltipWindow (*editor).isVisible());
}

// Rails, header, footer and panels are plain rectangles rather than child components, so the
// placement table cannot cover them.
TEST_F (EditorFixture, PaintedAreasAndPanels)
{
    auto editor = openEditor();
    // This is a copy taken now; it does not follow a later layout pass.
    const auto areas = Access::areas (*editor);

    // The areas tile the 960 px width: the left rail ends at 26, the header runs from there to
    // 934, and the right rail fills the last 26.
    EXPECT_EQ (areas.leftRail, Rect (0, 0, 26, 420));
    EXPECT_EQ (areas.rightRail, Rect (934, 0, 26, 420));
    EXPECT_EQ (areas.header, Rect (26, 0, 908, 84));
    EXPECT_EQ (areas.footer, Rect (42, 390, 876, 30));

    // Order counts, as the vectors are compared element by element. Neighbouring panels are 10 px
    // apart: GAIN ends at 42 + 330 = 372 and TIME starts at 382. All end at y 380, 10 px above the
    // footer.
    const std::vector<std::pair<juce::String, Rect>> panels {
        // clang-format off
        { "GAIN", { 42, 96, 330, 284 } },
        { "TIME", { 382, 96, 124, 284 } },
        { "RATIO", { 516, 96, 92, 284 } },
        { "METER & MIX", { 618, 96, 300, 284 } },
        // clang-format on
    };
    EXPECT_EQ (areas.sections, panels);

    // A second layout pass rebuilds the panels rather than adding to them.
    editor->resized();
    // The areas are fetched again because the earlier copy would still hold the first pass. Had
    // the sections been appended, there would be eight entries instead of four.
    EXPECT_EQ (Access::areas (*editor).sections, panels);
}
