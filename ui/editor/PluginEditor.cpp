/*
 * Opening the editor runs in two stages joined by a message. The constructor builds the content,
 * hides it and starts a worker thread; when the worker has finished, its message arrives in
 * handleMessage, and finishInstallation shows the content, chooses a sound if none was applied and
 * opens the files that waited. The flag "installed" separates the stages and decides whether an
 * opened file is queued or handled at once. Panels hear about MIDI and settings through one
 * listener list, while undo, resets and previews are passed on to the processor.
 */
#include "ui/editor/PluginEditor.h"

#include "content/ContentFolders.h"
#include "content/LogFile.h"
#include "content/SystemOpener.h"
#include "content/VersionCheck.h"
#include "core/Mp3AudioFormat.h"
#include "core/PluginProcessor.h"
#include "core/Synth.h"
#include "ui/editor/ContentComponents.h"
#include "ui/editor/CrashHandler.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/OrderedListeners.h"

namespace
{
// The version check's dialogs: the framework's asynchronous alert windows, without a parent,
// with the information icon.
struct VersionCheckAlerts : quarn::VersionCheck::Presenter
{
    void show (const quarn::VersionCheck::Dialog& dialog, std::function<void (int)> onResult) override
    {
        auto options = juce::MessageBoxOptions()
                           .withIconType (juce::MessageBoxIconType::InfoIcon)
                           .withTitle (dialog.title)
                           .withMessage (dialog.message);
        // A dialog without buttons still gets one, so that the user can close it.
        if (dialog.buttons.isEmpty())
            options = options.withButton (TRANS ("OK"));
        for (const auto& button : dialog.buttons)
            options = options.withButton (button);

        juce::AlertWindow::showAsync (options, std::move (onResult));
    }

    // Passing true keeps the query parameters in the address.
    void openInBrowser (const juce::URL& page) override { quarn::SystemOpener::openWebAddress (page.toString (true)); }
};
} // namespace

// The processor's one use of the editor: defined here, so the engine includes no UI header.
juce::AudioProcessorEditor* TavorineAudioProcessor::createEditor()
{
    // The member is assigned only after the constructor has returned, so nothing that runs during
    // construction can reach the new editor through it.
    editor = new TavorineAudioProcessorEditor (*this);
    return editor;
}

// Runs the factory-content check of one editor opening off the message thread, then tells the
// editor. Runs of several editors are serialised by the content library.
class InstallerThread : public juce::Thread
{
public:
    explicit InstallerThread (TavorineAudioProcessorEditor* e) : juce::Thread ("InstallerThread"), editor (e) {}

    void run() override;

    // Not owned. It stays valid for the whole of run() because the editor's destructor waits for
    // this thread before it takes anything down.
    TavorineAudioProcessorEditor* editor;
};

// Posted by the installer thread when the installation has finished.
class AsyncInstallerMessage : public juce::Message
{
};

void InstallerThread::run()
{
    editor->getProcessor().getPresetManager().createDefaults (false);
    // Components may only be touched on the message thread, so the rest of the work is handed over
    // by a message, which JUCE drops if the editor is gone by then.
    editor->postMessage (new AsyncInstallerMessage());
}

namespace
{
const juce::String bankExtension (quarn::ContentFolders::bankExtension);
const juce::String presetExtension (quarn::ContentFolders::presetExtension);
const juce::String curveExtension (quarn::ContentFolders::curveExtension);
const juce::String sourceExtension (quarn::ContentFolders::sourceExtension);

bool startedWithoutKeyboard()
{
    // The false makes the comparison case-sensitive: "--No-Keyboard" does not count.
    return juce::JUCEApplicationBase::getCommandLineParameterArray().contains ("--no-keyboard", false);
}
} // namespace

