/*
 * Drives a list box with key presses, pointer presses, drags and direct calls, then checks the
 * selection it holds against the reports its model received. The fixture ties one recording model
 * to one list; a test sets the row count through layout(), acts on the list, and reads the
 * recorded vectors and counters. Those records pile up over a test, so a test clears them or looks
 * at the last entry when only the latest action matters. The last two tests stand apart from the
 * fixture and check the model's defaults and the number of model reads during painting.
 */
#include "support/UiDriver.h"
#include "support/UiSnapshot.h"
#include "ui/toolkit/ListBox.h"

#include <gtest/gtest.h>

using namespace lumivane::test;

namespace
{
// Rows named "Row 1" ... as the model's defaults name them; every report recorded.
struct RecordingModel : quarn::ListBoxModel
{
    // Changing this alone tells the list nothing; updateContent() must follow before the list is
    // expected to act on the new count.
    int rows = 0;
    std::vector<int> selectionChanges, clicks, doubleClicks, deletes, returns;
    int backgroundClicks = 0, scrolls = 0;

    int getNumRows() override { return rows; }
    void paintListBoxItem (int, juce::Graphics& g, int, int, bool selected) override
    {
        g.fillAll (selected ? juce::Colours::orange : juce::Colours::darkgrey);
    }
    void selectedRowsChanged (int last) override { selectionChanges.push_back (last); }
    void listBoxItemClicked (int row, const juce::MouseEvent&) override { clicks.push_back (row); }
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override { doubleClicks.push_back (row); }
    void backgroundClicked (const juce::MouseEvent&) override { ++backgroundClicks; }
    void deleteKeyPressed (int last) override { deletes.push_back (last); }
    void returnKeyPressed (int last) override { returns.push_back (last); }
    void listWasScrolled() override { ++scrolls; }
};

// A list of visibleRows whole rows of 22 pixels, driven on its own.
struct ListFixture : ::testing::Test
{
    RecordingModel model;
    // Declared after the model it points to, so it is destroyed first and never holds a pointer to
    // a dead model.
    quarn::ListBox list { "List", &model };

    // Sizes the list to whole rows, so layout (20, 5) at 22 pixels a row gives a height of 110.
    // The row count goes in before updateContent(), which makes the list take it up.
    void layout (int rows, int visibleRows)
    {
        model.rows = rows;
        list.setBounds (0, 0, 200, visibleRows * list.getRowHeight());
        list.setVisible (true);
        list.updateContent();
    }

    // Asks for the row's place relative to the list's own corner, so the point stays right after
    // scrolling. Unscrolled, row 1 spans 22 to 44 and its centre lies at y = 33.
    juce::Point<float> rowCentre (UiDriver& ui, int row)
    {
        const auto area = list.getRowPosition (row, true);
        return ui.pointIn (list, area.getCentre().toFloat());
    }

    // Probes one pixel inside the corner, so a row that is partly scrolled off the top still
    // counts as the top row.
    int topRow() { return list.getRowContainingPosition (1, 1); }
};
} // namespace

