/*
 * Turns incoming MIDI into voice-manager calls and renders the voices. A message first passes
 * through the MPE instrument, whose note callbacks start, bend and release voices before
 * processMidiMessage goes on to controllers, programs and the zone master's bend. Bend range,
 * polyphony and MIDI mode take another path: their setters store atomic requests, and
 * applyPendingChanges carries them out ahead of the next message or render. initialise has to run
 * before prepare, rendering or MIDI, because it creates the voice manager they use.
 */
#include "core/SynthInstrument.h"

#include "content/PresetManager.h"
#include "core/MidiControllerMap.h"
#include "core/PluginProcessor.h"

namespace quarn
{
namespace
{
    // Tells whether the bytes after a channel message's status byte are all below 128: 90 3c 40
    // passes, 90 3c ff fails. System messages pass unchecked, since a sysex message, for one, ends
    // in f7.
    bool hasSevenBitData (const juce::MidiMessage& message)
    {
        const auto* data = message.getRawData();
        const int size = message.getRawDataSize();
        if (size < 1 || data[0] < 0x80 || data[0] >= 0xf0)
            return true; // not a channel message
        for (int i = 1; i < size; ++i)
            if (data[i] >= 0x80)
                return false;
        return true;
    }

    constexpr int legatoParameterNumber = 1223;
    constexpr int lowerZoneMembers = 15;
    constexpr int masterBendRange = 2;

    std::string withSeparator (const juce::String& folder)
    {
        auto path = folder.toStdString();
        if (path.empty() || path.back() != juce::File::getSeparatorChar())
            path += (char) juce::File::getSeparatorChar();
        return path;
    }
} // namespace

SynthInstrument::SynthInstrument()
{
    mpeInstrument.setZoneLayout (defaultLayout (48));
    mpeInstrument.enableLegacyMode();
    // Attached after the layout and mode are set, so that neither call can reach the callbacks:
    // these use voiceManager unchecked, and it is null until initialise.
    mpeInstrument.setNoteListener (this);

    legatoMarker = false;
    bendUp = bendDown = 2;

    morphKit = std::make_unique<VedudIzura::MorphKit> (withSeparator (PresetManager::getFactorySourcesFolder()),
                                                       withSeparator (PresetManager::getUserSourcesFolder()));
}

SynthInstrument::~SynthInstrument()
{
    // The voices were given a raw pointer to morphKit, so they go first. Left to the members' own
    // order, morphKit would be destroyed before them, being declared later.
    voiceManager.reset();
    mpeInstrument.setNoteListener (nullptr);
    morphKit.reset();
}

juce::MPEZoneLayout SynthInstrument::defaultLayout (int perNoteRange)
{
    juce::MPEZoneLayout layout;
    layout.setLowerZone (lowerZoneMembers, perNoteRange, masterBendRange);
    return layout;
}

void SynthInstrument::initialise (juce::AudioProcessorValueTreeState* tree, MidiControllerMap* controllers,
                                  MidiControllerMap* voiceControllers, TavorineAudioProcessor* owner)
{
    valueTreeState = tree;
    controllerMap = controllers;
    voiceControllerMap = voiceControllers;
    processor = owner;

    voiceManager = std::make_unique<VoiceManager> (tree, morphKit.get(), &morphKit->render_area);
    for (int i = 0; i < VoiceManager::numVoices; ++i)
        voiceManager->getVoice (i).initParameters (tree, controllers, voiceControllers);
    // Every voice gets the same LFO shapes: one rendered table per LFO number serves them all.
    for (int i = 1; i < VoiceManager::numVoices; ++i)
        for (int k = 0; k < 4; ++k)
            voiceManager->getVoice (i).getLfo (k).shareShapeWith (voiceManager->getVoice (0).getLfo (k));
    voiceManager->setPolyphony (1);
}

void SynthInstrument::prepare (double newSampleRate, int blockSize)
{
    morphKit->set_mix_freq (newSampleRate);
    sampleRate = newSampleRate;
    voiceManager->prepare (newSampleRate, blockSize);
}

void SynthInstrument::allNotesOff() { voiceManager->allNotesOff (-1); }

void SynthInstrument::resetVoices() { voiceManager->reset(); }

// Until the spectral engine lands the voices have no models to re-read.
void SynthInstrument::setTempo (double bpm) { voiceManager->setTempo (bpm); }

//==============================================================================
void SynthInstrument::setPitchbendRange (int, int down, int up)
{
    // The values are stored before the flag is raised, so a thread that sees the flag also sees
    // the values.
    requestedBendDown.store (down);
    requestedBendUp.store (up);
    changesPending.store (true);
}

void SynthInstrument::setPolyphony (int mode)
{
    requestedPolyphony.store (mode);
    // The switch itself waits for the audio thread, but mode 1 also sets the four EG legato
    // parameters to 0 right here, on the calling thread.
    changesPending.store (true);

    if (mode == 1 && valueTreeState != nullptr)
        for (const char* id : { "EG1 legato", "EG2 legato", "EG3 legato", "EG4 legato" })
            if (auto* parameter = valueTreeState->getParameter (id))
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (0.0f));
}

