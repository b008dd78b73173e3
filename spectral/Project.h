#pragma once

#include "spectral/MorphPlan.h"
#include "spectral/MorphPlanSynth.h"
#include "spectral/Signal.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace VedudIzura
{

class Project;

// A command for the audio side. It runs there; it is destroyed on the posting side.
class SynthControlEvent
{
public:
    virtual void run_rt (Project* project) = 0;
    virtual ~SynthControlEvent() = default;
};

class InstFunc : public SynthControlEvent
{
public:
    InstFunc (std::function<void (Project*)> run, std::function<void()> free_data)
        : command (std::move (run)), release (std::move (free_data)) {}
    ~InstFunc() override
    {
        if (release)
            release();
    }

    void run_rt (Project* project) override { command (project); }

private:
    std::function<void (Project*)> command;
    std::function<void()> release;
};

// Events in posting order. Ran events stay until the next take, so the audio side never frees.
class ControlEventVector
{
public:
    ControlEventVector() = default;
    ControlEventVector (const ControlEventVector&) = delete;
    ControlEventVector& operator= (const ControlEventVector&) = delete;
    ~ControlEventVector() { destroy_all(); }

    // Posting side: deletes the events that already ran, then appends.
    void take (SynthControlEvent* event);
    // Audio side: runs every pending event once.
    void run_rt (Project* project);
    void destroy_all();

    std::size_t size() const { return events.size(); }
    bool all_ran() const { return clear; }

private:
    std::vector<SynthControlEvent*> events;
    bool clear = false;
};

class ProjectEngine : public MorphPlanSynth
{
public:
    explicit ProjectEngine (int voice_count) : MorphPlanSynth (voice_count) {}

    void set_mix_freq (double mix_freq) { MorphPlanSynth::set_mix_freq ((float) mix_freq); }
};

// The posting channel from the plan-changing side to the audio side.
class SynthInterface
{
public:
    explicit SynthInterface (Project* owner) : project (owner) {}

    void emit_apply_update (std::shared_ptr<MorphPlanSynth::Update> update);
    // Wraps command and a release that deletes data into an event and posts it.
    template <class Data>
    void send_control_event (std::function<void (Project*)> command, Data* data)
    {
        post (std::move (command), [data] { delete data; });
    }

private:
    void post (std::function<void (Project*)> command, std::function<void()> release);

    Project* project;
};

// The engine's top object: the plan, the synth that runs it per voice, and the one queue through
// which prepared plan changes reach the audio thread.
//
// Locks: `mutex` guards `events` only. The posting side takes it blocking, briefly, to append; the
// audio side only ever try-locks it (try_update_synth), so it never waits. Callers that hold the
// hub's render lock or the host's plan lock take this one after them, never before.
class Project : public SignalReceiver
{
public:
    Project();
    ~Project() override;

    MorphPlan* morph_plan() { return &plan; }
    ProjectEngine* synth() { return engine.get(); }
    SynthInterface* synth_interface() { return interface.get(); }

    // Drops pending events unrun, sets the rate and applies a fresh full update on this thread.
    // No render and no try_update_synth may run meanwhile.
    void set_mix_freq (double mix_freq);

    // Audio side: runs pending events if the queue is free right now, else returns at once;
    // false when the queue was busy.
    bool try_update_synth();
    // Posting side.
    void synth_take_control_event (SynthControlEvent* event);

    // Observation for tests: how many events the queue holds (ran ones included).
    std::size_t queued_event_count();

private:
    void on_plan_changed();

    // Declaration order fixes destruction order: interface, queued events, plan, synth.
    std::unique_ptr<ProjectEngine> engine;
    MorphPlan plan;
    std::mutex mutex;
    ControlEventVector events;
    std::unique_ptr<SynthInterface> interface;
};

} // namespace VedudIzura
