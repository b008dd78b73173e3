/*
 * Puts the program's own list model behind the framework's list box. The framework talks to the
 * list's forwarder, which hands its calls to the current model, or answers as an empty list while
 * there is none. setModel can therefore swap models without the framework seeing a different one.
 * The cached model serves rows from its last refresh and turns clicks and the Delete key into
 * callbacks with the row's name; after a refresh the list still needs updateContent to take up a
 * changed row count.
 */
#include "ui/toolkit/ListBox.h"

#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/LookAndFeel.h"

namespace quarn
{
juce::Component* ListBoxModel::refreshComponentForRow (int, bool, juce::Component* existing)
{
    // The row hands over the component it had: with none to show, it goes.
    delete existing;
    return nullptr;
}
// Rows count from 0, so row 0 is titled "Row 1".
juce::String ListBoxModel::getNameForRow (int rowNumber) { return "Row " + juce::String (rowNumber + 1); }
void ListBoxModel::listBoxItemClicked (int, const juce::MouseEvent&) {}
void ListBoxModel::listBoxItemDoubleClicked (int, const juce::MouseEvent&) {}
void ListBoxModel::backgroundClicked (const juce::MouseEvent&) {}
void ListBoxModel::selectedRowsChanged (int) {}
void ListBoxModel::deleteKeyPressed (int) {}
void ListBoxModel::returnKeyPressed (int) {}
void ListBoxModel::listWasScrolled() {}
juce::var ListBoxModel::getDragSourceDescription (const juce::SparseSet<int>&) { return {}; }
juce::String ListBoxModel::getTooltipForRow (int) { return {}; }
juce::MouseCursor ListBoxModel::getMouseCursorForRow (int) { return juce::MouseCursor::NormalCursor; }

//==============================================================================
ListBox::ListBox (const juce::String& name, ListBoxModel* m) : juce::ListBox (name, nullptr)
{
    // The base is constructed with null because the forwarder, a member, does not exist until the
    // base is complete.
    juce::ListBox::setModel (&forwarder);
    setModel (m);
}

ListBox::~ListBox()
{
    // Cleared first, so calls the framework makes while it lets go of the forwarder no longer
    // reach the model. The base outlives the forwarder and has to be detached from it here.
    model = nullptr;
    juce::ListBox::setModel (nullptr);
}

void ListBox::setModel (ListBoxModel* newModel)
{
    // Setting the model already in place does nothing, even when its rows have changed;
    // updateContent re-reads them.
    if (model == newModel)
        return;

    // Stored before updateContent, which asks the forwarder, and through it this model, for the
    // row count.
    model = newModel;
    repaint();
    updateContent();
}

void V2CachedListContents::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (onClick)
        onClick (nameAt (row), row);
}

void V2CachedListContents::deleteKeyPressed (int row)
{
    // The callback also runs for a row outside the last read, and then gets an empty name.
    if (onDelete)
        onDelete (nameAt (row), row);
}

void paintBrowserRow (juce::Graphics& g, int width, int height, juce::Colour fill, const juce::String& text, int textWidth)
{
    g.setColour (fill);
    g.fillRect (0, 0, width, height);
    g.setColour (getThemeColour ("text"));
    g.setFont (getSharedFont (16.0f));
    // Text too long for textWidth ends in an ellipsis. As it starts at x 5, a row 200 wide has
    // room for a textWidth of 195.
    g.drawText (text, 5, 0, textWidth, height, juce::Justification::centredLeft, true);
}

void V2EditorListBox::prepareAsBrowserList()
{
    setRowSelectedOnMouseDown (false);
    setMultipleSelectionEnabled (false);
    setRowHeight (24);
    setColour (juce::ListBox::backgroundColourId, getThemeColour ("screenBackground"));
    setColour (juce::ListBox::outlineColourId, getThemeColour ("buttonBorder"));
}

void V2EditorListBox::colourChanged()
{
    // The base sets the opacity from the background colour, so the two calls below have to follow
    // it.
    ListBox::colourChanged();
    // An opaque component that paints nothing would leave whatever was drawn there before.
    setOpaque (false);
    getViewport()->setOpaque (false);
}

//==============================================================================
int ListBox::Forwarder::getNumRows() { return owner.model != nullptr ? owner.model->getNumRows() : 0; }

void ListBox::Forwarder::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (owner.model != nullptr)
        owner.model->paintListBoxItem (row, g, width, height, selected);
}

juce::Component* ListBox::Forwarder::refreshComponentForRow (int row, bool selected, juce::Component* existing)
{
    if (owner.model != nullptr)
        return owner.model->refreshComponentForRow (row, selected, existing);
    // A model would have taken over this component; without one its ownership ends here, or it
    // would leak.
    delete existing;
    return nullptr;
}

juce::String ListBox::Forwarder::getNameForRow (int row)
{
    return owner.model != nullptr ? owner.model->getNameForRow (row) : juce::ListBoxModel::getNameForRow (row);
}

void ListBox::Forwarder::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (owner.model != nullptr)
        owner.model->listBoxItemClicked (row, e);
}

void ListBox::Forwarder::listBoxItemDoubleClicked (int row, const juce::MouseEvent& e)
{
    if (owner.model != nullptr)
        owner.model->listBoxItemDoubleClicked (row, e);
}

void ListBox::Forwarder::backgroundClicked (const juce::MouseEvent& e)
{
    if (owner.model != nullptr)
        owner.model->backgroundClicked (e);
}

void ListBox::Forwarder::selectedRowsChanged (int lastRowSelected)
{
    if (owner.model != nullptr)
        owner.model->selectedRowsChanged (lastRowSelected);
}

void ListBox::Forwarder::deleteKeyPressed (int lastRowSelected)
{
    if (owner.model != nullptr)
        owner.model->deleteKeyPressed (lastRowSelected);
}

void ListBox::Forwarder::returnKeyPressed (int lastRowSelected)
{
    if (owner.model != nullptr)
        owner.model->returnKeyPressed (lastRowSelected);
}

void ListBox::Forwarder::listWasScrolled()
{
    if (owner.model != nullptr)
        owner.model->listWasScrolled();
}

juce::var ListBox::Forwarder::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    return owner.model != nullptr ? owner.model->getDragSourceDescription (rows) : juce::var();
}

juce::String ListBox::Forwarder::getTooltipForRow (int row)
{
    return owner.model != nullptr ? owner.model->getTooltipForRow (row) : juce::String();
}

juce::MouseCursor ListBox::Forwarder::getMouseCursorForRow (int row)
{
    return owner.model != nullptr ? owner.model->getMouseCursorForRow (row) : juce::MouseCursor (juce::MouseCursor::NormalCursor);
}
} // namespace quarn
