/*
 * Turns a block of audio and its MIDI into finished sound, and passes parameter changes on to the
 * parts that make it. A render call goes down three levels: renderBlock cuts the block at MIDI
 * events, renderSubBlock cuts those pieces again on a fixed 64-sample grid of the stream, and
 * renderControlBlock runs voices, effects, then pan, gain and limiter on each piece. The running
 * sample count ties the levels together, so the grid carries on from one call to the next. Prepare
 * must come before the first render, since it sets the sample rate, the ramps and the start of
 * that grid. The remaining setters translate plain parameter values into calls on the voices, the
 * instrument or the fretless keyboard.
 */
#include "core/Synth.h"

#include "core/ApproxEqual.h"
#include "core/MasterStage.h"
#include "core/PluginProcessor.h"
#include "core/SubBlockSplitter.h"
#include "modulation/ModulationMatrixParameters.h"

#include <cmath>

namespace quarn
{
// The instrument is declared before params because params is built from it. Params also receives
// this object while the members declared after it, such as the fretboard and the smoothed gains,
// do not exist yet.
Synth::Synth (juce::AudioProcessorValueTreeState* tree, TavorineAudioProcessor& owner)
    : processor (owner),
      valueTreeState (tree),
      instrument (std::make_unique<SynthInstrument>()),
      params (std::make_unique<SynthParams> (*tree, *this, *instrument, owner)),
      arpeggiator (*this)
{
    plateReverb.setLoadingFlag (&owner.loadingPreset);
    octaveCallback = [this] (int baseNote) { onFretlessOctaveChanged (baseNote); };
    fretboardModel = std::make_unique<FretboardModel> (octaveCallback);

    fretlessEngine = std::make_unique<Fretless_state>();
    Fretless_init (*fretlessEngine);
    Fretless_setChannelBase (*fretlessEngine, 1);
    Fretless_setChannelSpan (*fretlessEngine, 15);
    Fretless_setBendRange (*fretlessEngine, 48);

    // Both are built from the model and the engine, so these two must exist first.
    fretlessScale = std::make_unique<FretlessScale> (*fretboardModel);
    fretlessController = std::make_unique<FretlessController> (*fretboardModel, *fretlessEngine);
    fretlessController->setLegato (2);

    // Baseline for setFretlessOctave, which moves the base note by the difference between the new
    // octave and this one.
    fretlessOctave = 4;
}

// The core listener goes first: its source change thread calls into the rest of the hub.
Synth::~Synth()
{
    params.reset();
    // Takes the state by reference, so it has to run while the unique_ptr still owns the object;
    // the memory itself goes with the members afterwards.
    Fretless_destroy (*fretlessEngine);
}

void Synth::initialise()
{
    // The modulation matrix's parameters come first in the host's order.
    ModulationMatrixParameters::registerParameters (*valueTreeState, "MM");
    // These calls continue the host's parameter order, so moving one renumbers the parameters for
    // the host.
    instrument->initialise (valueTreeState, &controllerMap, &voiceControllerMap, &processor);
    params->initParameters (controllerMap);
    arpeggiator.init_parameters (*valueTreeState);

    distortion.init_parameters (valueTreeState, controllerMap, "MFX_DS");
    chorus.init_parameters (valueTreeState, controllerMap, "MFX_CHR");
    delay.init_parameters (valueTreeState, controllerMap, "MFX_DLY");
    vuzoReverb.init_parameters (valueTreeState, controllerMap, "MFX_SHM");
    plateReverb.init_parameters (valueTreeState, controllerMap, "MFX_RVB");
}

// A repeated call with the same rate and block size reaches only params: voices, effect tails and
// the stream position carry on untouched.
void Synth::prepare (double newSampleRate, int newBlockSize)
{
    params->prepare();

    if (approximatelyEqual (newSampleRate, sampleRate) && newBlockSize == blockSize)
        return;

    // Keeps a render on another thread from running with some parts at the new rate and others at
    // the old one.
    const juce::ScopedLock guard (renderLock);

    sampleRate = newSampleRate;
    blockSize = newBlockSize;

    // The voices and the rack never see more than a control block at once, and their one-block
    // ramps last one control block: the host's block size changes nothing they do.
    instrument->allNotesOff();
    instrument->prepare (sampleRate, controlBlockSize);
    arpeggiator.setSampleRate (sampleRate);
    outputFilter.setSampleRate (sampleRate);
    distortion.prepare (sampleRate, controlBlockSize);
    chorus.prepare (sampleRate, controlBlockSize);
    delay.prepare (sampleRate, controlBlockSize);
    plateReverb.prepare (sampleRate, controlBlockSize);
    vuzoReverb.prepare (sampleRate, controlBlockSize);

    // Both ramps last 50 ms, 2400 samples at 48 kHz. Resetting also jumps to the current target,
    // so a ramp in progress is cut short.
    masterGain.reset (sampleRate, 0.05);
    masterPan.reset (sampleRate, 0.05);

    // What each stage of the rack remembers: distortion (its sample-and-hold), chorus (30 ms
    // lines), delay (2 s lines), Vuzo reverb (its recording), plate reverb, output filter (the
    // ring of its 5 Hz high-pass).
    silentStages.prepare (sampleRate, { 0.05, 0.1, 2.5, 2.5, 2.0, 1.0, 0.0, 0.0 });
    noteStarts.prepare (sampleRate);
    // Restarts the control block grid: the next rendered sample is the first of a control block.
    streamPosition = 0;
}

// Unlike resetAll, this also forgets the arpeggiator's held notes. It takes no renderLock itself.
void Synth::reset()
{
    params->reset();
    arpeggiator.clearHeldNotes();
    arpeggiator.refreshState();
    distortion.reset();
    chorus.reset();
    delay.reset();
    plateReverb.reset();
    vuzoReverb.reset();
    outputFilter.designFilters();
    limiterEnvelope[0] = limiterEnvelope[1] = 0.5f;
}

// renderBlock calls this with renderLock held when a reset was requested. Every stage is suspended
// before the first one resumes, and the output filter is refreshed where the others resume.
void Synth::resetAll()
{
    params->resetAll();
    arpeggiator.refreshState();

    distortion.suspend();
    chorus.suspend();
    delay.suspend();
    plateReverb.suspend();
    vuzoReverb.suspend();
    outputFilter.suspend();

    distortion.resume();
    chorus.resume();
    delay.resume();
    plateReverb.resume();
    vuzoReverb.resume();
    outputFilter.refresh();

    limiterEnvelope[0] = limiterEnvelope[1] = 0.5f;
}

void Synth::reloadSources()
{
    instrument->getMorphKit().reload_sources();
}

void Synth::releaseHeldNotes()
{
    const juce::ScopedLock guard (renderLock);
    // The pacer can move note starts later, so it is reset together with the voices; otherwise a
    // postponed note could still begin after the release.
    noteStarts.reset();
    instrument->allNotesOff();
    arpeggiator.clearHeldNotes();
}

void Synth::flushKeyboardMidi (juce::MidiBuffer& buffer, int start, int count)
{
    if (fretlessEngine != nullptr)
        Fretless_flush (*fretlessEngine, buffer, start, count);
}

void Synth::setTempo (double bpm)
{
    // The tempo arrives with each block, so an unchanged one stops here and the arpeggiator does
    // not rebuild its timeline.
    if (approximatelyEqual (bpm, tempo))
        return;

    tempo = bpm;
    arpeggiator.setTempo (bpm); // rebuilds its timeline for its own division when the tempo changed
    delay.setTempo (bpm);
    instrument->setTempo (bpm);
}

// Only the buffer's length is used; the arpeggiator works on the MIDI, before render reads it.
void Synth::processArpeggiator (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    arpeggiator.processBlock (buffer.getNumSamples(), midi);
}

void Synth::processArpeggiator (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    arpeggiator.processBlock (buffer.getNumSamples(), midi);
}

void Synth::render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int start, int count)
{
    renderBlock (buffer, midi, start, count);
}

