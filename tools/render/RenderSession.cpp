/*
 * Runs the synthesiser offline: events gathered with times in seconds are cut into sample-accurate
 * blocks, passed through the processor, and the first two channels are joined into one stereo
 * buffer. A state is loaded through getProcessor after construction and before render. The event
 * list survives a render, so a second one plays the same events again, on a processor that keeps
 * whatever state the first left behind.
 */
#include "RenderSession.h"

#include "core/PluginProcessor.h"
#include "core/Synth.h"
#include "spectral/WavSet.h"
#include "WavFile.h"

namespace lumivane
{
RenderSession::RenderSession (const RenderSettings& s) : settings (s), processor (std::make_unique<TavorineAudioProcessor> (0))
{
    // The channel counts stay as the processor has them; rate and block size are set before
    // prepareToPlay, and blocks given later must not be longer than this size.
    processor->setPlayConfigDetails (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels(),
                                     settings.sampleRate, settings.blockSize);
    processor->prepareToPlay (settings.sampleRate, settings.blockSize);
}

RenderSession::~RenderSession()
{
    processor->releaseResources();
}

void RenderSession::addNote (const RenderNote& note)
{
    // The cast selects the overload taking a velocity of 0 to 127 instead of the float one taking
    // 0 to 1.
    events.addEvent (juce::MidiMessage::noteOn (note.channel, note.note, (juce::uint8) note.velocity), note.start);
    events.addEvent (juce::MidiMessage::noteOff (note.channel, note.note), note.start + note.length);
    // Pairs each note-on with its note-off. The sequence sorts by time as events are added, so
    // notes may come in any order.
    events.updateMatchedPairs();
}

void RenderSession::addMidi (const juce::MidiMessageSequence& sequence)
{
    events.addSequence (sequence, 0.0);
    events.updateMatchedPairs();
}

juce::MidiBuffer RenderSession::renderBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi)
{
    // processBlock may rewrite the MIDI buffer in place, so it works on a copy, which becomes the
    // returned output. While suspended, the input comes back unchanged.
    juce::MidiBuffer io (midi);
    const juce::ScopedLock guard (processor->getCallbackLock());
    if (processor->isSuspended())
        buffer.clear();
    else
        processor->processBlock (buffer, io);
    return io;
}

juce::AudioBuffer<float> RenderSession::render()
{
    const int total = (int) std::ceil (settings.seconds * settings.sampleRate);
    // One buffer carries both input and output, so it needs the larger of the two counts.
    const int channels = juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
    juce::AudioBuffer<float> out (2, total);
    out.clear();

    juce::AudioBuffer<float> block (channels, settings.blockSize);
    int eventIndex = 0;

    for (int position = 0; position < total; position += settings.blockSize)
    {
        // The last block may be short: 88200 samples in blocks of 512 make 172 full blocks and one
        // of 136.
        const int n = juce::jmin (settings.blockSize, total - position);
        block.setSize (channels, n, false, false, true);
        // The block still holds the previous output, which would otherwise be fed back as input.
        block.clear();

        juce::MidiBuffer midi;
        while (eventIndex < events.getNumEvents())
        {
            const auto& message = events.getEventPointer (eventIndex)->message;
            // An event at 0.5 s and 44100 Hz falls on sample 22050; in the block starting at 22016
            // its offset is 34.
            const auto sample = (int) std::llround (message.getTimeStamp() * settings.sampleRate);
            if (sample >= position + n)
                break;
            // Only events with negative times need the clamp; they sound at sample 0. Events at or
            // beyond the end are not sent.
            midi.addEvent (message, juce::jmax (0, sample - position));
            ++eventIndex;
        }

        renderBlock (block, midi);

        for (int c = 0; c < juce::jmin (2, block.getNumChannels()); ++c)
            out.copyFrom (c, position, block, c, 0, n);
    }

    return out;
}

juce::StringArray RenderSession::findMissingSources (const juce::XmlElement* document)
{
    juce::StringArray problems;
    bool anySource = false;

    for (int slot = 1; slot <= 4; ++slot)
    {
        const auto id = "model" + juce::String (slot);
        auto* parameter = processor->getValueTreeState().getParameter (id);
        if (parameter == nullptr)
            continue;

        const auto playing = parameter->getCurrentValueAsText();
        auto named = playing;
        // The document gives the name that was asked for, the parameter the one in use. Without a
        // document, or without an entry for this slot, the two are equal.
        if (document != nullptr)
            for (auto* element : document->getChildWithTagNameIterator ("param"))
                if (element->getStringAttribute ("id") == id)
                    named = element->getStringAttribute ("value");

        if (named == "empty")
            continue;

        const auto slotName = parameter->getName (64) + " (" + id + ")";
        if (named != playing)
        {
            problems.add (slotName + ": source '" + named + "' is not in the source library");
            continue;
        }

        // The file is loaded into a temporary set purely as a test. Slots count from 1 here, as in
        // the parameter ids.
        const auto path = processor->getSynth().getSourcePath (slot);
        VedudIzura::WavSet set;
        if (path.empty() || ! set.load (path).ok() || set.waves.empty())
            problems.add (slotName + ": source '" + named + "' does not load");
        else
            anySource = true;
    }

    // Reached with no problems only when every slot was passed over as "empty" or had no
    // parameter.
    if (problems.isEmpty() && ! anySource)
        problems.add ("no source: no source slot names a source (is the factory content installed?)");
    return problems;
}

bool RenderSession::writeWav (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::File& file)
{
    return writeWavFile (audio, sampleRate, 24, file);
}

bool RenderSession::readMidiFile (const juce::File& file, juce::MidiMessageSequence& sequence)
{
    juce::FileInputStream input (file);
    juce::MidiFile midiFile;
    if (! input.openedOk() || ! midiFile.readFrom (input))
        return false;

    // Ticks become seconds by the file's own tempo events. This must precede the merge, since
    // render multiplies time stamps by the sample rate.
    midiFile.convertTimestampTicksToSeconds();
    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        sequence.addSequence (*midiFile.getTrack (t), 0.0);
    sequence.updateMatchedPairs();
    return true;
}
} // namespace lumivane
