/*
 * Puts two threads on the same objects: one ticks or renders while the other keeps replacing
 * curves, source tables and parameter values. The first test drives bare matrices and envelopes
 * that share one parameter tree, the second drives the whole processor. In both, the audio side
 * works through a fixed number of blocks and then sets done, which ends the editing loop, so the
 * audio side alone decides how long a run lasts. Non-finite values only clear an atomic flag,
 * which is checked after the threads have joined.
 */
#include "modulation/Envelope_generator.h"
#include "modulation/ModulationMatrix.h"

#include "ModulationTestSupport.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using quarn::Envelope_generator;
using quarn::ModulationMatrix;
using SegmentList = quarn::MultiSegmentEnvelopeGenerator::SegmentList;

namespace
{
// Each curve has four segments, which the size checks in both tests rely on; the third, with
// length -1, is a hold. The bend runs from -3 to 3 and the first length from 100 to 149: i = 10
// gives bend 0 and length 110.
SegmentList curveNumber (int i)
{
    const float c = (float) (i % 7) - 3.0f;
    return { { 0, 1, c, (float) (100 + i % 50) }, { 1, 0.4f, -c, 2000 }, { 0.4f, 0.4f, 0, -1 }, { 0.4f, 0, c, 3000 } };
}

ModulationMatrix::SourceTable tableNumber (int i)
{
    ModulationMatrix::SourceTable t;
    ModulationMatrix::makeDefaultSources (t);
    t[(size_t) (i % 4)].routes = { { quarn::Destinations::eg1Attack + i % 16, 0.5, true, true },
                                   { quarn::Destinations::pitch, 0.1, true, true } };
    // 60 + 67 = 127, the total that transform curves are fitted to, so fitting leaves these
    // lengths alone.
    t[quarn::Sources::modWheel].segments = { { 0, 1, (float) (i % 5), 60 }, { 1, 0.2f, 0, 67 } };
    return t;
}

// The modules of one voice, ticking as the voice ticks them.
struct VoiceModules
{
    // The envelopes are given the address of matrix, so an instance must stay where it was built;
    // the test holds each one through a unique_ptr.
    VoiceModules (juce::AudioProcessorValueTreeState& tree, int voice)
    {
        matrix.init_parameters (&tree, nullptr, "MM");
        for (int k = 0; k < 4; ++k)
        {
            auto& e = envelopes[(size_t) k];
            e = std::make_unique<Envelope_generator> (k);
            e->setMatrix (&matrix);
            e->setSourceSlot (4 + k);
            // Four neighbouring destinations per envelope without overlap: k = 0 takes 13 to 16, k
            // = 3 takes 25 to 28.
            e->setDestinations (13 + 4 * k, 14 + 4 * k, 15 + 4 * k, 16 + 4 * k);
            e->init_parameters (&tree, nullptr, "EG" + juce::String (k + 1), k + 1);
            e->prepare (48000.0, 256);
        }
        matrix.prepare (48000.0, 256);
        matrix.sources[quarn::Sources::lfo1 + voice % 4] = 0.5;
    }

    void tick()
    {
        // The order matters: pass 0 fills destinations such as eg1Attack and pass 1 clears them
        // again, so the envelopes can use them only in between.
        matrix.process (0);
        for (auto& e : envelopes)
            e->process();
        matrix.process (1);
    }

    ModulationMatrix matrix;
    // Declared after matrix, so the envelopes are destroyed before the matrix they were given.
    std::array<std::unique_ptr<Envelope_generator>, 4> envelopes;
};
} // namespace

