/*
 * Describes the core's parameters in one table and turns each later value change into a setter
 * call on the synth, a loop player call or a stored number. initParameters registers the table,
 * and from then on parameterChanged finds the changed row by its id and dispatches on its
 * position. Changes to the source slots, their count and the morph mode take a longer path:
 * changeSource either applies them on the calling thread or posts them to a queue, whose callback
 * makeSourceChanges does the work. The slots' last indices are kept in atomics, because a morph
 * mode change has to send all four again.
 */
#include "core/SynthParams.h"

#include "core/MidiControllerMap.h"
#include "core/ParameterChoices.h"
#include "core/PluginProcessor.h"
#include "core/Synth.h"
#include "core/SynthInstrument.h"

#include <cmath>
#include <thread>

namespace quarn
{
namespace
{
    namespace TC = TextConversions;
    using namespace ParameterChoices;

    // Positions of the rows in parameterSpecs(), in the same order; parameterChanged switches on
    // them. A new parameter needs its enumerator and its row at the same place, or every id behind
    // it drives the wrong setter. The four amp entries and the four solo entries must also stay
    // consecutive, since their slot is found by subtraction.
    enum Index
    {
        masterLevel, masterPan, masterCoarse, masterFine, bendUp, bendDown, bpm, polyphony, midiMode,
        fretlessOctave, fretlessSnap, fretlessPitchLock, fretlessAutoOctave, fretlessScale, fretlessRootNote,
        fretlessBaseNote, fretlessSpeed, fretlessWidth, fretlessHeight, models, model1, model2, model3, model4,
        model1Amp, model2Amp, model3Amp, model4Amp, model1Solo, model2Solo, model3Solo, model4Solo,
        portamento, portamentoControl, morphLinear, vectorX, vectorY, reverbTypeIndex, displayBlobby,
        displayFrets, displayNoteNames, displayBlobbyColour, displayBlobbySize, loopLevel, parameterCount
    };

    // An interval of 0, as the vector positions use, leaves the values continuous; otherwise they
    // snap to multiples of the interval counted from start.
    juce::NormalisableRange<float> linear (float start, float end, float interval)
    {
        return { start, end, interval };
    }

    // Fills in everything but initialValue, which keeps the default of ParameterSpec unless the
    // caller sets it afterwards, as initParameters does for the polyphony.
    ParameterSpec spec (const char* id, const char* name, juce::NormalisableRange<float> range, float defaultValue,
                        ValueTextConversion text, bool automatable, const char* label = "")
    {
        ParameterSpec s;
        s.id = id;
        s.name = name;
        s.label = label;
        s.range = range;
        s.defaultValue = defaultValue;
        s.text = std::move (text);
        s.isAutomatable = automatable;
        return s;
    }

    // The range and the displayed text come from the same list, so the two cannot disagree about
    // the number of choices. The default is a raw parameter value, not a text.
    ParameterSpec choice (const char* id, const char* name, ChoiceListRef list, float defaultValue, bool automatable)
    {
        return spec (id, name, choiceRange (list), defaultValue, TC::choice (list), automatable);
    }