TEST_F (ListFixture, AnEmptyListHasNoSelectionAndKeysSelectNothing)
{
    layout (0, 5);
    UiDriver ui (list);
    EXPECT_EQ (list.getSelectedRow(), -1);
    for (const auto key : { juce::KeyPress::downKey, juce::KeyPress::upKey, juce::KeyPress::pageDownKey, juce::KeyPress::endKey })
        ui.key (juce::KeyPress (key));
    // Select-all needs multiple selection, so it is switched on first; the shortcut then fails to
    // select only because there are no rows.
    list.setMultipleSelectionEnabled (true);
    ui.key (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (list.getSelectedRow(), -1);
    EXPECT_EQ (list.getNumSelectedRows(), 0);
    EXPECT_TRUE (model.selectionChanges.empty());

    // Requests outside the rows select nothing either.
    list.selectRow (3);
    EXPECT_EQ (list.getSelectedRow(), -1);
}

TEST_F (ListFixture, AModelThatShrinksBelowTheSelectionLosesItAndIsTold)
{
    layout (10, 5);
    list.selectRow (7);
    // Drops the report caused by selectRow (7), so the comparison below sees only what
    // updateContent() sends.
    model.selectionChanges.clear();

    model.rows = 3;
    list.updateContent();
    EXPECT_EQ (list.getSelectedRow(), -1);
    EXPECT_EQ (list.getLastRowSelected(), -1);
    // Comparing the whole vector also proves that the loss is reported once, with -1 as the last
    // selected row.
    EXPECT_EQ (model.selectionChanges, std::vector<int> { -1 });

    // A selection that still fits stays, untold.
    list.selectRow (1);
    model.selectionChanges.clear();
    // Two rows leave 0 and 1 valid, so the selected row 1 is the last one that still fits.
    model.rows = 2;
    list.updateContent();
    EXPECT_EQ (list.getSelectedRow(), 1);
    EXPECT_TRUE (model.selectionChanges.empty());
}

TEST_F (ListFixture, RowHeightsBelowOnePixelBecomeOne)
{
    // 0 and -5 are raised to 1, while 1 is the smallest height kept as asked and 24 passes through
    // unchanged.
    for (const auto [asked, kept] : { std::pair { 0, 1 }, std::pair { -5, 1 }, std::pair { 1, 1 }, std::pair { 24, 24 } })
    {
        list.setRowHeight (asked);
        EXPECT_EQ (list.getRowHeight(), kept) << asked;
    }
}

TEST_F (ListFixture, KeysMoveTheSelectionAPageAtATimeAndReport)
{
    layout (20, 5);
    UiDriver ui (list);
    list.selectRow (0);

    ui.key (juce::KeyPress (juce::KeyPress::pageDownKey));
    // A page is the five visible rows: 0 + 5 selects row 5, and the view scrolls until that row is
    // at the top.
    EXPECT_EQ (list.getSelectedRow(), 5);
    EXPECT_EQ (topRow(), 5);
    EXPECT_GT (model.scrolls, 0);

    struct Step
    {
        int key;
        int selected;
    };
    // Each step starts where the one before ended: 5, 6, 5, 0, 19, 19, 0, 0. The repeated 19 and 0
    // show that the arrow keys stop at the ends and do not wrap, so the order of the steps
    // matters.
    for (const auto step : { Step { juce::KeyPress::downKey, 6 }, Step { juce::KeyPress::upKey, 5 }, Step { juce::KeyPress::pageUpKey, 0 },
                             Step { juce::KeyPress::endKey, 19 }, Step { juce::KeyPress::downKey, 19 }, Step { juce::KeyPress::homeKey, 0 },
                             Step { juce::KeyPress::upKey, 0 } })
    {
        ui.key (juce::KeyPress (step.key));
        EXPECT_EQ (list.getSelectedRow(), step.selected) << step.key;
    }
    EXPECT_EQ (topRow(), 0);

    list.selectRow (4);
    ui.key (juce::KeyPress (juce::KeyPress::returnKey));
    ui.key (juce::KeyPress (juce::KeyPress::deleteKey));
    ui.key (juce::KeyPress (juce::KeyPress::backspaceKey));
    EXPECT_EQ (model.returns, std::vector<int> { 4 });
    // Delete and backspace both arrive at deleteKeyPressed, hence row 4 twice.
    EXPECT_EQ (model.deletes, (std::vector<int> { 4, 4 }));
    EXPECT_EQ (model.selectionChanges.back(), 4);
}

TEST_F (ListFixture, APressSelectsAtOnceOrOnReleaseAndAScrollDragNever)
{
    layout (20, 5);
    UiDriver ui (list);

    // Select on mouse-down (the default): an unselected row at the press, reported as a click.
    ui.press (rowCentre (ui, 1));
    EXPECT_EQ (list.getSelectedRow(), 1);
    EXPECT_EQ (model.clicks, std::vector<int> { 1 });
    ui.release();

    // The selected row itself selects and reports on release.
    ui.press (rowCentre (ui, 1));
    // Still one click while the button is down; the second is added by the release.
    EXPECT_EQ (model.clicks.size(), 1u);
    ui.release();
    EXPECT_EQ (model.clicks, (std::vector<int> { 1, 1 }));

    // From here even an unselected row waits for the release, so row 1 stays selected while row 3
    // is held down.
    list.setRowSelectedOnMouseDown (false);
    ui.press (rowCentre (ui, 3));
    EXPECT_EQ (list.getSelectedRow(), 1);
    ui.release();
    EXPECT_EQ (list.getSelectedRow(), 3);
    EXPECT_EQ (model.clicks.back(), 3);

    // A press that becomes a drag of the view selects nothing and reports no click.
    list.getViewport()->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    const auto clicks = model.clicks.size();
    const auto from = rowCentre (ui, 4);
    ui.press (from);
    // Row 4's centre is at y = 99, so moving up 60 pixels ends at 39, nearly three rows higher.
    // The content follows the pointer upwards, which brings a later row to the top. Selection on
    // mouse-down is still off here, so the press itself selects nothing either.
    ui.moveTo (from.translated (0.0f, -60.0f), 12);
    ui.release();
    EXPECT_EQ (list.getSelectedRow(), 3);
    EXPECT_EQ (model.clicks.size(), clicks);
    EXPECT_GT (topRow(), 0);
}

TEST_F (ListFixture, DoubleClicksAndBackgroundClicksReachTheModel)
{
    layout (2, 5);
    UiDriver ui (list);
    ui.doubleClick (rowCentre (ui, 0));
    EXPECT_EQ (model.doubleClicks, std::vector<int> { 0 });
    // Two rows end at y = 44 and the list is 110 high, so y = 100 lies inside the list but below
    // its last row.
    ui.click (ui.pointIn (list, { 100.0f, 100.0f }));
    EXPECT_EQ (model.backgroundClicks, 1);

    const auto picture = writeSnapshot (list, "list-box");
    // The double click left row 0 selected, so its centre at y = 11 has the model's selected
    // colour and row 1's centre at y = 33 the plain one.
    EXPECT_EQ (picture.getPixelAt (100, 11), juce::Colours::orange);
    EXPECT_EQ (picture.getPixelAt (100, 33), juce::Colours::darkgrey);
}

TEST_F (ListFixture, AModelChangeOrNoModelAtAllShowsWhatItHas)
{
    layout (4, 5);
    EXPECT_EQ (list.getModel(), &model);
    // Counts the rows that fit the height, 110 / 22 = 5, not the four the model has.
    EXPECT_EQ (list.getNumRowsOnScreen(), 5);

    RecordingModel other;
    other.rows = 9;
    list.setModel (&other);
    EXPECT_EQ (list.getModel(), &other);
    // Row 8 exists only in the new model, so selecting it shows that setModel() took up the new
    // row count without a separate updateContent().
    list.selectRow (8);
    EXPECT_EQ (list.getSelectedRow(), 8);

    // Removing the model clears the selection. It also lets go of the local model, which dies at
    // the end of this test while the fixture's list lives on.
    list.setModel (nullptr);
    EXPECT_EQ (list.getSelectedRow(), -1);
    UiDriver ui (list);
    ui.key (juce::KeyPress (juce::KeyPress::downKey));
    ui.click (ui.pointIn (list, { 100.0f, 10.0f }));
    EXPECT_EQ (list.getSelectedRow(), -1);
    writeSnapshot (list, "list-box-empty");
}

TEST (ListBoxModel, TheDefaultsNameRowsAndDescribeNoDrag)
{
    // Overrides just these two methods, so the calls below reach the base class defaults.
    struct Minimal : quarn::ListBoxModel
    {
        int getNumRows() override { return 1; }
        void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    } model;
    // Rows count from 0 but names count from 1, so row 41 is "Row 42".
    EXPECT_EQ (model.getNameForRow (0), "Row 1");
    EXPECT_EQ (model.getNameForRow (41), "Row 42");
    EXPECT_TRUE (model.getDragSourceDescription ({}).isVoid());
    EXPECT_TRUE (model.getTooltipForRow (0).isEmpty());
    EXPECT_EQ (model.refreshComponentForRow (0, false, new juce::Component()), nullptr);
}

TEST (EditorListBox, PaintingNeverReadsTheModel)
{
    struct Counting : quarn::ListBoxModel
    {
        int reads = 0;
        // The comma operator counts the call first and then returns 3.
        int getNumRows() override { return ++reads, 3; }
        void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    } model;

    quarn::V2EditorListBox list ("Editor", &model);
    list.setBounds (0, 0, 100, 100);
    // Setting up may read the model, so the baseline is taken after it and only reads during
    // painting count.
    const int afterSetup = model.reads;
    // A snapshot paints at once, without a message loop. A single read in each paint would raise
    // the count by 100.
    for (int i = 0; i < 100; ++i)
        list.createComponentSnapshot (list.getLocalBounds());
    EXPECT_EQ (model.reads, afterSetup);
}
