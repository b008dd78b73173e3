// The audio thread's own evaluation of the matrix: a voice's tick (beginTick, the modules,
// endTick) leaves what the two full passes leave, whatever the table and the sources do; LFOs
// that write only when read hand the matrix the value they would have written; Random's counter
// jumps as ticks would step it.
#include "modulation/Lfo.h"
#include "modulation/ModulationMatrix.h"

#include "ModulationTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>

using quarn::Destinations;
using quarn::ModulationMatrix;
using quarn::Sources;

namespace
{
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; }

// A table of random routes over both passes, some disabled, some of no intensity (Velocity's
// among them, which scales to 0), with bent transform curves.
ModulationMatrix::SourceTable randomTable (std::mt19937& rng)
{
    ModulationMatrix::SourceTable t;
    ModulationMatrix::makeDefaultSources (t);
    std::uniform_int_distribution<int> row (0, 23), destination (0, 62), count (0, 3);
    std::uniform_real_distribution<double> unit (-1.0, 1.0);
    for (int n = 0; n < 30; ++n)
    {
        const int r = row (rng);
        const double intensity = n % 5 == 0 ? 0.0 : unit (rng);
        t[(size_t) r].routes.push_back ({ destination (rng), intensity, n % 7 != 0, true });
    }
    t[Sources::velocity].routes.push_back ({ Destinations::filterCutoff, 0.0, true, true });
    t[Sources::modWheel].segments = { { 0.0f, 1.0f, 3.0f, 60.0f }, { 1.0f, 0.2f, -2.0f, 67.0f } };
    (void) count;
    return t;
}
} // namespace

// Over thousands of ticks with sources that stand still for a while, then jump, the voice's tick
// and the passes agree bit for bit: between the passes on 1..28, after them on everything.
TEST (VoiceTick, EqualsTheTwoPasses)
{
    std::mt19937 rng (7);
    for (int trial = 0; trial < 8; ++trial)
    {
        const auto table = randomTable (rng);
        ModulationMatrix passes, tick;
        passes.prepare (48000.0, 512);
        tick.prepare (48000.0, 512);
        passes.setSources (table);
        tick.setSources (table);

        std::uniform_real_distribution<double> value (-1.2, 1.2);
        std::array<double, 24> held {};
        for (int i = 0; i < 3000; ++i)
        {
            if (i % 97 == 0 || i % 13 == 0)
                held[(size_t) (i % 24)] = value (rng) * (i % 24 == Sources::midiNote ? 100.0 : 1.0);
            if (i == 1500)
            {
                auto edited = table;
                edited[Sources::eg2].routes.push_back ({ Destinations::pitch, 0.5, true, true });
                passes.setSources (edited);
                tick.setSources (edited);
            }

            const auto setSources = [&] (ModulationMatrix& m) {
                for (int s = 0; s < 23; ++s)
                    if (s != Sources::random)
                        m.sources[(size_t) s] = held[(size_t) s];
            };

            // The shared Random state is the same for both at the start of each pass.
            const auto state = ModulationMatrix::getRandomState();
            setSources (passes);
            passes.process (0);
            const auto early = passes.destinations;
            passes.process (1);
            const auto afterPasses = ModulationMatrix::getRandomState();

            ModulationMatrix::setRandomState (state);
            setSources (tick);
            tick.beginTick();
            for (int d = 1; d < ModulationMatrix::firstLateDestination; ++d)
                ASSERT_TRUE (sameBits (tick.destinations[(size_t) d], early[(size_t) d])) << "trial " << trial << " sample " << i << " destination " << d;
            tick.endTick();
            ASSERT_EQ (ModulationMatrix::getRandomState(), afterPasses);
            for (int d = 0; d < ModulationMatrix::numDestinations; ++d)
                ASSERT_TRUE (sameBits (tick.destinations[(size_t) d], passes.destinations[(size_t) d])) << "trial " << trial << " sample " << i << " destination " << d;
        }
    }
}