// The message thread replaces envelope curves, transform curves and whole tables, and edits
// routes and times, while the audio thread ticks sixteen voices' modules with notes coming and
// going. Run under ThreadSanitizer; the levels must stay finite throughout.
TEST (ModulationConcurrency, CurvesAndTablesSwapWhileVoicesTick)
{
    modulation_test::Tree tree;
    std::vector<std::unique_ptr<VoiceModules>> voices;
    for (int v = 0; v < 16; ++v)
        voices.push_back (std::make_unique<VoiceModules> (tree.state, v));

    std::atomic<bool> done { false };
    // Goes only from true to false, so one bad value in any voice is remembered to the end.
    std::atomic<bool> finite { true };

    std::thread audio ([&] {
        for (int block = 0; block < 300; ++block)
        {
            for (size_t v = 0; v < voices.size(); ++v)
            {
                auto& voice = *voices[v];
                bool restarted = false;
                // Adding v staggers the voices: voice 0 starts notes at blocks 0, 40, 80, voice 1
                // at 39, 79. As 40 is even, the block's parity at a note start equals the voice's,
                // so odd voices pass true and even ones false.
                if ((block + (int) v) % 40 == 0)
                    for (auto& e : voice.envelopes)
                        e->noteOn ((block & 1) != 0, restarted);
                if ((block + (int) v) % 40 == 25)
                    for (auto& e : voice.envelopes)
                        e->noteOff();
                if ((block + (int) v) % 97 == 50)
                    for (auto& e : voice.envelopes)
                        e->kill();

                for (int i = 0; i < 64; ++i)
                    voice.tick();
                for (auto& e : voice.envelopes)
                    if (! std::isfinite (e->getLevel()))
                        finite = false;
                for (double d : voice.matrix.destinations)
                    if (! std::isfinite (d))
                        finite = false;
            }
        }
        done = true;
    });

    std::thread message ([&] {
        for (int i = 0; ! done; ++i)
        {
            const auto curve = curveNumber (i);
            // The envelope index repeats every 4 passes and the 300 every 3, so within twelve
            // passes each envelope is set with both values.
            for (auto& voice : voices)
                voice->envelopes[(size_t) (i % 4)]->setSegments (curve, (i % 3 == 0) ? 300 : 0, 48000.0);

            const auto table = tableNumber (i);
            for (auto& voice : voices)
            {
                if (i % 2 == 0)
                    voice->matrix.setSources (table);
                else
                    voice->matrix.setTransformCurve (i % 24, curveNumber (i));
            }

            tree.set ("MM row", (float) (i % 4));
            tree.set ("MM1 intensity", (float) ((i % 20) - 10) / 10.0f);
            tree.set ("MM0 enable", (float) (i % 2));
            tree.set ("EG2 attack", (float) (i % 500));
            tree.set ("EG3 sustain", (float) (i % 10) / 10.0f);

            // Pass 0 has already given envelope 0 a curve from curveNumber, so four segments are
            // expected from the first read on. Row i % 24 stays inside the table, where an empty
            // curve is replaced by the identity.
            const auto copied = voices[0]->envelopes[0]->getSegments();
            const auto rows = voices[0]->matrix.getSources();
            const auto transform = voices[3]->matrix.getTransformCurve (i % 24);
            EXPECT_EQ (copied.size(), 4u);
            EXPECT_FALSE (transform.empty());
            std::this_thread::yield();
        }
    });

    audio.join();
    message.join();
    EXPECT_TRUE (finite);
}

// The same through the processor: preset-style curve and matrix setters on all sixteen voices
// while blocks with notes render.
TEST (ModulationConcurrency, ProcessorSettersDuringPlayback)
{
    lumivane::test::ProcessorHarness h (48000.0, 256);
    std::atomic<bool> done { false };
    std::atomic<bool> finite { true };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (h.numChannels(), 256);
        juce::MidiBuffer midi;
        for (int block = 0; block < 200; ++block)
        {
            midi.clear();
            // A note is released 12 blocks after it starts: note 48 starts at block 0 and its
            // note-off comes at block 12, when (12 + 12) % 24 is 0. About a dozen notes therefore
            // overlap at a time.
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, (juce::uint8) 100), block % 200);
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (block + 12) % 24), 100);
            buffer.clear();
            h.processor->processBlock (buffer, midi);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        finite = false;
        }
        done = true;
    });

    for (int i = 0; ! done; ++i)
    {
        h.processor->setEnvelopeCurve (i % 4, curveNumber (i), 0, 48000.0);
        // i % 23 covers rows 0 to 22, the rows that are applied.
        h.processor->setTransformCurve (i % 23, curveNumber (i + 1));
        if (i % 3 == 0)
            h.processor->setModulationSources (tableNumber (i));
        EXPECT_EQ (h.processor->getEnvelopeCurve (i % 4).size(), 4u);
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_TRUE (finite);
}
