/*
 * Drives the plug-in processor the way a host does and looks at what comes back: audio, MIDI
 * output, the engine's held notes and the saved state. Tests that render go through
 * ProcessorHarness, which passes blocks to the processor it holds, while those for layouts, state
 * and host queries use a bare processor. Audio is processed in place, so a buffer filled with
 * noise beforehand reveals input that leaks through. State is compared as whole binary blocks, not
 * setting by setting.
 */
#include "core/PluginProcessor.h"
#include "core/Synth.h"
#include "core/AnalysisSample.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using lumivane::test::midiOf;
using lumivane::test::ProcessorHarness;

namespace
{
// The fixed seed gives the same noise in each run, so a failure can be repeated. nextFloat() lies
// in 0 to 1 without the 1, which the formula maps to -1 up to just below 1.
void fillNoise (juce::AudioBuffer<float>& buffer)
{
    juce::Random random (1234);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
}

// Compares exactly, with no tolerance: a residue of 1e-9 already fails. A buffer without channels
// or samples counts as silent.
bool allZero (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample (c, i) != 0.0f)
                return false;
    return true;
}
} // namespace

TEST (Processor, BusLayoutsAreAcceptedAsTheHostNeeds)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set input, output; bool supported; };
    // The output has to be stereo or switched off, and the input may be mono, stereo or off. A
    // disabled set is how a host describes a bus it doesn't use.
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::disabled(), Set::stereo(), true },
        { Set::stereo(), Set::disabled(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::stereo(), false },
        { Set::stereo(), Set::quadraphonic(), false },
    };

    TavorineAudioProcessor processor;
    for (const auto& c : cases)
    {
        // Asking whether a layout is supported doesn't apply it, so one processor can serve all
        // the cases.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.supported)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}

TEST (Processor, InputNoiseWithoutNotesGivesExactSilence)
{
    ProcessorHarness h;
    juce::AudioBuffer<float> buffer (h.numChannels(), 512);
    // The noise is refilled each time because the block overwrites it. Further blocks would also
    // show input that comes out late.
    for (int block = 0; block < 4; ++block)
    {
        fillNoise (buffer);
        h.process (buffer);
        EXPECT_TRUE (allZero (buffer)) << "block " << block;
    }
}

TEST (Processor, MidiOutputIsTheKeyboardsMidiAlone)
{
    ProcessorHarness h;

    const auto hostMidi = midiOf ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3 },
                                    { juce::MidiMessage::controllerEvent (1, 7, 90), 10 } });
    // The host's note and controller are input for the engine and must not be echoed to the
    // output.
    EXPECT_TRUE (h.process (512, hostMidi).isEmpty());

    auto& engine = h.processor->getSynth().getFretlessEngine();
    {
        // midiBuffer is shared with the audio block, so it is filled under its lock; the inner
        // scope releases the lock before the next block runs.
        const juce::ScopedLock guard (engine.midiLock);
        engine.midiBuffer.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90), 7);
    }

    const auto out = h.process (512, hostMidi);
    // Channel 2, note 64 and position 7 differ from the host's events in the same block, so the
    // one event left can be told apart from them.
    ASSERT_EQ (out.getNumEvents(), 1);
    const auto event = *out.begin();
    EXPECT_EQ (event.samplePosition, 7);
    EXPECT_TRUE (event.getMessage().isNoteOn());
    EXPECT_EQ (event.getMessage().getChannel(), 2);

    // The keyboard's MIDI is handed over once.
    EXPECT_TRUE (h.process (512).isEmpty());
}

TEST (Processor, DisabledOutputBusRendersWithoutCrash)
{
    ProcessorHarness h;
    auto layout = h.processor->getBusesLayout();
    // Changes a copy of the layout, which takes effect only through setBusesLayout(). That comes
    // before prepareToPlay(), so the processor is prepared for the buses it will really have.
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::disabled();
    ASSERT_TRUE (h.processor->setBusesLayout (layout));
    h.processor->prepareToPlay (44100.0, 512);

    // A disabled output adds no channels, so the buffer needs only the input's. A note is played
    // as well, so the engine has something to render with nowhere to put it.
    juce::AudioBuffer<float> buffer (h.processor->getTotalNumInputChannels(), 512);
    fillNoise (buffer);
    const auto out = h.process (buffer, midiOf ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0 } }));
    EXPECT_TRUE (out.isEmpty());
    // The noise was in the buffer before the call, so silence here means the processor cleared
    // channels that belong to the input alone.
    EXPECT_TRUE (allZero (buffer));
}