// An LFO that no route reads only moves its phase; when a route starts reading it, the matrix's
// first pass sees the value the LFO would have written, and from then on everything agrees.
TEST (VoiceTick, UnreadLfoHandsOverItsValueWhenARouteStartsReadingIt)
{
    ModulationMatrix eager, lazy;
    quarn::Lfo a (0), b (0);
    for (auto pair : { std::make_pair (&eager, &a), std::make_pair (&lazy, &b) })
    {
        pair.first->prepare (48000.0, 512);
        pair.second->setMatrix (pair.first);
        pair.second->setRateDestination (Destinations::lfo1Rate);
        pair.second->setTableLength (48000.0);
    }
    b.writeOnlyWhenRead();

    ModulationMatrix::SourceTable plain;
    ModulationMatrix::makeDefaultSources (plain);
    auto reading = plain;
    reading[Sources::lfo1].routes.push_back ({ Destinations::pitch, 0.25, true, true });
    reading[Sources::lfo1].routes.push_back ({ Destinations::eg1Attack, 0.5, true, true });
    eager.setSources (plain);
    lazy.setSources (plain);

    const auto step = [] (ModulationMatrix& m, quarn::Lfo& l) {
        m.beginTick();
        l.process();
        m.endTick();
    };

    for (int i = 0; i < 4000; ++i)
    {
        if (i == 1234)
        {
            eager.setSources (reading);
            lazy.setSources (reading);
        }
        if (i == 3000)
        {
            // Unread again, then the phase moves on in one jump, as a steady chunk moves it.
            eager.setSources (plain);
            lazy.setSources (plain);
        }
        if (i >= 3001 && i < 3500)
        {
            if (i == 3001)
            {
                quarn::Lfo* lfos[] = { &b };
                step (eager, a);
                for (int k = 0; k < 498; ++k)
                    step (eager, a);
                step (lazy, b);
                quarn::Lfo::advanceUnread (lfos, 1, 498);
                i = 3499;
                ASSERT_EQ (a.getPhase(), b.getPhase());
                eager.setSources (reading);
                lazy.setSources (reading);
            }
            continue;
        }

        step (eager, a);
        step (lazy, b);
        ASSERT_EQ (a.getPhase(), b.getPhase()) << i;
        if (i >= 1234)
            ASSERT_TRUE (sameBits (eager.destinations[Destinations::pitch], lazy.destinations[Destinations::pitch])) << i;
    }
    ASSERT_TRUE (sameBits (eager.sources[Sources::lfo1], lazy.sources[Sources::lfo1]));
}

// An unread LFO leaves its steps for later across any number of calls of process and of steady
// stretches; a new rate, a new shape and a reset in between take them up at the rate and on the
// shape of their time, and the value a route reads at last is the one stepping every call gives.
TEST (VoiceTick, UnreadLfoLeavesItsStepsForLaterThroughRateShapeAndReset)
{
    ModulationMatrix eager, lazy;
    quarn::Lfo a (0), b (0);
    ModulationMatrix::SourceTable plain;
    ModulationMatrix::makeDefaultSources (plain);
    for (auto [m, l] : { std::make_pair (&eager, &a), std::make_pair (&lazy, &b) })
    {
        m->prepare (48000.0, 512);
        m->setSources (plain);
        l->setMatrix (m);
        l->setRateDestination (Destinations::lfo1Rate);
        l->setTableLength (48000.0);
        l->init_parameters (nullptr, nullptr, nullptr, "LFO1", 1);
    }
    b.writeOnlyWhenRead();
    const auto step = [] (ModulationMatrix& m, quarn::Lfo& l) {
        m.beginTick();
        l.process();
        m.endTick();
    };

    quarn::Lfo* lazyOne[] = { &b };
    for (int i = 0; i < 120000; ++i)
    {
        if (i == 20000)
        {
            a.handleParameterChange ("LFO1 freq", 0.83f);
            b.handleParameterChange ("LFO1 freq", 0.83f);
        }
        if (i == 50000)
        {
            const quarn::Lfo::SegmentList shape { { 0.0f, 1.0f, 1.5f, 300.0f }, { 1.0f, 0.0f, -1.0f, 200.0f } };
            ASSERT_TRUE (a.setSegments (shape));
            ASSERT_TRUE (b.setSegments (shape));
        }
        if (i == 70000)
        {
            a.resetPhase();
            b.resetPhase();
        }
        if (i % 1000 == 500)
        {
            // A steady stretch: the eager LFO steps through it, the lazy one only counts it.
            for (int k = 0; k < 300; ++k)
                step (eager, a);
            lazy.beginTick();
            b.process();
            lazy.endTick();
            quarn::Lfo::advanceUnread (lazyOne, 1, 299);
            i += 299;
            continue;
        }
        step (eager, a);
        step (lazy, b);
        if (i % 9973 == 0)
            ASSERT_EQ (a.getPhase(), b.getPhase()) << i;
    }
    ASSERT_EQ (a.getPhase(), b.getPhase());

    auto reading = plain;
    reading[Sources::lfo1].routes.push_back ({ Destinations::pitch, 0.25, true, true });
    eager.setSources (reading);
    lazy.setSources (reading);
    eager.beginTick();
    lazy.beginTick();
    EXPECT_TRUE (sameBits (eager.sources[Sources::lfo1], lazy.sources[Sources::lfo1]));
    a.process();
    b.process();
    eager.endTick();
    lazy.endTick();
    EXPECT_TRUE (sameBits (eager.destinations[Destinations::pitch], lazy.destinations[Destinations::pitch]));
    EXPECT_EQ (a.getPhase(), b.getPhase());
}