TavorineAudioProcessorEditor::TavorineAudioProcessorEditor (TavorineAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setOpaque (true);
    quarn::buildColourTheme();

    // Null when the process has no JUCE top-level window, as can be the case inside a host.
    if (auto* window = juce::TopLevelWindow::getTopLevelWindow (0))
        window->setUsingNativeTitleBar (true);

    quarn::LogFile::getInstance();
    juce::Logger::writeToLog ("Lumivane 2: " + getVersionString());

    // A plug-in must not take over its host's signal handlers.
    if (juce::JUCEApplicationBase::isStandaloneApp())
        quarn::CrashHandler::install (quarn::ContentFolders::getUserRoot());

    createContent();
    addAndMakeVisible (*content);
    // The content was added after the resizer that createContent() made and would otherwise cover
    // it.
    cornerResizer->toFront (false);

    processor.getPresetManager().addListener (this);

    juce::PropertiesFile::Options options;
    options.applicationName = "lumivane2";
    options.filenameSuffix = ".props";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.osxLibrarySubFolder = "Application Support";
    // Must come before the first use of settings() that matters: until the parameters are set
    // there is no file, and the getters fall back to their defaults.
    properties.setStorageParameters (options);

    // The installer is already running, but its message cannot be handled before this constructor
    // gives the message thread back, so hiding the content here cannot undo the showing in
    // finishInstallation().
    content->setVisible (false);
    // Reads the stored choice and sends it through the setter, so listeners registered while the
    // content was built learn it. On a first run this also writes the default "true" to the file.
    setShowBlobby (getShowBlobby());

    // Set before the check starts, so that a result finds a presenter to show it.
    quarn::VersionCheck::setDefaultPresenter (std::make_shared<VersionCheckAlerts>());
    quarn::startAutomaticVersionCheck();

    // What the engine played before this editor existed is of no interest to its panels.
    processor.getMidiMonitorQueue().drain ([] (const juce::MidiMessage&) {});
    startTimerHz (60);
}

TavorineAudioProcessorEditor::~TavorineAudioProcessorEditor()
{
    stopTimer();
    if (installer != nullptr)
    {
        installer->signalThreadShouldExit();
        // The wait has no time limit, because run() uses the editor. run() does not look at the
        // exit flag itself, so closing during an installation lasts until createDefaults()
        // returns.
        installer->waitForThreadToExit (-1);
    }
    processor.getPresetManager().removeListener (this);
    quarn::stopVersionCheck();

    cornerResizer.reset();
    setConstrainer (nullptr);
    installer.reset();
    // Destroyed while the editor is still whole, so panels can still call removeListener() and the
    // other methods on their way out.
    content.reset();
}

void TavorineAudioProcessorEditor::createContent()
{
    // Decided before the content is made, so that panels can ask hasKeyboardLayout() in their
    // constructors.
    keyboardLayout = juce::JUCEApplicationBase::isStandaloneApp() && ! startedWithoutKeyboard();
    content.reset();
    if (keyboardLayout)
        content = std::make_unique<quarn::V2StandaloneComponent> (this, &processor);
    else
        content = std::make_unique<quarn::V2PluginComponent> (this, &processor);

    cornerResizer = std::make_unique<juce::ResizableCornerComponent> (this, &constrainer);
    addAndMakeVisible (*cornerResizer);

    // The largest size is twice the design size, a scale of 2.0; the smallest width gives 321 /
    // 1150, about 0.28.
    constrainer.setSizeLimits (321, 207, 2300, 1480);
    constrainer.setFixedAspectRatio (aspectRatio);
    setConstrainer (&constrainer);

    // This calls resized(), which uses both the content and the corner resizer, so both must exist
    // by now.
    setSize (designWidth, designHeight);
    content->setSize (designWidth, designHeight);

    processor.getPresetManager().isInstalled();

    installed = false;
    installer = std::make_unique<InstallerThread> (this);
    installer->startThread();
}

//==============================================================================
void TavorineAudioProcessorEditor::setKeyboardRenderingActive (bool active)
{
    callListenersInOrder ([active] (Listener& l) { l.keyboardRenderingChanged (active); });
}

void TavorineAudioProcessorEditor::resetProcessor() { processor.getSynth().requestReset(); }

void TavorineAudioProcessorEditor::previewSample (const quarn::AnalysisSample* sample)
{
    // The audio thread holds this lock while it renders a block, so the source cannot change in
    // the middle of one.
    const juce::ScopedLock guard (processor.getCallbackLock());
    processor.getPreviewPlayer().setSource (sample);
}

