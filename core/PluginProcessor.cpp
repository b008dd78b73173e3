/*
 * Builds the processor's long-lived objects, answers the host and turns each audio block into
 * sound. A block takes one of three routes: recording comes first, then sample preview, then
 * synthesis, where keyboard and host MIDI are merged before the arpeggiator and the synth see
 * them. Presets and host state pass through PresetDocument, while curve and modulation edits are
 * forwarded to the synth's voice manager. The objects refer to one another by raw pointer or
 * reference, so the order in which the constructor makes them and the destructor drops them
 * matters. prepareToPlay has to run before blocks arrive, since it sizes the players, the recorder
 * and the MIDI scratch buffer.
 */
#include "core/PluginProcessor.h"

#include "content/LogFile.h"
#include "content/PresetManager.h"
#include "core/MessageThread.h"
#include "core/ParameterChoices.h"
#include "core/PresetDocument.h"
#include "core/ScopeFeed.h"
#include "core/Synth.h"

juce::String getVersionString()
{
    return juce::String ("1.1.4") + "." + "e4f77bb" + " REL";
}

// Both layouts have one stereo input and one stereo output, enabled by default. Only the input's
// name differs, so processBlock can read input bus 0 in either case.
juce::AudioProcessor::BusesProperties TavorineAudioProcessor::makeBusesProperties()
{
    if (juce::JUCEApplicationBase::isStandaloneApp())
        return BusesProperties()
            .withInput ("Input", juce::AudioChannelSet::stereo(), true)
            .withOutput ("Output", juce::AudioChannelSet::stereo(), true);

    return BusesProperties()
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true);
}

TavorineAudioProcessor::TavorineAudioProcessor (int pluginTypeCode)
    : juce::AudioProcessor (makeBusesProperties())
{
    if (auto* log = quarn::LogFile::getInstance())
        log->writeBanner();
    juce::Logger::writeToLog ("Lumivane 2: " + getVersionString());
    juce::Logger::writeToLog ("Component: " + juce::String (pluginTypeCode));

    presetManager = std::make_unique<quarn::PresetManager> (*this);
    // The standalone program's editor opens with it and installs the factory content: the
    // default sound's factory sources are on their way, not missing.
    if (juce::JUCEApplicationBase::isStandaloneApp())
        quarn::PresetManager::expectInstallation();
    // The lambda captures nothing, so the provider stays callable after this processor is gone.
    quarn::ParameterChoices::setSourceFileProvider ([] (bool rescan) { return quarn::PresetManager::getAllSources (rescan); });
    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, &undoManager);
    analyser = std::make_unique<ScopeFeed>();
    recorder = std::make_unique<AudioRecorder>();
    // The synth keeps company with the tree through a raw pointer, so the tree has to exist first.
    synth = std::make_unique<quarn::Synth> (valueTreeState.get(), *this);
    synth->initialise();
    // JUCE wants parameters added to the tree before its state is assigned, hence the assignment
    // after the synth has been constructed and initialised.
    valueTreeState->state = juce::ValueTree ("lumivane2SynthParameters");
    synth->mirrorSharedReverbSettings();
    quarn::ParameterChoices::addSourceSlotOwner (*valueTreeState, [this] { followSourceSlots(); });
}

// Tears down in dependency order. The slot callback goes first because it uses both the tree and
// the synth, the synth goes before the tree whose pointer it was given, and a running recording is
// stopped before its recorder is destroyed.
TavorineAudioProcessor::~TavorineAudioProcessor()
{
    quarn::ParameterChoices::removeSourceSlotOwner (*valueTreeState);
    loopPlayer.releaseBuffer();
    previewPlayer.setSource (nullptr);
    presetManager.reset();
    if (recorder != nullptr)
        recorder->stop();
    recorder.reset();
    analyser.reset();
    synth.reset();
    undoManager.clearUndoHistory();
    valueTreeState.reset();
}

// The output must be stereo or disabled, while the input may also be mono. With a disabled output,
// processBlock finds no output channels and skips rendering.
bool TavorineAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    const auto input = layouts.getMainInputChannelSet();

    const bool outputOk = output == juce::AudioChannelSet::stereo() || output.isDisabled();
    const bool inputOk = input == juce::AudioChannelSet::stereo() || input == juce::AudioChannelSet::mono() || input.isDisabled();
    return outputOk && inputOk;
}

void TavorineAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    currentSampleRate = sampleRate;
    currentBlockSize = maximumBlockSize;

    // Big enough for a block of keyboard MIDI, a panic burst included, without growing on the
    // audio thread.
    localMidi.ensureSize (Fretless_blockMidiBytes);

    recorder->prepare (getTotalNumInputChannels(), maximumBlockSize);
    previewPlayer.prepare (sampleRate, maximumBlockSize);
    loopPlayer.prepare (sampleRate, maximumBlockSize);
    synth->prepare (sampleRate, maximumBlockSize);
    // Resetting after preparing makes playback start without notes left over from an earlier run.
    synth->reset();
}

void TavorineAudioProcessor::beginUndoStep()
{
    // The returned copy is dropped; the call is made for its side effect of writing pending
    // parameter values into the tree's state.
    valueTreeState->copyState();
    undoManager.beginNewTransaction();
}

void TavorineAudioProcessor::releaseResources() { synth->reset(); }

void TavorineAudioProcessor::reset() { synth->reset(); }

// Releases held notes once, on the block that enters recording or preview, because the synth is
// not rendered there and could not play their note-offs. Synthesis to recording releases,
// recording to recording does nothing, recording to preview releases again. Going back to
// synthesis releases nothing.
void TavorineAudioProcessor::enterPath (BlockPath path)
{
    if (path != lastPath && path != BlockPath::synthesis)
        synth->releaseHeldNotes();

    lastPath = path;
}

void TavorineAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    audioEngineRan = true;
    synth->beginBlock (isNonRealtime());

    // Both are views into the host's buffer, and input and output channels can share memory. The
    // input therefore has to be recorded before the output is cleared.
    auto input = getBusBuffer (buffer, true, 0);
    auto output = getBusBuffer (buffer, false, 0);
    const int numSamples = buffer.getNumSamples();

    if (recorder->isRecording())
    {
        enterPath (BlockPath::recording);

        if (input.getNumChannels() > 0)
            recorder->recordBlock (input);

        output.clear();
        midi.clear();
        return;
    }

    if (previewPlayer.hasSource())
    {
        enterPath (BlockPath::preview);

        input.clear();
        output.clear();
        if (output.getNumChannels() > 0)
            previewPlayer.render (output);

        midi.clear();
        return;
    }

    enterPath (BlockPath::synthesis);

    // localMidi holds only this block's keyboard events. They are added to the host's events for
    // the synth, and are needed again at the end as the block's MIDI output.
    localMidi.clear();
    synth->flushKeyboardMidi (localMidi, 0, numSamples);
    midi.addEvents (localMidi, 0, numSamples, 0);

    input.clear();
    output.clear();

    // Without a play head, a position or a tempo, setTempo is not called for this block.
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm())
                synth->setTempo (*bpm);

    if (output.getNumChannels() > 0)
    {
        // The order matters: the monitor gets the same buffer as render, after the arpeggiator has
        // handled it, and the analyser gets the output after the synth and the loop player.
        synth->processArpeggiator (output, midi);
        midiMonitorQueue.push (midi);
        synth->render (output, midi, 0, numSamples);
        loopPlayer.render (output);

        if (analyser != nullptr)
            analyser->pushBuffer (output);
    }

    // The block's output is the keyboard's MIDI. Copied rather than swapped, so the buffer sized
    // in prepare stays this processor's; the host's buffer held these events already.
    midi.clear();
    midi.addEvents (localMidi, 0, numSamples, 0);
}

int TavorineAudioProcessor::getCurrentProgram() { return presetManager->getCurrentProgram(); }

void TavorineAudioProcessor::setCurrentProgram (int index)
{
    if (index >= 0)
        presetManager->setCurrentProgram (index);
}

// Splits a flat index into a group of 128 and a place within it: 300 gives 300 / 128 = 2 and 300 %
// 128 = 44.
const juce::String TavorineAudioProcessor::getProgramName (int index)
{
    return presetManager->getProgramName (index / 128, index % 128);
}

std::unique_ptr<juce::XmlElement> TavorineAudioProcessor::createStateDocument()
{
    return PresetDocument::create (*this, presetManager->getCurrentPresetName(), {});
}

void TavorineAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    if (auto document = createStateDocument())
        copyXmlToBinary (*document, destination);
}

// Parsing happens on the calling thread, and unreadable data leaves the current sound alone.
// Capturing the local document by reference relies on the call not returning before the load is
// done.
void TavorineAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto document = PresetDocument::fromBinary (data, sizeInBytes);
    if (document == nullptr)
        return;

    // The load always runs on the message thread; a caller on another thread waits for it.
    quarn::runOnMessageThread ([this, &document] { presetManager->loadPreset (*document); });
}

