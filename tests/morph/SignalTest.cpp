/*
 * Pins down how signals and receivers behave when connections change at awkward moments: a
 * callback that disconnects itself, connects another or destroys the signal that is calling it,
 * and either side dying first. Listeners append to a log owned by the test, so one comparison
 * shows who was called, in which order and how often.
 */
#include "spectral/Signal.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

using VedudIzura::Signal;
using VedudIzura::SignalReceiver;

namespace
{
// A receiver that records its calls. The log must be set before the first emission, since the
// callbacks use it without a null check.
struct Listener : SignalReceiver
{
    std::vector<int>* log = nullptr;
    int tag = 0;
    Signal<>* self_disconnect_from = nullptr;
    std::uint64_t connection = 0;

    void on_signal()
    {
        log->push_back (tag);
        // Removes its own connection while the signal is still going through its callbacks. The
        // tag is logged first, so the call itself shows up.
        if (self_disconnect_from != nullptr)
            self_disconnect_from->disconnect_impl (connection);
    }

    void on_value (int value) { log->push_back (value); }
};
} // namespace

TEST (Signal, CallsLiveCallbacksInConnectionOrderWithArguments)
{
    std::vector<int> log;
    Signal<int> signal;
    Listener a, b;
    a.log = b.log = &log;
    a.connect (signal, &a, &Listener::on_value);
    b.connect (signal, &b, &Listener::on_value);

    signal.emit (7);
    EXPECT_EQ (log, (std::vector<int> { 7, 7 }));
}

TEST (Signal, CallbackThatDisconnectsItselfDuringEmitIsNotCalledAgain)
{
    std::vector<int> log;
    Signal<> signal;
    Listener first, second;
    first.log = second.log = &log;
    first.tag = 1;
    second.tag = 2;
    first.self_disconnect_from = &signal;
    first.connection = first.connect (signal, &first, &Listener::on_signal);
    second.connect (signal, &second, &Listener::on_signal);

    // The first emission logs 1 and 2: dropping the first callback must not skip the second. The
    // next emission logs only 2.
    signal.emit();
    signal.emit();
    EXPECT_EQ (log, (std::vector<int> { 1, 2, 2 }));
}

// Whichever side goes first, nothing live is left behind: run under ASan to see a stale call.
TEST (Signal, DestroyingEitherSideFirstLeavesNothingLive)
{
    std::vector<int> log;
    {
        auto signal = std::make_unique<Signal<>>();
        auto receiver = std::make_unique<Listener>();
        receiver->log = &log;
        receiver->connect (*signal, receiver.get(), &Listener::on_signal);
        receiver.reset();
        signal->emit();   // must not call into the destroyed receiver
    }
    {
        auto signal = std::make_unique<Signal<>>();
        auto receiver = std::make_unique<Listener>();
        receiver->log = &log;
        receiver->connect (*signal, receiver.get(), &Listener::on_signal);
        signal.reset();
        receiver.reset();   // must not disconnect from the destroyed signal
    }
    EXPECT_TRUE (log.empty());
}

TEST (Signal, ReceiverDestroyedDuringEmissionIsSkippedAndSignalDestroyedDuringItsEmissionIsSafe)
{
    std::vector<int> log;
    auto signal = std::make_unique<Signal<>>();
    auto victim = std::make_unique<Listener>();
    victim->log = &log;
    victim->tag = 9;

    struct Killer : SignalReceiver
    {
        std::unique_ptr<Listener>* victim;
        std::unique_ptr<Signal<>>* signal;
        void on_signal()
        {
            // Order matters: the victim dies while its connection is still waiting in this
            // emission, then the signal dies with its own emit still on the stack.
            victim->reset();
            signal->reset();
        }
    } killer;
    killer.victim = &victim;
    killer.signal = &signal;

    // Connected before the victim, so the killer runs first and the victim is gone when its turn
    // comes.
    killer.connect (*signal, &killer, &Killer::on_signal);
    victim->connect (*signal, victim.get(), &Listener::on_signal);

    // The callback resets the unique_ptr, so the emission goes through a plain pointer taken
    // beforehand.
    Signal<>* raw = signal.get();
    raw->emit();
    EXPECT_TRUE (log.empty());
    EXPECT_EQ (signal, nullptr);
}

TEST (Signal, CallbacksConnectedDuringEmissionAreReachedBySameEmission)
{
    std::vector<int> log;
    Signal<> signal;
    Listener late;
    late.log = &log;
    late.tag = 5;

    struct Connector : SignalReceiver
    {
        Signal<>* signal;
        Listener* late;
        bool done = false;
        void on_signal()
        {
            // Connects the late listener only once; a repeated call would add a second connection
            // and log 5 twice.
            if (! done)
                late->connect (*signal, late, &Listener::on_signal);
            done = true;
        }
    } connector;
    connector.signal = &signal;
    connector.late = &late;
    connector.connect (signal, &connector, &Connector::on_signal);

    signal.emit();
    EXPECT_EQ (log, (std::vector<int> { 5 }));
}

TEST (Signal, ConnectionIdsStartAtOneAndAreUniqueAcrossSignals)
{
    EXPECT_GE (VedudIzura::next_signal_id(), 1u);

    std::set<std::uint64_t> ids;
    Signal<> s1;
    Signal<int> s2;
    Listener r;
    std::vector<int> log;
    r.log = &log;
    for (int i = 0; i < 10; ++i)
    {
        ids.insert (r.connect (s1, &r, &Listener::on_signal));
        ids.insert (r.connect (s2, &r, &Listener::on_value));
    }
    // A set drops duplicates, so 20 entries from 20 connections prove that the two signals, with
    // different argument types, never gave out the same id.
    EXPECT_EQ (ids.size(), 20u);
    // Zero is not handed out, so Listener can use it for a connection not made yet.
    EXPECT_EQ (ids.count (0), 0u);
}