    // This is 1/128, exact in binary, so snapped values carry no rounding error: a range from -1
    // to 1 has 256 steps and hits 0 exactly.
    constexpr float step = 0.0078125f;
} // namespace

// Builds a new vector on each call, so a caller may change its copy without affecting others. The
// ids are also the keys that parameterChanged and the controller map work with, so renaming one
// means changing it there too.
std::vector<ParameterSpec> SynthParams::parameterSpecs()
{
    auto masterLevelRange = linear (-96.0f, 12.0f, step);
    // Puts 0 dB in the middle of the control's travel: 0 dB lies 96/108 = 0.889 of the way up the
    // range, and 0.889 to the power 5.88495 is 0.5.
    masterLevelRange.skew = 5.88495f;

    // The range is far wider than a source list is likely to be, so a stored index stays valid as
    // a parameter value when the list is shorter; sourcePathForIndex then gives an empty path for
    // it.
    const auto sourceSlot = [] (const char* id, const char* name) {
        return spec (id, name, linear (0.0f, 65535.0f, 1.0f), 0.0f, TC::choice (sourceModelChoices, ChoiceOverflow::empty), false);
    };

    std::vector<ParameterSpec> specs {
        spec ("MASTER level", "Master Level", masterLevelRange, 0.0f, TC::decibel(), true),
        spec ("MASTER pan", "Master Pan", linear (-1.0f, 1.0f, step), 0.0f, TC::twoDecimal(), true),
        spec ("MASTER coarse", "Master Coarse", linear (-12.0f, 12.0f, 1.0f), 0.0f, TC::plainNumber(), true),
        spec ("MASTER fine", "Master Fine", linear (-50.0f, 50.0f, 1.0f), 0.0f, TC::plainNumber(), true),
        spec ("bendup", "Bend Up", linear (0.0f, 97.0f, 1.0f), 48.0f, TC::plainNumber(), false),
        spec ("benddown", "Bend Down", linear (0.0f, 97.0f, 1.0f), 48.0f, TC::plainNumber(), false),
        spec ("bpm", "Tempo", linear (20.0f, 256.0f, 1.0f), 120.0f, TC::integer(), false, "bpm"),
        choice ("polyphony", "Polyphony", polyphonyChoices, 1.0f, false),
        choice ("midi mode", "MIDI Mode", midiModeChoices, 0.0f, false),
        spec ("fretless octave", "Fretless Octave", linear (0.0f, 9.0f, 1.0f), 4.0f, TC::plainNumber(), false),
        choice ("fretless snap", "Fretless Snap", offOnChoices, 1.0f, false),
        choice ("fretless pitch lock", "Fretless Pitch Lock", offOnChoices, 0.0f, false),
        choice ("fretless auto octave", "Fretless Auto Octave", offOnChoices, 0.0f, false),
        choice ("fretless scale", "Fretless Scale", fretlessScaleChoices, 0.0f, false),
        choice ("fretless root note", "Fretless Root Note", noteNameChoices, 0.0f, false),
        choice ("fretless base note", "Fretless Base Note", noteNameChoices, 11.0f, false),
        spec ("fretless speed", "Fretless Speed", linear (0.0f, 1.0f, 0.0f), 0.2519685f, TC::twoDecimal(), false, "%"),
        spec ("fretless width", "Fretless Width", linear (1.0f, 75.0f, 1.0f), 13.0f, TC::plainNumber(), false),
        spec ("fretless height", "Fretless Height", linear (1.0f, 7.0f, 1.0f), 1.0f, TC::plainNumber(), false),
        spec ("models", "Source Models", linear (1.0f, 4.0f, 1.0f), 1.0f, TC::plainNumber(), true),
        sourceSlot ("model1", "Source A"),
        sourceSlot ("model2", "Source B"),
        sourceSlot ("model3", "Source C"),
        sourceSlot ("model4", "Source D"),
        spec ("model1_amp", "Source A Level", linear (-1.0f, 1.0f, step), 0.0f, TC::twoDecimal(), true),
        spec ("model2_amp", "Source B Level", linear (-1.0f, 1.0f, step), 0.0f, TC::twoDecimal(), true),
        spec ("model3_amp", "Source C Level", linear (-1.0f, 1.0f, step), 0.0f, TC::twoDecimal(), true),
        spec ("model4_amp", "Source D Level", linear (-1.0f, 1.0f, step), 0.0f, TC::twoDecimal(), true),
        choice ("model1_solo", "Source A Solo", offOnChoices, 0.0f, true),
        choice ("model2_solo", "Source B Solo", offOnChoices, 0.0f, true),
        choice ("model3_solo", "Source C Solo", offOnChoices, 0.0f, true),
        choice ("model4_solo", "Source D Solo", offOnChoices, 0.0f, true),
        spec ("portamento", "Porta Time", rangeWithCentre (0.0f, 5000.0f, step, 500.0f), 0.0f, TC::rounded(), true, "ms"),
        choice ("portamento control", "Portamento", offOnChoices, 0.0f, true),
        choice ("morph linear", "Morph Linear", morphModeChoices, 1.0f, true),
        spec ("vector x", "Vector X", linear (0.0f, 1.0f, 0.0f), 0.0f, TC::twoDecimal(), true),
        spec ("vector y", "Vector Y", linear (0.0f, 1.0f, 0.0f), 0.0f, TC::twoDecimal(), true),
        spec ("MFX reverb type", "MFX Reverb Type", linear (0.0f, 1.0f, 0.0f), 0.0f, TC::twoDecimal(), true),
        spec ("display blobby", "Fretless Blobby", linear (0.0f, 1.0f, 0.0f), 1.0f, TC::twoDecimal(), false),
        choice ("display frets", "Fretless Frets", offOnChoices, 1.0f, false),
        choice ("display note names", "Fretless Note Names", offOnChoices, 1.0f, false),
        spec ("display blobby colour", "Fretless Blobby Colour", linear (0.0f, 1.0f, step), 0.5f, TC::twoDecimal(), false),
        spec ("display blobby size", "Fretless Blobby Size", linear (0.0f, 1.0f, step), 0.0f, TC::twoDecimal(), false),
        spec ("loop level", "Loop Level", rangeWithCentre (-96.0f, 6.0f, step, 0.0f), -6.0f, TC::decibel(), true),
    };

    // Catches a missing or surplus row in debug builds only, and compares nothing but the count:
    // two swapped rows pass unnoticed.
    jassert ((int) specs.size() == parameterCount);
    return specs;
}

SynthParams::SynthParams (juce::AudioProcessorValueTreeState& tree, Synth& s, SynthInstrument& i, TavorineAudioProcessor& owner)
    : ParameterRegistrar (tree), synth (s), processor (owner), instrument (i),
      sourceChanges ([this] (const SourceSelection& selection) { makeSourceChanges (selection); })
{
    // The choice lists are rebuilt here, before initParameters takes ranges and texts from them.
    rebuildDynamicChoiceLists();
    for (auto& index : modelIndex)
        index = 0;
}

SynthParams::~SynthParams()
{
    // Listening ends first, so that no parameter change can post new work while the thread is
    // being stopped. The thread must be stopped before the members go, because its callback uses
    // this object.
    stopListening();
    sourceChanges.stopChangeThread();
}

void SynthParams::initParameters (MidiControllerMap& controllerMap, MidiControllerMap*)
{
    auto specs = parameterSpecs();

    // The push before listening uses a value inside the parameter's own range.
    specs[polyphony].initialValue = 1.0f;

    registerParameters (specs, Creation::always);

    // The map is written in both directions, controller to id and id to controller; a change to
    // one line of a pair needs the same change in the other.
    controllerMap.setParameterId (113, "vector x");
    controllerMap.controllerForId ("vector x") = 113;
    controllerMap.setParameterId (114, "vector y");
    controllerMap.controllerForId ("vector y") = 114;

    sourceChanges.startChangeThread();
}

void SynthParams::resetVoices() { synth.getInstrument().resetVoices(); }

// Decides on which thread a source change is made. Applying it lists files and builds path
// strings, which an audio callback cannot wait for.
void SynthParams::changeSource (SourceSetting setting, float value)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    // Any thread but the message thread counts as possibly the audio thread once processing has
    // begun. Before that, or when no message manager exists, the change is made at once on the
    // caller's thread.
    const bool mayBeAudioThread = mm != nullptr && ! mm->isThisTheMessageThread() && sourceChanges.isProcessing();

