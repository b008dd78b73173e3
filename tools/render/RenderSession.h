#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

class TavorineAudioProcessor;

namespace lumivane
{
// One note of a render: start and length in seconds.
struct RenderNote
{
    double start = 0.0;
    double length = 0.5;
    int note = 60;
    int velocity = 100;
    int channel = 1;
};

struct RenderSettings
{
    double sampleRate = 44100.0;
    int blockSize = 512;
    double seconds = 2.0;
};

// Drives a processor as a host would: prepares it, feeds timed MIDI block by block, and collects
// the stereo output.
class RenderSession
{
public:
    explicit RenderSession (const RenderSettings& settings);
    ~RenderSession();

    TavorineAudioProcessor& getProcessor() { return *processor; }

    void addNote (const RenderNote& note);
    void addMidi (const juce::MidiMessageSequence& sequence); // time stamps in seconds
    void clearEvents() { events.clear(); }

    // Renders the whole length; returns the stereo output.
    juce::AudioBuffer<float> render();

    // Renders one block of the given length with the given MIDI and returns the MIDI output.
    juce::MidiBuffer renderBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi);

    // What keeps the loaded sound from playing its sources, one line per source slot: a source
    // the document names that the library lacks (the slot then falls back to another), or a source
    // file that does not load; one line when no slot names a source at all. Empty when all is well.
    // document is the state that was loaded, or null for the fresh state.
    juce::StringArray findMissingSources (const juce::XmlElement* document);

    static bool writeWav (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::File& file);
    static bool readMidiFile (const juce::File& file, juce::MidiMessageSequence& sequence);

private:
    RenderSettings settings;
    std::unique_ptr<TavorineAudioProcessor> processor;
    juce::MidiMessageSequence events;
};
} // namespace lumivane