// An unread LFO left to step later, whose value a route starts reading while it lags behind,
// takes up its steps first: the matrix sees what the LFO stepped every tick would have given.
TEST (VoiceTick, LaggingLfoTakesUpItsStepsWhenARouteStartsReadingIt)
{
    for (const auto destination : { Destinations::eg1Attack, Destinations::pitch })
    {
        ModulationMatrix eager, lagged;
        quarn::Lfo a (0), b (0);
        ModulationMatrix::SourceTable plain;
        ModulationMatrix::makeDefaultSources (plain);
        for (auto [m, l] : { std::make_pair (&eager, &a), std::make_pair (&lagged, &b) })
        {
            m->prepare (48000.0, 512);
            m->setSources (plain);
            l->setMatrix (m);
            l->setRateDestination (Destinations::lfo1Rate);
            l->setTableLength (48000.0);
            l->writeOnlyWhenRead();
            m->beginTick();
            l->process();
            m->endTick();
        }
        ASSERT_TRUE (b.canStepLater());

        b.startLagging();
        for (int i = 0; i < 37; ++i)
        {
            eager.beginTick();
            a.process();
            eager.endTick();
            lagged.beginTick();
            b.lag();
            lagged.endTickDeferred();
        }

        auto reading = plain;
        reading[Sources::lfo1].routes.push_back ({ destination, 0.5, true, true });
        eager.setSources (reading);
        lagged.setSources (reading);
        eager.beginTick();
        lagged.beginTick();
        EXPECT_TRUE (sameBits (eager.sources[Sources::lfo1], lagged.sources[Sources::lfo1])) << destination;
        EXPECT_EQ (a.getPhase(), b.getPhase()) << destination;
        a.process();
        b.process();
        eager.endTick();
        lagged.endTick();
        EXPECT_TRUE (sameBits (eager.destinations[(size_t) destination], lagged.destinations[(size_t) destination])) << destination;
        EXPECT_EQ (a.getPhase(), b.getPhase()) << destination;
    }
}