void Synth::render (juce::AudioBuffer<double>& buffer, const juce::MidiBuffer& midi, int start, int count)
{
    renderBlock (buffer, midi, start, count);
}

template <typename Sample>
void Synth::renderBlock (juce::AudioBuffer<Sample>& buffer, const juce::MidiBuffer& midi, int start, int count)
{
    const juce::ScopedLock guard (renderLock);

    // Reading and clearing in one step means that a request arriving during the reset stays set
    // for the next render instead of being lost.
    if (resetRequested.exchange (false))
        resetAll();

    // This pair maps buffer positions to stream positions for renderSubBlock, so it has to be set
    // before the split below.
    blockStart = start;
    blockStreamStart = streamPosition;

    // Positions from the block's start for the pacer, which may move note starts later.
    const juce::MidiBuffer* events = &midi;
    // A render that starts further into the buffer uses the events as they came, because their
    // positions count from the buffer's start and not from this part.
    if (start == 0)
        events = &noteStarts.pace (midi, count, streamPosition);

    // With a minimum of 32 and a 64-sample block from 0, take events at 1, 20 and 40. The first
    // splits after 1 sample, as the block start allows. The one at 20 lies before 1 + 32, so it is
    // applied at sample 1 without a split. The one at 40 splits again: 39 samples are rendered
    // before it and 24 after it.
    splitAtMidiEvents (
        *events, start, count, minimumSubBlockSize, subBlockSubdivisionIsStrict,
        [&] (int subStart, int subCount) { renderSubBlock (buffer, subStart, subCount); },
        [&] (const juce::MidiMessageMetadata& event) {
            instrument->processMidiMessage (juce::MidiMessage (event.data, event.numBytes, (double) event.samplePosition));
        });

    voiceDisplay.publish (instrument->getVoiceManager());
    // A negative count leaves the position where it is, so the stream never runs backwards.
    streamPosition += std::max (0, count);
}