void TavorineAudioProcessorEditor::addListener (Listener* listener)
{
    // JUCE's list ignores a listener that is already in it, so registering twice does not double
    // the calls.
    if (listener != nullptr)
        listeners.add (listener);
}

void TavorineAudioProcessorEditor::removeListener (Listener* listener) { listeners.remove (listener); }

void TavorineAudioProcessorEditor::callListenersInOrder (const std::function<void (Listener&)>& callback)
{
    quarn::callInRegistrationOrder (listeners, callback, this);
}

bool TavorineAudioProcessorEditor::canUndo() const { return processor.getUndoManager().canUndo(); }
bool TavorineAudioProcessorEditor::canRedo() const { return processor.getUndoManager().canRedo(); }

// The file is opened on the first call and kept by the properties object. The result can be null,
// which callers must check.
juce::PropertiesFile* TavorineAudioProcessorEditor::settings() { return properties.getUserSettings(); }

bool TavorineAudioProcessorEditor::getShowBigView()
{
    auto* file = settings();
    // Anything but the exact text "true" counts as off, as does a missing file or entry.
    return file != nullptr && file->getValue ("showBigView", "false") == "true";
}

void TavorineAudioProcessorEditor::setShowBigView (bool show)
{
    if (auto* file = settings())
    {
        file->setValue ("showBigView", show ? "true" : "false");
        // Writes the change to disk now instead of leaving it to the file's delayed save.
        file->saveIfNeeded();
    }
}

bool TavorineAudioProcessorEditor::getShowBlobby()
{
    auto* file = settings();
    // Unlike the big view, this is on when there is no file or no entry.
    return file == nullptr || file->getValue ("showBlobby", "true") == "true";
}

void TavorineAudioProcessorEditor::setShowBlobby (bool show)
{
    if (auto* file = settings())
    {
        file->setValue ("showBlobby", show ? "true" : "false");
        file->saveIfNeeded();
    }

    // Listeners are told even when there is no file to store the choice in.
    callListenersInOrder ([show] (Listener& l) { l.showBlobbyChanged (show); });
}

//==============================================================================
void TavorineAudioProcessorEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff000000)); }

void TavorineAudioProcessorEditor::resized()
{
    if (content == nullptr)
        return;

    // Only the width sets the scale, as the constrainer keeps the height in proportion: at 575
    // pixels wide it is 0.5, and the content still lays itself out in 1150 x 740. The resizer is
    // not scaled and keeps its 16 pixels.
    content->setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) designWidth));
    content->setBounds (0, 0, designWidth, designHeight);
    cornerResizer->setBounds (getWidth() - 16, getHeight() - 16, 16, 16);
}

bool TavorineAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // The key code's case can differ, so it is lowered first. The command modifier is Ctrl, or Cmd
    // on macOS. Returning false passes other keys on.
    if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode()) != 'z' || ! key.getModifiers().isCommandDown())
        return false;

    // The tree writes parameter values into its undo state on a timer: bring it up to date first.
    processor.getValueTreeState().copyState();
    if (key.getModifiers().isShiftDown())
        processor.getUndoManager().redo();
    else
        processor.getUndoManager().undo();
    // The key counts as handled even when there was nothing to undo or redo.
    return true;
}

//==============================================================================
void TavorineAudioProcessorEditor::presetLoadStarting()
{
    // Components must not be changed from other threads, so a load elsewhere leaves the editor
    // enabled. Both calls of one load must come on the same thread, since only presetLoaded() on
    // the message thread enables the editor again.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        setEnabled (false);
}

void TavorineAudioProcessorEditor::presetLoaded()
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        setEnabled (true);
}

void TavorineAudioProcessorEditor::timerCallback()
{
    // Draining empties the queue, so it is done once per tick and the batch is then given to each
    // listener as its own copy.
    std::vector<juce::MidiMessage> messages;
    messages.reserve ((size_t) processor.getMidiMonitorQueue().getNumReady());
    processor.getMidiMonitorQueue().drain ([&messages] (const juce::MidiMessage& m) { messages.push_back (m); });

    callListenersInOrder ([&messages] (Listener& l) { l.midiMessagesReceived (messages); });
}

