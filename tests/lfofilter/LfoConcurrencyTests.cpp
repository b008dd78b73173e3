/*
 * Runs two LFOs and a filter on one thread while the test thread rewrites shapes, tempo and
 * parameters, and collects bad values in an atomic flag that is checked once the audio thread has
 * been joined.
 */
#include "LfoFilterTestSupport.h"

#include "modulation/Filter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using lfofilter_test::TreeHost;
using Segment = quarn::MultiSegmentEnvelopeGenerator::SegmentDescriptor;
using SegmentList = quarn::MultiSegmentEnvelopeGenerator::SegmentList;

// Shapes, rates and filter settings change on the message thread while an audio thread plays
// two voices' LFOs (sharing one shape) and a filter: every output stays a value the shapes allow.
TEST (LfoConcurrency, ShapesAndSettingsChangeWhileVoicesPlay)
{
    TreeHost host;
    // Once the audio thread has started, only that thread touches the matrices. They carry the LFO
    // outputs and the cutoff modulation.
    quarn::ModulationMatrix matrixA, matrixB;
    quarn::Lfo a (0), b (0);
    quarn::Filter filter;
    a.setMatrix (&matrixA);
    b.setMatrix (&matrixB);
    filter.setMatrix (&matrixA);
    b.shareShapeWith (a);
    a.init_parameters (&host.tree, nullptr, nullptr, "LFO1", 1);
    b.init_parameters (&host.tree, nullptr, nullptr, "LFO1", 1);
    filter.init_parameters (&host.tree, nullptr, "FLT1");
    a.setTableLength (4800.0);
    b.setTableLength (4800.0);
    filter.prepare (4800.0, 64);

    std::atomic<bool> stop { false };
    // Set but never cleared, so one bad value in any pass is enough to fail the test.
    std::atomic<bool> outOfRange { false };
    std::thread audio ([&] {
        float in[64], out[64];
        for (int i = 0; i < 64; ++i)
            in[i] = (float) std::sin (i * 0.3);
        while (! stop.load())
        {
            for (int i = 0; i < 64; ++i)
            {
                a.process();
                b.process();
                matrixA.destinations[quarn::Destinations::filterCutoff] = matrixA.sources[0];
                // Written as a negated range check so that NaN, which fails every comparison,
                // counts as out of range too.
                for (auto v : { matrixA.sources[0], matrixB.sources[0] })
                    if (! (v >= -1.0 && v <= 1.0))
                        outOfRange = true;
            }
            filter.process (in, out, 64);
            for (float y : out)
                if (! std::isfinite (y))
                    outOfRange = true;
            a.noteOn();
        }
    });

    for (int round = 0; round < 200; ++round)
    {
        const float top = (float) (round % 7) / 6.0f;
        // The second segment starts at the value where the first ends. Because top cycles through
        // 0 to 1 in sixths, flat shapes occur as well.
        const SegmentList shape { { 0.0f, top, (float) (round % 3) - 1.0f, 10.0f + (float) round }, { top, 0.0f, 0.0f, 5.0f } };
        a.setSegments (shape);
        b.setSegments (shape);
        (void) b.getSegments();
        host.set ("LFO1 freq", (float) (round % 10) / 10.0f);
        host.set ("LFO1 sync", (float) (round % 2));
        host.set ("LFO1 reset", (float) ((round / 2) % 2));
        host.set ("FLT1 cutoff", (float) (round % 5) / 4.0f);
        host.set ("FLT1 4pole", (float) ((round / 3) % 2));
        host.set ("FLT1 res", 1.0f);
        a.setTempo (60.0 + round);
    }

    stop = true;
    // The thread uses locals of this test by reference, so it must have ended before they are read
    // for the result or destroyed.
    audio.join();
    EXPECT_FALSE (outOfRange.load());
}