// Called for each rendered piece, before the rack runs. The output filter takes no matrix here.
void Synth::setModulationSources (ModulationMatrix* matrix)
{
    arpeggiator.setModulationSource (matrix);
    distortion.modulationSource = matrix;
    chorus.modulationSource = matrix;
    delay.modulationSource = matrix;
    plateReverb.modulationSource = matrix;
    vuzoReverb.modulationSource = matrix;
}

template <typename Sample>
void Synth::runEffectsStereo (Sample* left, Sample* right, int count)
{
    // The numbers are positions in the list of times given to silentStages.prepare, so a stage
    // added or moved here must be moved there and in runEffectsMono too. Each stage reads and
    // writes the same buffers, so each hears the result of the one before.
    auto& s = silentStages;
    s.run (0, distortion, left, right, count, [&] { distortion.processStereo (left, right, left, right, count); });
    s.run (1, chorus, left, right, count, [&] { chorus.processStereo (left, right, left, right, count); });
    s.run (2, delay, left, right, count, [&] { delay.processStereo (left, right, left, right, count); });

    // Only the chosen reverb runs. The two have separate stage numbers because they remember for
    // different times, 2.5 s and 2 s.
    if (params->getReverbType() >= 0.5f)
        s.run (3, vuzoReverb, left, right, count, [&] { vuzoReverb.processStereo (left, right, left, right, count); });
    else
        s.run (4, plateReverb, left, right, count, [&] { plateReverb.processStereo (left, right, left, right, count); });

    s.run (5, outputFilter, left, right, count, [&] { outputFilter.process (left, right, left, right, count); });
}