    if (mayBeAudioThread)
        sourceChanges.post (setting, value, tree.processor.isNonRealtime());
    else
        sourceChanges.applyNow (setting, value);
}

void SynthParams::makeSourceChanges (const SourceSelection& selection)
{
    using S = SourceSetting;
    constexpr S slots[] { S::slot1, S::slot2, S::slot3, S::slot4 };

    // The morph mode sends all four slots again from their stored indices, so the slots' new
    // indices are stored first; the outcome is the one of making the changes one by one.
    if (selection.has (S::morphMode))
    {
        // Only stores the indices, since setMorphMode loads all four slots right after. With slot2
        // = 7 and a morph mode in one selection, modelIndex[1] becomes 7 and each slot is loaded
        // once, not slot 2 twice.
        for (int slot = 0; slot < 4; ++slot)
            if (selection.has (slots[slot]))
                modelIndex[(size_t) slot] = (int) selection.get (slots[slot]);
        setMorphMode (selection.get (S::morphMode));
    }
    else
    {
        // Without a morph mode change only the slots in the selection are loaded; the others keep
        // their source.
        for (int slot = 0; slot < 4; ++slot)
            if (selection.has (slots[slot]))
                loadModel (selection.get (slots[slot]), slot + 1);
    }

    // The model count ("models") changes no engine state: every voice plays the plan's grid,
    // whose four slots the slot settings fill.
}

void SynthParams::beginBlock (bool offline) noexcept
{
    // When the queue answers true, this does not return until try_update succeeds, yielding the
    // processor between attempts. When it answers false, nothing here waits.
    if (sourceChanges.beginBlock (offline))
        while (! synth.getInstrument().getMorphKit().try_update())
            std::this_thread::yield();
}