void SynthInstrument::setMidiMode (bool mpe)
{
    requestedMidiMode.store (mpe ? 1 : 0);
    changesPending.store (true);
}

void SynthInstrument::applyPendingChanges()
{
    // The flag is cleared before the requests are read. A request that arrives meanwhile raises it
    // again and is handled on the next call; clearing it afterwards could lose that request.
    if (! changesPending.exchange (false))
        return;

    const int down = requestedBendDown.exchange (noRequest);
    const int up = requestedBendUp.exchange (noRequest);
    // Bend range comes before mode, because applyMidiMode builds its layout from bendDown. When 48
    // down and MPE are requested together, bendDown is already 48 by then. A side without a
    // request keeps its present range.
    if (down != noRequest || up != noRequest)
        applyPitchbendRange (down != noRequest ? down : bendDown, up != noRequest ? up : bendUp);

    if (const int mode = requestedMidiMode.exchange (noRequest); mode != noRequest)
        applyMidiMode (mode != 0);

    if (const int mode = requestedPolyphony.exchange (noRequest); mode != noRequest)
        voiceManager->setPolyphony (mode);
}

// In legacy mode the MPE instrument has a single range and takes bendUp, while the voices get both
// sides. In MPE mode bendDown is the per-note range in both directions: with 48 down and 2 up,
// notes bend 48 either way, and the 2 is kept for a return to legacy mode.
void SynthInstrument::applyPitchbendRange (int down, int up)
{
    bendDown = down;
    bendUp = up;

    // Both calls below release every note in the MPE instrument: make them only on a change.
    if (mpeInstrument.isLegacyModeEnabled())
    {
        if (mpeInstrument.getLegacyModePitchbendRange() != bendUp)
            mpeInstrument.changeLegacyModePitchbendRange (bendUp);
        voiceManager->setBendRange (0, bendDown, bendUp);
        return;
    }

    auto layout = mpeInstrument.getZoneLayout();
    const auto lower = layout.getLowerZone();
    if (lower.perNotePitchbendRange != bendDown || lower.masterPitchbendRange != masterBendRange)
    {
        layout.setLowerZone (lower.numMemberChannels, bendDown, masterBendRange);
        mpeInstrument.changeZoneLayout (layout);
    }
    voiceManager->setBendRange (0, bendDown, bendDown);
}

void SynthInstrument::applyMidiMode (bool mpe)
{
    if (mpe)
    {
        const auto layout = defaultLayout (bendDown);
        if (mpeInstrument.isLegacyModeEnabled() || mpeInstrument.getZoneLayout() != layout)
            mpeInstrument.changeZoneLayout (layout);
        voiceManager->setBendRange (0, bendDown, bendDown);
    }
    else
    {
        mpeInstrument.changeToLegacyMode();
        voiceManager->setBendRange (0, bendDown, bendUp);
    }
}