template <typename Sample>
void Synth::runEffectsMono (Sample* samples, int count)
{
    auto& s = silentStages;
    // A null with the sample type, standing for the missing right channel in the calls that take
    // two.
    Sample* none = nullptr;
    s.run (0, distortion, samples, none, count, [&] { distortion.processMono (samples, samples, count); });
    s.run (1, chorus, samples, none, count, [&] { chorus.processMono (samples, samples, count); });
    s.run (2, delay, samples, none, count, [&] { delay.processMono (samples, samples, count); });

    if (params->getReverbType() >= 0.5f)
        s.run (3, vuzoReverb, samples, none, count, [&] { vuzoReverb.processMono (samples, samples, count); });
    else
        s.run (4, plateReverb, samples, none, count, [&] { plateReverb.processMono (samples, samples, count); });

    s.run (5, outputFilter, samples, none, count, [&] { outputFilter.processLeft (samples, samples, count); });
}

template <typename Sample>
void Synth::renderSubBlock (juce::AudioBuffer<Sample>& buffer, int start, int count)
{
    // Cut at the control blocks of the stream, wherever the host's blocks and the MIDI events
    // cut it.
    for (int done = 0; done < count;)
    {
        // Say the block starts at stream sample 100 and 100 samples are wanted from position 0.
        // Sample 100 is 36 into its control block, so the pieces are 28, 64 and 8 samples long.
        // The next block starts at 200, 8 into a control block, and its first piece is 56 long if
        // enough samples are asked for.
        const auto stream = blockStreamStart + (start + done - blockStart);
        const int into = (int) (stream % controlBlockSize);
        const int n = std::min (count - done, controlBlockSize - into);
        // The flag tells the voices that this piece finishes a control block begun by an earlier
        // piece, so block-rate work is not started anew in the middle of it.
        renderControlBlock (buffer, start + done, n, into > 0);
        done += n;
    }
}

template <typename Sample>
void Synth::renderControlBlock (juce::AudioBuffer<Sample>& buffer, int start, int count, bool continuesBlock)
{
    // Prepared plan changes reach the voices here; a busy queue waits for the next one.
    instrument->getMorphKit().try_update();
    instrument->renderVoices (buffer, start, count, continuesBlock);
    // JUCE buffers carry a flag for holding only zeros, and calls such as applyGain skip their
    // work while it is set. It is dropped because the voices have now rendered into the buffer.
    buffer.setNotClear();

    setModulationSources (instrument->getEffectsModulationMatrix());
    silentStages.takeModulation (instrument->getEffectsModulationMatrix());

    const int channels = buffer.getNumChannels();

    // With any channel count other than two or one, the voices' output stays as it is, without
    // rack or master stage.
    if (channels == 2)
    {
        auto* left = buffer.getWritePointer (0, start);
        auto* right = buffer.getWritePointer (1, start);

        runEffectsStereo (left, right, count);
        MasterStage::panAndGain (left, right, count, masterPan, masterGain);
        // The limiter comes after the gain, so it acts on the level that leaves the plugin. Its
        // envelopes are members because they must carry over from piece to piece.
        MasterStage::limit (left, right, count, limiterEnvelope[0], limiterEnvelope[1]);
    }
    else if (channels == 1)
    {
        auto* samples = buffer.getWritePointer (0, start);

        runEffectsMono (samples, count);
        MasterStage::panAndGain (samples, static_cast<Sample*> (nullptr), count, masterPan, masterGain);

        MasterStage::limit (samples, count, limiterEnvelope[0]);
    }
}

void Synth::setMasterLevel (float decibels)
{
    // Decibels become a linear factor: 0 gives 1, -6 about 0.5 and -20 gives 0.1. At -100 and
    // below the target is exactly 0, for full silence. The change is ramped, not immediate.
    masterGain.setTargetValue (decibels > -100.0f ? std::pow (10.0, decibels / 20.0) : 0.0);
}

void Synth::setMasterPan (float pan) { masterPan.setTargetValue (pan); }

void Synth::setTranspose (float semitones)
{
    // There may be no voice manager, in which case this and the similar setters below drop the
    // value.
    if (auto* voices = instrument->findVoiceManager())
        voices->setCoarse (semitones);
}

void Synth::setFineTune (float cents)
{
    if (auto* voices = instrument->findVoiceManager())
        voices->setFine (cents);
}