TEST (Processor, NotesHeldWhenPreviewOrRecordingStartsAreReleased)
{
    for (const bool preview : { true, false })
    {
        SCOPED_TRACE (preview ? "preview" : "recording");
        ProcessorHarness h;
        auto& instrument = h.processor->getSynth().getInstrument();

        h.process (512, midiOf ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0 },
                                  { juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0 } }));
        // Makes sure there are notes to release; without it the later count of 0 would prove
        // nothing.
        ASSERT_EQ (instrument.getNumHeldNotes(), 2);

        quarn::AnalysisSample sample;
        sample.buffer.setSize (1, 1000);
        sample.buffer.clear();
        const auto recording = h.processor->getRecorder().isRecording();
        ASSERT_FALSE (recording);

        const auto file = juce::File::createTempFile (".wav");
        if (preview)
            h.processor->getPreviewPlayer().setSource (&sample);
        else
        {
            h.processor->getRecorder().sampleRate = 44100.0;
            h.processor->getRecorder().startRecording (file);
            ASSERT_TRUE (h.processor->getRecorder().isRecording());
        }

        // The host's MIDI neither reaches the engine nor the output during either path.
        const auto out = h.process (512, midiOf ({ { juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 0 } }));
        EXPECT_TRUE (out.isEmpty());
        // Zero covers two things at once: notes 60 and 64 were released, and note 67 from this
        // block never reached the engine.
        EXPECT_EQ (instrument.getNumHeldNotes(), 0);

        // The player was given the address of a local that is destroyed before the harness, so the
        // pointer has to be taken back first. The recorder is stopped before its file is deleted,
        // since some platforms refuse to delete an open file.
        h.processor->getPreviewPlayer().setSource (nullptr);
        h.processor->getRecorder().stop();
        file.deleteFile();
    }
}

TEST (Processor, AllNotesOffResetsTheEngineOnTheNextBlock)
{
    ProcessorHarness h;
    auto& instrument = h.processor->getSynth().getInstrument();
    h.process (512, midiOf ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0 } }));
    ASSERT_EQ (instrument.getNumHeldNotes(), 1);

    h.processor->allNotesOff();
    h.process (512);
    EXPECT_EQ (instrument.getNumHeldNotes(), 0);
}

TEST (Processor, Controller123ResetsTheEngine)
{
    ProcessorHarness h;
    auto& instrument = h.processor->getSynth().getInstrument();
    // Both events are in one block, so the controller at 100 has to release a note that began at 0
    // of that same block.
    h.process (512, midiOf ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0 },
                              { juce::MidiMessage::allNotesOff (1), 100 } }));
    EXPECT_EQ (instrument.getNumHeldNotes(), 0);
}

TEST (ProcessorState, BlockIsBinaryXmlAndRoundTrips)
{
    TavorineAudioProcessor first;
    juce::MemoryBlock state;
    first.getStateInformation (state);

    // JUCE puts 8 bytes before the XML text: the four characters checked next and a 32-bit length.
    // A block of that size or less would hold no document.
    ASSERT_GT (state.getSize(), 8u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (state.getData()), 4), "VC2!");

    auto document = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (document->hasTagName ("lumivane2_preset"));
    EXPECT_EQ (document->getStringAttribute ("version"), "1.0");

    // A fresh processor runs its envelopes and transform curves on start values that a loaded
    // state replaces, so the block is compared from the first load on.
    TavorineAudioProcessor second;
    second.setStateInformation (state.getData(), (int) state.getSize());
    juce::MemoryBlock loaded;
    second.getStateInformation (loaded);

    TavorineAudioProcessor third;
    third.setStateInformation (loaded.getData(), (int) loaded.getSize());
    juce::MemoryBlock again;
    third.getStateInformation (again);
    EXPECT_EQ (loaded, again);
}

TEST (ProcessorState, CorruptBlocksChangeNothing)
{
    TavorineAudioProcessor processor;
    juce::MemoryBlock before;
    processor.getStateInformation (before);

    // Keeps the correct start, so only the missing end tells that this block is damaged.
    juce::MemoryBlock truncated (before.getData(), before.getSize() / 2);
    juce::MemoryBlock wrongMagic (before);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    // The right first four characters are followed by a little-endian length of 2,147,483,647,
    // while only 8 more bytes exist, counting the terminating zero that sizeof includes. Trusting
    // that length would read far past the array.
    const char garbage[] = "VC2!\xff\xff\xff\x7fnot xml";

    for (const auto* block : { &truncated, &wrongMagic })
        processor.setStateInformation (block->getData(), (int) block->getSize());
    processor.setStateInformation (garbage, (int) sizeof (garbage));
    processor.setStateInformation (nullptr, 0);

    juce::MemoryBlock after;
    processor.getStateInformation (after);
    // Compared once after all four attempts, so a change made by one of them shows up here.
    EXPECT_EQ (before, after);
}

TEST (Processor, AnswersTheHostsQuestions)
{
    TavorineAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Lumivane Studio");
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 2.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_TRUE (processor.supportsMPE());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getNumPrograms(), 0);
    // The only input is the sidechain, so a host must not take it for the main input. JUCE has
    // this question on the processor and on its VST3 extensions, and the two answers have to
    // agree.
    EXPECT_FALSE (processor.getPluginHasMainInput());
    EXPECT_FALSE (processor.getVST3ClientExtensions()->getPluginHasMainInput());
    EXPECT_EQ (getVersionString(), "1.1.4.e4f77bb REL");

    // The plug-in layout: stereo "Output" and a stereo "Sidechain" input.
    ASSERT_EQ (processor.getBusCount (false), 1);
    ASSERT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Sidechain");
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
}