// A chunk's ticks evaluate only the VCA's level and pan of the second pass and settle the rest
// at chosen ticks: at every tick the first pass, the level and the pan are those of the full
// passes, and once settled every destination is. An LFO that only the settled routes read hands
// over its value when they settle.
TEST (VoiceTick, DeferredTicksSettleToTheTwoPasses)
{
    std::mt19937 rng (11);
    for (int trial = 0; trial < 6; ++trial)
    {
        auto table = randomTable (rng);
        table[Sources::lfo1].routes.push_back ({ Destinations::morphVectorX, 0.7, true, true });
        table[Sources::lfo2].routes.push_back ({ Destinations::vcaPan, 0.4, true, true });
        ModulationMatrix passes, tick;
        quarn::Lfo eagerLfo (0), lazyLfo (0), eagerLfo2 (1), lazyLfo2 (1);
        for (auto [m, lfos] : { std::make_pair (&passes, std::array<quarn::Lfo*, 2> { &eagerLfo, &eagerLfo2 }),
                                std::make_pair (&tick, std::array<quarn::Lfo*, 2> { &lazyLfo, &lazyLfo2 }) })
        {
            m->prepare (48000.0, 512);
            m->setSources (table);
            for (auto* l : lfos)
            {
                l->setMatrix (m);
                l->setRateDestination (Destinations::lfo1Rate + 3 * l->getIndex());
                l->setTableLength (48000.0);
            }
        }
        lazyLfo.writeOnlyWhenRead();
        lazyLfo2.writeOnlyWhenRead();

        std::uniform_real_distribution<double> value (-1.2, 1.2);
        std::uniform_int_distribution<int> chunk (1, 80);
        std::array<double, 24> held {};
        int nextSettle = chunk (rng);
        for (int i = 0; i < 3000; ++i)
        {
            if (i % 89 == 0 || i % 11 == 0)
                held[(size_t) (i % 24)] = value (rng) * (i % 24 == Sources::midiNote ? 100.0 : 1.0);
            const auto setSources = [&] (ModulationMatrix& m) {
                for (int s = 0; s < 23; ++s)
                    if (s != Sources::random && s != Sources::lfo1 && s != Sources::lfo2)
                        m.sources[(size_t) s] = held[(size_t) s];
            };

            const auto state = ModulationMatrix::getRandomState();
            setSources (passes);
            passes.process (0);
            const auto early = passes.destinations;
            eagerLfo.process();
            eagerLfo2.process();
            passes.process (1);

            ModulationMatrix::setRandomState (state);
            setSources (tick);
            tick.beginTick();
            for (int d = 1; d < ModulationMatrix::firstLateDestination; ++d)
                ASSERT_TRUE (sameBits (tick.destinations[(size_t) d], early[(size_t) d])) << "trial " << trial << " sample " << i << " destination " << d;
            lazyLfo.process();
            lazyLfo2.process();
            const bool settles = i == nextSettle;
            if (settles)
            {
                tick.endTick();
                nextSettle = i + chunk (rng);
            }
            else
                tick.endTickDeferred();
            for (const int d : { (int) Destinations::vcaLevel, (int) Destinations::vcaPan })
                ASSERT_TRUE (sameBits (tick.destinations[(size_t) d], passes.destinations[(size_t) d])) << "trial " << trial << " sample " << i << " destination " << d;
            if (settles)
                for (int d = 0; d < ModulationMatrix::numDestinations; ++d)
                    ASSERT_TRUE (sameBits (tick.destinations[(size_t) d], passes.destinations[(size_t) d])) << "trial " << trial << " sample " << i << " destination " << d;
        }
    }
}

// Random's counter jumps to its draws as single steps would reach them: the same draws, at the
// same samples, for rates that draw every sample, every few hundred, and every few thousand.
TEST (VoiceTick, RandomAdvancesAsTicksWould)
{
    for (const double rate : { 48000.0, 50.0 })
        for (const float freq : { 0.0f, 1.0f })
        {
            modulation_test::Tree tree;
            ModulationMatrix stepped, jumped;
            for (auto* m : { &stepped, &jumped })
            {
                m->init_parameters (&tree.state, nullptr, "MM");
                m->prepare (rate, 512);
                m->restartRandom();
            }
            tree["MM freq"].setValueNotifyingHost (freq);

            for (const int n : { 1, 7, 300, 48000, 100000 })
            {
                const auto state = ModulationMatrix::getRandomState();
                for (int i = 0; i < n; ++i)
                {
                    stepped.beginTick();
                    stepped.endTick();
                }
                const auto afterSteps = ModulationMatrix::getRandomState();

                ModulationMatrix::setRandomState (state);
                jumped.advanceRandom (n);
                EXPECT_EQ (ModulationMatrix::getRandomState(), afterSteps) << rate << " " << freq << " " << n;
                EXPECT_TRUE (sameBits (jumped.sources[Sources::random], stepped.sources[Sources::random])) << n;
            }
        }
}