//==============================================================================
void SynthInstrument::renderVoices (juce::AudioBuffer<float>& buffer, int start, int count, bool continuesControlBlock)
{
    render (buffer, start, count, continuesControlBlock);
}

void SynthInstrument::renderVoices (juce::AudioBuffer<double>& buffer, int start, int count, bool continuesControlBlock)
{
    render (buffer, start, count, continuesControlBlock);
}

template <typename Sample>
void SynthInstrument::render (juce::AudioBuffer<Sample>& buffer, int start, int count, bool continuesControlBlock)
{
    // A block may be rendered in several pieces; the one at sample 0 counts it for
    // resetEngineOncePerBlock.
    if (start == 0)
        ++blocksRendered;

    applyPendingChanges();
    voiceManager->renderVoices (buffer, start, count, continuesControlBlock);
}

const juce::MPEZoneLayout* SynthInstrument::currentLayout()
{
    if (mpeInstrument.isLegacyModeEnabled())
        return nullptr;

    // The copy lives in a member so that the returned pointer outlasts the call; the next call
    // overwrites it.
    layoutScratch = mpeInstrument.getZoneLayout();
    return &layoutScratch;
}

void SynthInstrument::resetEngineOncePerBlock (const juce::MidiMessage& message)
{
    // Events at sample 0 come before the block's first render; later ones after it.
    const auto block = blocksRendered + (message.getTimeStamp() <= 0.0 ? 1 : 0);
    // With 7 blocks rendered, a message at sample 0 belongs to block 8. Once that block's first
    // piece is rendered the count is 8, so another message at sample 20 also gives 8 and is
    // ignored.
    if (block == lastResetBlock)
        return;

    lastResetBlock = block;
    ++controllerResets;
    if (processor != nullptr)
        processor->resetSynth();
    else
        resetVoices();
}

void SynthInstrument::processMidiMessage (const juce::MidiMessage& message)
{
    // A change of mode or range can release held notes, so it has to come before the message:
    // applied after a note-on, it would cut that note at once.
    applyPendingChanges();

    // A channel message with a data byte of 128 or more (a broken file or stream) names no note
    // or controller: passed on, it would index the note tables past their end.
    if (! hasSevenBitData (message))
        return;

    // Note-on and note-off do all their work inside this call, through the listener callbacks;
    // none of the branches below matches them.
    mpeInstrument.processNextMidiEvent (message);

    if (message.isControllerOfType (123))
    {
        // Returning afterwards keeps 123 away from handleController, so a parameter mapped to it
        // does not move.
        resetEngineOncePerBlock (message);
        return;
    }

    if (message.isProgramChange())
    {
        handleProgramChange (message);
        return;
    }

    const int channel = message.getChannel() - 1;
    if (channel < 0)
        return;

    if (message.isAftertouch())
    {
        voiceManager->polyAftertouchChanged (channel, message.getNoteNumber(), message.getAfterTouchValue());
        return;
    }

    if (message.isController())
    {
        handleController (message);
        return;
    }

    // A zone master's bend moves the whole zone; the MPE instrument reports it only as note
    // bends, which carry the notes' own values.
    if (message.isPitchWheel() && ! mpeInstrument.isLegacyModeEnabled())
    {
        // channel counts from 0 here: 0 is MIDI channel 1, the lower zone's master, and 15 is
        // channel 16, the upper zone's.
        const auto layout = mpeInstrument.getZoneLayout();
        const bool lowerMaster = channel == 0 && layout.getLowerZone().isActive();
        const bool upperMaster = channel == 15 && layout.getUpperZone().isActive();
        if (lowerMaster || upperMaster)
            voiceManager->pitchBendChanged (channel, message.getPitchWheelValue(), currentLayout());
    }
}

