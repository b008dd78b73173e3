#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quarn
{
// What a list box shows and how it reports: the rows, their painting and the user's actions.
// The defaults do nothing; no model of the program describes row drags.
class ListBoxModel
{
public:
    virtual ~ListBoxModel() = default;

    virtual int getNumRows() = 0;
    virtual void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) = 0;
    // A component to show in the row in place of painting, or null.
    virtual juce::Component* refreshComponentForRow (int rowNumber, bool isRowSelected, juce::Component* existingComponentToUpdate);
    // The row's accessible title.
    virtual juce::String getNameForRow (int rowNumber);
    virtual void listBoxItemClicked (int row, const juce::MouseEvent&);
    virtual void listBoxItemDoubleClicked (int row, const juce::MouseEvent&);
    virtual void backgroundClicked (const juce::MouseEvent&);
    virtual void selectedRowsChanged (int lastRowSelected);
    virtual void deleteKeyPressed (int lastRowSelected);
    virtual void returnKeyPressed (int lastRowSelected);
    virtual void listWasScrolled();
    virtual juce::var getDragSourceDescription (const juce::SparseSet<int>& rowsToDescribe);
    virtual juce::String getTooltipForRow (int row);
    virtual juce::MouseCursor getMouseCursorForRow (int row);
};

// The scrolling list of every browser: the framework's list box, driven by a ListBoxModel, with
// its selection, mouse, keyboard, scrolling and accessibility rules. A drag that a model starts
// may always be dropped on other windows.
//
// The model outlives the list (or is replaced by null first). Message thread only.
class ListBox : public juce::ListBox
{
public:
    explicit ListBox (const juce::String& name = {}, ListBoxModel* initialModel = nullptr);
    ~ListBox() override;

    // A different model is stored, the list repaints and re-reads its content.
    void setModel (ListBoxModel* newModel);
    ListBoxModel* getModel() const noexcept { return model; }

private:
    // The framework's model interface, forwarding to the model of this list.
    class Forwarder : public juce::ListBoxModel
    {
    public:
        explicit Forwarder (ListBox& o) : owner (o) {}

        int getNumRows() override;
        void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
        juce::Component* refreshComponentForRow (int rowNumber, bool isRowSelected, juce::Component* existing) override;
        juce::String getNameForRow (int rowNumber) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;
        void backgroundClicked (const juce::MouseEvent& e) override;
        void selectedRowsChanged (int lastRowSelected) override;
        void deleteKeyPressed (int lastRowSelected) override;
        void returnKeyPressed (int lastRowSelected) override;
        void listWasScrolled() override;
        juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;
        juce::String getTooltipForRow (int row) override;
        juce::MouseCursor getMouseCursorForRow (int row) override;

    private:
        ListBox& owner;
    };

    ListBoxModel* model = nullptr;
    Forwarder forwarder { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListBox)
};

// The rows of a browser's list as last read: the model reads them only when its page calls
// refresh, never while the list paints (every paint asks for the number of rows).
class V2CachedListContents : public ListBoxModel
{
public:
    using RowCallback = std::function<void (const juce::String& name, int row)>;

    void refresh() { names = read(); }
    // The name at the row; empty outside the rows.
    juce::String nameAt (int row) const { return juce::isPositiveAndBelow (row, names.size()) ? names[row] : juce::String(); }

    int getNumRows() override { return names.size(); }
    // A click or the Delete key on a row hands its name and row to onClick / onDelete, when set.
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void deleteKeyPressed (int lastRowSelected) override;

    juce::StringArray names;
    RowCallback onClick;
    RowCallback onDelete;

protected:
    virtual juce::StringArray read() const = 0;
};

// The list of the preset editor. Its rows are re-read from the model only when its owner calls
// updateContent (a model keeps its rows between refreshes); it paints no background of its own,
// so what lies behind it shows below the last row, whatever its background colour.
// A browser list's row: the fill, then the text in the shared typeface at height 16, from 5
// pixels in and textWidth wide.
void paintBrowserRow (juce::Graphics& g, int width, int height, juce::Colour fill, const juce::String& text, int textWidth);

class V2EditorListBox : public ListBox
{
public:
    using ListBox::ListBox;

    // A browser's list: rows selected (and clicks reported) on release, one row at a time, 24
    // pixels high, in the theme's list colours.
    void prepareAsBrowserList();

    void paint (juce::Graphics&) override {}
    void colourChanged() override;
};
} // namespace quarn
