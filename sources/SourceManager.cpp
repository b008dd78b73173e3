#include "sources/SourceManager.h"

#include "content/ContentFolders.h"
#include "core/PluginProcessor.h"
#include "ui/toolkit/ColourTheme.h"

namespace quarn
{
namespace
{
    // Slot index k is the parameter "model" + (k + 1); letters and colours run A, D, B, C.
    constexpr const char* slotLetters[] = { "A", "D", "B", "C" };
    constexpr const char* slotColours[] = { "source1", "source4", "source2", "source3" };
    // The order of the slot buttons in the top row: A, B, C, D.
    constexpr int rowOrder[] = { 0, 2, 3, 1 };

    juce::String slotId (int index) { return "model" + juce::String (index + 1); }
} // namespace

V2SourceManager::V2SourceManager (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p)
    : V2ComponentHelper (e, p), closeLook (getThemeColour ("buttonOn"), getThemeColour ("buttonOff"))
{
    for (int k = 0; k < numSlots; ++k)
    {
        slotLooks[(size_t) k] = std::make_unique<LookAndFeel::V2Button> (getThemeColour ("buttonOn"), getThemeColour ("buttonOff"));
        slotLooks[(size_t) k]->setColour (juce::TextButton::buttonOnColourId, getThemeColour (slotColours[k]));
    }
    setAccentColour (getThemeColour ("source1"));

    closeButton = createTextButton ("Close", closeLook);
    closeButton->setClickingTogglesState (false);
    closeButton->onClick = [this] { hidePage(); };

    sourcePicker = std::make_unique<V2SourcePicker> (editor, processor);
    sourcePicker->addListener (this);
    addAndMakeVisible (*sourcePicker);

    for (int k = 0; k < numSlots; ++k)
    {
        auto& button = slotButtons[(size_t) k];
        button = createTextButton (slotLetters[k], *slotLooks[(size_t) k]);
        button->setClickingTogglesState (false);
        button->onClick = [this, k] { slotClicked (k); };
    }
}

V2SourceManager::~V2SourceManager()
{
    sourcePicker->removeListener (this);
    for (auto& button : slotButtons)
        button->setLookAndFeel (nullptr);
    closeButton->setLookAndFeel (nullptr);
    for (int k = numSlots; --k >= 0;)
        slotButtons[(size_t) k].reset();
    for (int k = numSlots; --k >= 0;)
        slotLooks[(size_t) k].reset();
    sourcePicker.reset();
    closeButton.reset();
}

std::unique_ptr<juce::TextButton> V2SourceManager::createTextButton (const juce::String& text, juce::LookAndFeel& look)
{
    auto button = std::make_unique<juce::TextButton> (text);
    button->setLookAndFeel (&look);
    button->setClickingTogglesState (true);
    addAndMakeVisible (*button);
    return button;
}

juce::RangedAudioParameter* V2SourceManager::slotParameterAt (int index) const
{
    return processor->getValueTreeState().getParameter (slotId (index));
}

void V2SourceManager::showForParameter (const juce::URL& file, juce::RangedAudioParameter* parameter)
{
    slotParameter = parameter;
    setVisible (true);
    toFront (true);
    sourcePicker->setSlotParameter (parameter);

    if (! file.isEmpty())
    {
        // The extension from the last dot of the file's name, letter case counting.
        const auto name = file.getLocalFile().getFileName();
        const auto extension = name.containsChar ('.') ? name.fromLastOccurrenceOf (".", true, false) : juce::String();
        if (extension == ContentFolders::sourceExtension)
            sourcePicker->importSourceFile (file);
        else
            juce::Logger::writeToLog ("Source manager: no sample editor to open " + file.toString (false));
    }
    sourcePicker->setVisible (true);

    for (int k = 0; k < numSlots; ++k)
    {
        auto& button = *slotButtons[(size_t) k];
        button.setVisible (sourcePicker->isVisible());
        button.setToggleState (slotParameter != nullptr && slotParameter == slotParameterAt (k), juce::dontSendNotification);
    }
    updateSlotColours();
}

void V2SourceManager::sourceEditRequested (const juce::String& path)
{
    juce::Logger::writeToLog ("Source manager: no sample editor to edit " + path);
}

void V2SourceManager::slotClicked (int index)
{
    slotParameter = slotParameterAt (index);
    for (int k = 0; k < numSlots; ++k)
        slotButtons[(size_t) k]->setToggleState (k == index, juce::dontSendNotification);
    sourcePicker->attachParameter (slotParameter);
    updateSlotColours();
    repaint();
}

void V2SourceManager::updateSlotColours()
{
    auto accent = accentColour;
    if (slotParameter != nullptr)
        for (int k = 0; k < numSlots; ++k)
            if (slotParameter->getParameterID() == slotId (k))
                accent = getThemeColour (slotColours[k]);

    setAccentColour (accent);
    sourcePicker->setAccentColour (accent);
}

void V2SourceManager::hidePage()
{
    closeButton->setToggleState (false, juce::dontSendNotification);
    setVisible (false);
    toBack();
}

void V2SourceManager::setAccentColour (juce::Colour colour)
{
    accentColour = colour;
    closeLook.setColour (juce::TextButton::buttonOnColourId, colour);
    repaint();
}

void V2SourceManager::paint (juce::Graphics& g) { g.fillAll (getThemeColour ("componentBackground")); }

void V2SourceManager::resized()
{
    updateLayoutMetrics();
    const int u = fontSize, padX = spacingX, padY = spacingY;

    closeButton->setBounds (padX, padY, 4 * u, u);
    int x = closeButton->getRight() + 2;
    for (const int k : rowOrder)
    {
        slotButtons[(size_t) k]->setBounds (x, padY, 2 * u, u);
        x = slotButtons[(size_t) k]->getRight() + 2;
    }

    const int barRight = padX + padX + 8 * u + 8;
    sourcePicker->referenceHeight = referenceHeight;
    sourcePicker->setBounds (barRight, closeButton->getBottom(), getWidth() - barRight, getHeight() - 2 * u);
}
} // namespace quarn