void TavorineAudioProcessor::loadStateFromXml (const juce::XmlElement& document)
{
    // Counted before the load runs, so hasAppliedDocument() already answers true to listeners that
    // the load triggers.
    ++documentsApplied;
    PresetDocument::load (*this, document);
}

void TavorineAudioProcessor::resetSynth() { synth->resetAll(); }

void TavorineAudioProcessor::allNotesOff()
{
    // Drained at once: the next block carries it, with or without a keyboard view on screen.
    Fretless_sendAllNotesOff (synth->getFretlessEngine());
}

void TavorineAudioProcessor::refreshSourceModels()
{
    quarn::ParameterChoices::rebuildDynamicChoiceLists();
    synth->reloadSources();
}

// A rebuilt list can give an old index a different source. Each slot's index is looked up in the
// new list and compared with the path the engine has loaded; only slots that differ are applied
// again. The ids and settings count from 0 but getSourcePath counts from 1, so slot 0 here is
// compared with engine slot 1.
void TavorineAudioProcessor::followSourceSlots()
{
    using quarn::SourceSetting;
    constexpr SourceSetting settings[] { SourceSetting::slot1, SourceSetting::slot2, SourceSetting::slot3, SourceSetting::slot4 };

    for (int slot = 0; slot < 4; ++slot)
    {
        auto* parameter = valueTreeState->getParameter (quarn::ParameterChoices::sourceSlotIds[(size_t) slot]);
        if (parameter == nullptr)
            continue;

        const float index = parameter->convertFrom0to1 (parameter->getValue());
        if (quarn::SynthParams::sourcePathForIndex ((int) index) != synth->getSourcePath (slot + 1))
            synth->getParams().getSourceChanges().applyNow (settings[slot], index);
    }
}

void TavorineAudioProcessor::refreshSourceModelsAfterRename (const juce::String& oldEntry, const juce::String& newEntry)
{
    // The old and new names go along with the rebuild, so that slots can be matched to the renamed
    // entry instead of losing it.
    quarn::ParameterChoices::rebuildDynamicChoiceLists (quarn::ParameterChoices::SourceRename { oldEntry.toStdString(), newEntry.toStdString() });
    synth->reloadSources();
}

void TavorineAudioProcessor::setEnvelopeCurve (int envelope, const quarn::MultiSegmentEnvelopeGenerator::SegmentList& segments, int flag, double sampleRate)
{
    synth->getInstrument().getVoiceManager().setEnvelopeCurve (envelope, segments, flag, sampleRate);
}

void TavorineAudioProcessor::setLfoCurve (int lfo, const quarn::MultiSegmentEnvelopeGenerator::SegmentList& segments)
{
    synth->getInstrument().getVoiceManager().setLfoCurve (lfo, segments);
}

void TavorineAudioProcessor::setTransformCurve (int row, const quarn::MultiSegmentEnvelopeGenerator::SegmentList& segments)
{
    synth->getInstrument().getVoiceManager().setTransformCurve (row, segments);
}

void TavorineAudioProcessor::setModulationSources (const quarn::ModulationMatrix::SourceTable& table)
{
    synth->getInstrument().getVoiceManager().setModulationSources (table);
}

// Replaces the whole table with the default one, then puts the four controller parameters back to
// their defaults. getDefaultValue is already normalised to 0..1, as setValueNotifyingHost expects.
// PresetDocument::load calls this when a document brings no modulation table.
void TavorineAudioProcessor::resetModulationMatrix()
{
    quarn::ModulationMatrix::SourceTable table;
    quarn::ModulationMatrix::makeDefaultSources (table);
    setModulationSources (table);

    for (const char* id : { "MM0 cc", "MM1 cc", "MM2 cc", "MM3 cc" })
        if (auto* parameter = valueTreeState->getParameter (id))
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
}

quarn::ModulationMatrix::SourceTable TavorineAudioProcessor::getModulationSources() const
{
    return synth->getInstrument().getVoiceManager().getModulationSources();
}

quarn::MultiSegmentEnvelopeGenerator::SegmentList TavorineAudioProcessor::getTransformCurve (int row) const { return synth->getTransformCurve (row); }
quarn::MultiSegmentEnvelopeGenerator::SegmentList TavorineAudioProcessor::getEnvelopeCurve (int index) const { return synth->getEnvelopeCurve (index); }
quarn::MultiSegmentEnvelopeGenerator::SegmentList TavorineAudioProcessor::getLfoCurve (int index) const { return synth->getLfoCurve (index); }

// JUCE's wrappers call this to make an instance and take ownership of it. The constructor only
// logs the type code.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TavorineAudioProcessor (0);
}