void SynthParams::parameterChanged (const juce::String& id, float value)
{
    // A NaN or infinity is dropped and the previous setting stays. Converting one to int, as
    // loadModel does with its value, would be undefined.
    if (! std::isfinite (value))
        return;

    switch (indexOfId (id))
    {
        case masterLevel: synth.setMasterLevel (value); break;
        case masterPan: synth.setMasterPan (value); break;
        case masterCoarse: synth.setTranspose (value); break;
        case masterFine: synth.setFineTune (value); break;
        case bendUp: synth.setBendUp (value); break;
        case bendDown: synth.setBendDown (value); break;
        case bpm: synth.setTempo (value); break;
        case polyphony: synth.setPolyphony (value); break;
        case midiMode: synth.setMidiMode (value); break;
        case fretlessOctave: synth.setFretlessOctave (value); break;
        case fretlessSnap: synth.setFretlessSnap (value); break;
        case fretlessPitchLock: synth.setFretlessPitchLock (value); break;
        case fretlessAutoOctave: synth.setFretlessAutoOctave (value); break;
        case fretlessScale: synth.setFretlessScale (value); break;
        case fretlessRootNote: synth.setFretlessRootNote (value); break;
        case fretlessBaseNote: synth.setFretlessBaseNote (value); break;
        case fretlessSpeed: synth.setFretlessSpeed (value); break;
        case fretlessWidth: synth.setFretlessWidth (value); break;
        case fretlessHeight: synth.setFretlessHeight (value); break;

        case models: changeSource (SourceSetting::models, value); break;
        case model1: changeSource (SourceSetting::slot1, value); break;
        case model2: changeSource (SourceSetting::slot2, value); break;
        case model3: changeSource (SourceSetting::slot3, value); break;
        case model4: changeSource (SourceSetting::slot4, value); break;

        case model1Amp: case model2Amp: case model3Amp: case model4Amp:
            // Gives a slot counted from 0: "model3_amp" is row 26 and model1Amp is 24, so the slot
            // is 2. Note that loadModel counts its slots from 1.
            synth.setModelLevel (value, indexOfId (id) - model1Amp);
            break;

        case model1Solo: case model2Solo: case model3Solo: case model4Solo:
            synth.setModelSolo (value, indexOfId (id) - model1Solo);
            break;

        case portamento: synth.setPortamento (value); break;
        case portamentoControl: synth.setPortamentoControl (value); break;

        case morphLinear: changeSource (SourceSetting::morphMode, value); break;

        case vectorX: synth.setVectorX (value); break;
        case vectorY: synth.setVectorY (value); break;
        // Only kept for getReverbType to read. Relaxed order is enough, as no other data is
        // published along with it.
        case reverbTypeIndex: reverbType.store (value, std::memory_order_relaxed); break;

        case loopLevel:
            processor.getLoopPlayer().setLevelDb (value);
            break;

        default: // the display parameters and unknown ids have no engine effect
            break;
    }
}

// Lists the source files anew on each call, so an index is resolved against the list as it is now,
// and the same index can name another file after the list has changed.
std::string SynthParams::sourcePathForIndex (int index)
{
    const auto files = getSourceFiles (false);
    if (index < 0 || index >= files.size())
        return {};

    // Keeps the last folder and the file name, joined by a forward slash on every platform:
    // "/content/Pads/Warm.smset" splits into an empty part, "content", "Pads" and "Warm.smset",
    // and gives "Pads/Warm.smset". With fewer than three parts there is no folder to name, so the
    // result is empty.
    const auto parts = juce::StringArray::fromTokens (files[index].getFullPathName(), juce::File::getSeparatorString(), {});
    if (parts.size() < 3)
        return {};

    return (parts[parts.size() - 2] + "/" + parts[parts.size() - 1]).toStdString();
}

// Slots count from 1 here and from 0 in modelIndex. The index is stored even when it names no
// file, so a later morph mode change sends the same choice again; the synth gets an empty path in
// that case.
void SynthParams::loadModel (float value, int slot)
{
    const int index = (int) value;
    modelIndex[(size_t) (slot - 1)] = index;
    synth.setSourcePath (slot, sourcePathForIndex (index));
}

// The order matters: the spectral side gets the mode first, so the four slots are sent again under
// it, and the voices are told last. Passing the indices through float loses nothing, because whole
// numbers up to 65535 are exact there.
void SynthParams::setMorphMode (float value)
{
    synth.setSpectralMorphMode (value);
    for (int slot = 1; slot <= 4; ++slot)
        loadModel ((float) modelIndex[(size_t) (slot - 1)].load(), slot);
    synth.setVoiceMorphMode (value);
}
} // namespace quarn