void Synth::setModelLevel (float value, int slot)
{
    // Slots count from 0 to 3 here, while setSourcePath counts from 1 to 4.
    if (auto* voices = instrument->findVoiceManager(); voices != nullptr && slot >= 0 && slot < 4)
        voices->setModelAmp (slot, value);
}

void Synth::setModelSolo (float value, int slot)
{
    if (auto* voices = instrument->findVoiceManager(); voices != nullptr && slot >= 0 && slot < 4)
        voices->setModelSolo (slot, value);
}

void Synth::setPortamento (float value)
{
    if (auto* voices = instrument->findVoiceManager())
        voices->setGlideTime (value);
}

void Synth::setPortamentoControl (float value)
{
    if (auto* voices = instrument->findVoiceManager())
        voices->setGlideEnabled (value);
}

void Synth::setVoiceMorphMode (float value)
{
    if (auto* voices = instrument->findVoiceManager())
        voices->setMorphMode (value);
}

void Synth::setVectorX (float value)
{
    if (auto* voices = instrument->findVoiceManager())
        voices->setVectorX (value);
}

void Synth::setVectorY (float value)
{
    if (auto* voices = instrument->findVoiceManager())
        voices->setVectorY (value);
}

namespace
{
    // Drops the fraction and keeps 0 to 95; anything else becomes 96. So 12.9 gives 12, while -1
    // and 120 both give 96.
    int bendRangeFrom (float value)
    {
        const int semitones = (int) value;
        return (semitones >= 96 || semitones < 0) ? 96 : semitones;
    }
} // namespace

void Synth::setBendUp (float semitones)
{
    // The instrument takes both directions in one call, so each setter stores its own half and
    // sends the other as last set.
    bendUp = bendRangeFrom (semitones);
    instrument->setPitchbendRange (0, bendDown, bendUp);
}

void Synth::setBendDown (float semitones)
{
    bendDown = bendRangeFrom (semitones);
    instrument->setPitchbendRange (0, bendDown, bendUp);
}

void Synth::setPolyphony (float mode)
{
    polyphony = (int) mode;
    instrument->setPolyphony (polyphony);
    // The controller's note mode is the polyphony number, except that a mode of 1 is passed as 2.
    fretlessController->setNoteMode (approximatelyEqual (mode, 1.0f) ? 2 : polyphony);
}

void Synth::setMidiMode (float mode) { instrument->setMidiMode (mode >= 0.5f); }

void Synth::setFretlessOctave (float octave)
{
    const int newOctave = (int) octave;
    // Moves by whole octaves and so keeps the note within the octave: base note 50 with the octave
    // going from 4 to 5 becomes 62. When the octave is already recorded, the difference is 0 and
    // nothing moves.
    fretboardModel->setBaseNote (fretboardModel->getBaseNote() + (newOctave - fretlessOctave) * 12);
    fretlessOctave = newOctave;
}

// Pitch lock wins with a full rate of 1, then snap off gives 0, and otherwise the stored speed
// decides: 64 gives 0.5.
void Synth::updateRoundingRate()
{
    if (fretlessPitchLocked)
        fretboardModel->setRoundingRate (1.0f);
    else
        fretboardModel->setRoundingRate (fretboardModel->getSnap() == 0 ? 0.0f : fretlessRoundingSpeed / 128.0f);
}

void Synth::setFretlessSnap (float value)
{
    // Snap is stored first because updateRoundingRate reads it back from the model. While the
    // pitch is locked the rate stays at 1, and unlocking picks up the new snap.
    fretboardModel->setSnap (approximatelyEqual (value, 0.0f) ? 0 : 1);
    if (! fretlessPitchLocked)
        updateRoundingRate();
}

void Synth::setFretlessPitchLock (float value)
{
    fretlessPitchLocked = approximatelyEqual (value, 1.0f);
    updateRoundingRate();
}

void Synth::setFretlessAutoOctave (float value) { fretboardModel->setAutoOctave ((int) value); }

