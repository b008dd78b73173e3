#include "ui/editor/PluginEditor.h"

#include "content/PresetManager.h"
#include "content/VersionCheck.h"
#include "core/PluginProcessor.h"

#include <LumivaneBinaryData.h>

namespace
{
// Migrates old folders, installs the factory content when it is missing and creates the user
// folders, off the message thread.
class InstallerThread : public juce::Thread
{
public:
    explicit InstallerThread (quarn::PresetManager& m) : juce::Thread ("InstallerThread"), manager (m) {}
    void run() override { manager.createDefaults (false); }

private:
    quarn::PresetManager& manager;
};
} // namespace

TavorineAudioProcessorEditor::TavorineAudioProcessorEditor (TavorineAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p),
      typeface (juce::Typeface::createSystemTypefaceFor (LumivaneBinary::LatoRegular_ttf, LumivaneBinary::LatoRegular_ttfSize))
{
    setSize (960, 600);

    installer = std::make_unique<InstallerThread> (p.getPresetManager());
    installer->startThread();

    // Standalone program only (the call checks); the last step of the constructor.
    quarn::startAutomaticVersionCheck();
}

TavorineAudioProcessorEditor::~TavorineAudioProcessorEditor()
{
    installer->waitForThreadToExit (-1);
    quarn::stopVersionCheck();
}

void TavorineAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1b1d22));
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (typeface).withHeight (28.0f));
    g.drawText ("Lumivane Studio", getLocalBounds().removeFromTop (getHeight() / 2), juce::Justification::centredBottom);
    g.setFont (juce::Font (typeface).withHeight (16.0f));
    g.drawText (getVersionString(), getLocalBounds().removeFromBottom (getHeight() / 2), juce::Justification::centredTop);
}