void SynthInstrument::handleController (const juce::MidiMessage& message)
{
    const int channel = message.getChannel() - 1;
    const int number = message.getControllerNumber();
    const int value = message.getControllerValue();

    if (number == 98 || number == 99 || number == 100 || number == 101)
        parameterNumberFresh[(size_t) channel] = true;

    juce::MidiRPNMessage rpn {};
    if (rpnDetector.parseControllerMessage (message.getChannel(), number, value, rpn))
    {
        // 1223 arrives as controller 99 = 9 and 98 = 71, since 9 * 128 + 71 = 1223, followed by a
        // data entry whose value is not looked at. The marker then waits for the next note-on.
        if (rpn.isNRPN && rpn.parameterNumber == legatoParameterNumber && parameterNumberFresh[(size_t) channel])
            legatoMarker = true;
        parameterNumberFresh[(size_t) channel] = false;
    }
    else
    {
        if (number == 0)
        {
            if (processor != nullptr)
                processor->getPresetManager().selectBankByIndex (value);
        }
        else
        {
            // The detector returns false until a parameter is complete, so the number bytes 98 to
            // 101 reach the voices as ordinary controllers.
            voiceManager->controllerChanged (channel, number, value, currentLayout());
        }
    }

    // Bank select and parameter bytes can move a mapped parameter too. The value is scaled to 0 to
    // 1: 127 gives 1.0 and 64 about 0.504.
    if (controllerMap != nullptr && valueTreeState != nullptr)
    {
        const auto id = controllerMap->getParameterId (number);
        if (id.isNotEmpty())
            if (auto* parameter = valueTreeState->getParameter (id))
                parameter->setValueNotifyingHost ((float) (value / 127.0));
    }
}

void SynthInstrument::handleProgramChange (const juce::MidiMessage& message)
{
    if (processor != nullptr)
        processor->setCurrentProgram (message.getProgramChangeNumber());
}

//==============================================================================
void SynthInstrument::noteAdded (juce::MPENote note)
{
    // Bend, timbre and pressure go to the channel before the note-on, so that the new voice does
    // not start from what the channel's previous note left behind.
    const int c = juce::jmax (0, note.midiChannel - 1);
    voiceManager->pitchBendChanged (c, note.pitchbend.as14BitInt(), currentLayout());

    // A channel that has received no timbre holds the centre value, which is sent as 0 and not as
    // 64. A timbre of 100 is sent as 100.
    const int timbre = note.timbre != juce::MPEValue::centreValue() ? note.timbre.as7BitInt() : 0;
    voiceManager->controllerChanged (c, 74, timbre, currentLayout());
    voiceManager->channelPressureChanged (c, note.pressure.as7BitInt());
    voiceManager->noteOn (note.midiChannel - 1, note.initialNote, note.noteOnVelocity.as7BitInt(),
                          legatoMarker ? VoiceManager::legato : VoiceManager::fresh);
    legatoMarker = false;
}

void SynthInstrument::notePressureChanged (juce::MPENote note)
{
    voiceManager->channelPressureChanged (note.midiChannel - 1, note.pressure.as7BitInt());
}

void SynthInstrument::notePitchbendChanged (juce::MPENote note)
{
    voiceManager->pitchBendChanged (note.midiChannel - 1, note.pitchbend.as14BitInt(), currentLayout());
}

void SynthInstrument::noteTimbreChanged (juce::MPENote note)
{
    voiceManager->controllerChanged (note.midiChannel - 1, 74, note.timbre.as7BitInt(), currentLayout());
}

// A key lifted under the pedal changes state without a voice call; the note-off follows through
// noteReleased once the pedal comes up.
void SynthInstrument::noteKeyStateChanged (juce::MPENote) {}

void SynthInstrument::noteReleased (juce::MPENote note)
{
    // The marker is passed on but not cleared: after NRPN 1223, a note-off and the note-on that
    // follows it both see it.
    voiceManager->noteOff (note.midiChannel - 1, note.initialNote, note.noteOffVelocity.as7BitInt(), legatoMarker);
}
} // namespace quarn