void Synth::setFretlessScale (float index) { fretlessScale->setScale ((int) index); }

void Synth::setFretlessRootNote (float note)
{
    fretboardModel->setBaseNote (fretboardModel->getBaseNote());
    // Limits the note rather than wrapping it: 12 becomes 11, not 0.
    fretlessScale->setRootNote (juce::jlimit (0, 11, (int) note));
}

// The note counts within the octave: note 2 in octave 4 stores 50.
void Synth::setFretlessBaseNote (float note) { fretboardModel->storeBaseNote ((int) note + fretlessOctave * 12); }

void Synth::setFretlessSpeed (float value)
{
    // Stored even while the pitch is locked, so that unlocking can use the latest speed.
    fretlessRoundingSpeed = 127.0f * value;
    if (! fretlessPitchLocked)
        fretboardModel->setRoundingRate (fretboardModel->getSnap() == 0 ? 0.0f : value);
}

void Synth::setFretlessWidth (float value)
{
    // Kept because setFretlessHeight sends the span again before it sets the rows.
    fretlessWidth = (int) value;
    fretboardModel->setSpan (value);
}

void Synth::setFretlessHeight (float value)
{
    fretboardModel->setSpan ((float) fretlessWidth);
    fretboardModel->setRows (value);
}

void Synth::onFretlessOctaveChanged (int newBaseNote)
{
    if (valueTreeState == nullptr)
        return;

    if (auto* parameter = valueTreeState->getParameter ("fretless octave"))
    {
        // Record first the octave the parameter will hold (it snaps to whole octaves), so that
        // its own handler sees no difference and does not move the base note a second time.
        const float normalised = parameter->convertTo0to1 ((float) newBaseNote / 12.0f);
        // For example, base note 62 is 5.17 octaves, and the parameter holds 5.
        fretlessOctave = (int) parameter->convertFrom0to1 (normalised);
        parameter->setValueNotifyingHost (normalised);
    }
}

void Synth::setSourcePath (int slot, const std::string& path)
{
    if (slot < 1 || slot > 4)
        return;
    {
        // The lock covers only the string and is released before set_source, so readers of the
        // path do not wait for the source to be taken up.
        const std::lock_guard<std::mutex> guard (sourcePathLock);
        sourcePaths[(size_t) (slot - 1)] = path;
    }
    instrument->getMorphKit().set_source (slot, path);
}

std::string Synth::getSourcePath (int slot) const
{
    const std::lock_guard<std::mutex> guard (sourcePathLock);
    // Returns a copy made under the lock, since the source change thread may replace the string at
    // any moment. A slot outside 1 to 4 gives an empty string.
    return slot >= 1 && slot <= 4 ? sourcePaths[(size_t) (slot - 1)] : std::string();
}

void Synth::releaseAllVoices() { instrument->resetVoices(); }

// Goes to the morph kit, whereas setVoiceMorphMode goes to the voice manager.
void Synth::setSpectralMorphMode (float value) { instrument->getMorphKit().set_morph_mode (value); }

MultiSegmentEnvelopeGenerator::SegmentList Synth::getTransformCurve (int row) const
{
    auto* voices = instrument->findVoiceManager();
    // Without a voice manager the caller gets an empty list, as in the two getters below.
    return voices != nullptr ? voices->getTransformCurve (row) : MultiSegmentEnvelopeGenerator::SegmentList {};
}

MultiSegmentEnvelopeGenerator::SegmentList Synth::getEnvelopeCurve (int index) const
{
    auto* voices = instrument->findVoiceManager();
    return voices != nullptr ? voices->getEnvelopeCurve (index) : MultiSegmentEnvelopeGenerator::SegmentList {};
}

MultiSegmentEnvelopeGenerator::SegmentList Synth::getLfoCurve (int index) const
{
    auto* voices = instrument->findVoiceManager();
    return voices != nullptr ? voices->getLfoCurve (index) : MultiSegmentEnvelopeGenerator::SegmentList {};
}
} // namespace quarn
