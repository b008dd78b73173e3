// lumivane_render: renders notes or a MIDI file through the synthesiser into a WAV file.
//
//   lumivane_render --out out.wav [--seconds 4] [--rate 48000] [--block 256]
//                   [--note start:length:note:velocity]... [--midi file.mid] [--state preset.xml]

#include "RenderSession.h"
#include "core/NumberText.h"
#include "core/PluginProcessor.h"
#include "core/PresetDocument.h"

#include <iostream>

namespace
{
// Returns the exit code for a wrong command line, so callers can return it directly; later
// failures give 1.
int usage()
{
    std::cerr << "usage: lumivane_render --out FILE.wav [--seconds S] [--rate HZ] [--block N]\n"
                 "                       [--note START:LENGTH:NOTE:VELOCITY]... [--midi FILE.mid] [--state PRESET]\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    // Declared first so that it is destroyed last, after the session and its processor, which need
    // JUCE running.
    const juce::ScopedJuceInitialiser_GUI juceInit;

    lumivane::RenderSettings settings;
    juce::File outFile, midiFile, stateFile;
    std::vector<lumivane::RenderNote> notes;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const bool hasValue = i + 1 < argc;
        const juce::String value = hasValue ? juce::String (argv[i + 1]) : juce::String();

        // Every option takes a value, so a last argument standing alone is an error, whatever it
        // is.
        if (! hasValue)
            return usage();

        // Numbers that cannot be read become 0 for seconds, rate and block size, and the range
        // check after the loop turns them away.
        if (arg == "--out") outFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--midi") midiFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--state") stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--seconds") settings.seconds = quarn::readNumberOr (value, 0.0);
        else if (arg == "--rate") settings.sampleRate = quarn::readNumberOr (value, 0.0);
        else if (arg == "--block") settings.blockSize = value.getIntValue();
        else if (arg == "--note")
        {
            // "0.5:1:60:100" starts at 0.5 s, lasts 1 s and plays note 60 at velocity 100, on
            // channel 1.
            const auto fields = juce::StringArray::fromTokens (value, ":", {});
            if (fields.size() != 4)
                return usage();
            const auto start = quarn::readNumber (fields[0]), length = quarn::readNumber (fields[1]);
            if (! start || ! length)
                return usage();
            notes.push_back ({ *start, *length, fields[2].getIntValue(), fields[3].getIntValue(), 1 });
        }
        else
            return usage();

        // Steps over the value just used; the loop's own increment moves past the option.
        ++i;
    }

    if (outFile == juce::File() || settings.seconds <= 0 || settings.sampleRate <= 0 || settings.blockSize <= 0)
        return usage();

    // The constructor prepares the processor with these settings, so they have to be final by now.
    lumivane::RenderSession session (settings);

    std::unique_ptr<juce::XmlElement> document;
    if (stateFile != juce::File())
    {
        // The document outlives the load because findMissingSources compares its source names with
        // those the processor took.
        document = PresetDocument::parseFile (stateFile);
        if (document == nullptr)
        {
            std::cerr << "cannot read preset " << stateFile.getFullPathName() << "\n";
            return 1;
        }
        session.getProcessor().loadStateFromXml (*document);
    }

    // A sound whose sources do not load renders silence or the wrong source: no file for it.
    if (const auto missing = session.findMissingSources (document.get()); ! missing.isEmpty())
    {
        for (const auto& line : missing)
            std::cerr << line << "\n";
        return 1;
    }

    // Command-line notes and the MIDI file go into the same event list, so giving both plays them
    // together.
    for (const auto& n : notes)
        session.addNote (n);

    if (midiFile != juce::File())
    {
        juce::MidiMessageSequence sequence;
        if (! lumivane::RenderSession::readMidiFile (midiFile, sequence))
        {
            std::cerr << "cannot read MIDI file " << midiFile.getFullPathName() << "\n";
            return 1;
        }
        session.addMidi (sequence);
    }

    const auto audio = session.render();
    // The rate must be the one the session rendered with, or the file would play at another pitch
    // and speed.
    if (! lumivane::RenderSession::writeWav (audio, settings.sampleRate, outFile))
    {
        std::cerr << "cannot write " << outFile.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}