void TavorineAudioProcessorEditor::handleMessage (const juce::Message& message)
{
    if (dynamic_cast<const AsyncInstallerMessage*> (&message) != nullptr)
        finishInstallation();
}

void TavorineAudioProcessorEditor::finishInstallation()
{
    // Set before the waiting files are opened, so that a file arriving from now on is opened
    // directly instead of joining a list that is no longer read.
    installed = true;
    content->setVisible (true);

    // Only a processor that has had no sound applied yet gets the default one: a host may have
    // restored a state before ever opening the editor.
    if (! processor.hasAppliedDocument())
    {
        auto& manager = processor.getPresetManager();
        if (! manager.loadPresetByName ("Sarvik", "4 WAY VELLOR"))
        {
            // The named preset could not be loaded, so the first program of the first bank is
            // used.
            manager.selectBankByIndex (0);
            manager.setCurrentProgram (0);
        }
    }

    // Taking the list out of the member leaves it empty, so no file is opened twice. This comes
    // after the default preset, which therefore cannot replace what an opened file brings in.
    const auto waiting = std::exchange (waitingUrls, {});
    for (const auto& url : waiting)
        openUrl (url);
}

//==============================================================================
void TavorineAudioProcessorEditor::handleOpenedUrl (const juce::URL& url)
{
    // Imports write into the folders the installation creates.
    if (! installed)
        waitingUrls.add (url);
    else
        openUrl (url);
}

void TavorineAudioProcessorEditor::openUrl (const juce::URL& url)
{
    resetProcessor();

    const auto file = url.getLocalFile();
    const auto ext = file.getFileExtension();
    // Null in the plug-in layout, also when the standalone program runs without its keyboard.
    // Banks, presets, curves and loops are still imported then, but sources and audio files are
    // ignored.
    auto* standalone = dynamic_cast<quarn::V2StandaloneComponent*> (content.get());
    auto& manager = processor.getPresetManager();

    if (ext == bankExtension)
    {
        manager.importBank (url);
        if (standalone != nullptr)
            standalone->setPresetEditorVisible (true);
    }
    else if (ext == presetExtension)
    {
        manager.importPreset (url);
        if (standalone != nullptr)
            standalone->setPresetEditorVisible (true);
    }
    else if (ext == curveExtension)
    {
        manager.importCurve (url);
    }
    else if (ext == sourceExtension)
    {
        if (standalone != nullptr)
            standalone->openSourceFile (url);
    }
    else if (ext == ".mp3")
    {
        // Tested before the general audio formats, so an ".mp3" file becomes a loop and is not
        // opened as a source.
        copyLoop (file);
    }
    else
    {
        // Serves only to look up which extensions the program can read, here regardless of case;
        // an unknown extension does nothing.
        juce::AudioFormatManager formats;
        registerProgramAudioFormats (formats);
        for (int i = 0; i < formats.getNumKnownFormats(); ++i)
            if (formats.getKnownFormat (i)->getFileExtensions().contains (ext, false) && standalone != nullptr)
                standalone->openSourceFile (url);
    }
}

void TavorineAudioProcessorEditor::copyLoop (const juce::File& file)
{
    if (! file.existsAsFile())
        return;

    // A second "tabla.mp3" becomes "tabla (2).mp3".
    const juce::File loops (quarn::PresetManager::getUserLoopsFolder());
    auto target = loops.getChildFile (file.getFileName());
    // Each try starts from the original name, so with "tabla.mp3" and "tabla (2).mp3" present the
    // next is "tabla (3).mp3". The lowest free number from 2 up is taken, and no existing loop is
    // overwritten.
    for (int n = 2; target.exists(); ++n)
        target = loops.getChildFile (file.getFileNameWithoutExtension() + " (" + juce::String (n) + ")" + file.getFileExtension());
    file.copyFileTo (target);
}
