#include "spectral/Project.h"

namespace VedudIzura
{

// --- ControlEventVector

void ControlEventVector::take (SynthControlEvent* event)
{
    if (clear)
    {
        for (auto* e : events)
            delete e;
        events.clear();
        clear = false;
    }
    events.push_back (event);
}

void ControlEventVector::run_rt (Project* project)
{
    if (clear)
        return;
    for (auto* e : events)
        e->run_rt (project);
    clear = true;
}

void ControlEventVector::destroy_all()
{
    for (auto* e : events)
        delete e;
    events.clear();
    clear = false;
}

// --- SynthInterface

namespace
{
struct EventData
{
    std::shared_ptr<MorphPlanSynth::Update> update;
};
} // namespace

void SynthInterface::emit_apply_update (std::shared_ptr<MorphPlanSynth::Update> update)
{
    auto* data = new EventData { std::move (update) };
    // The copy passed to apply_update ends before the command returns; data keeps the update,
    // and with it everything the apply swapped out, until the event is deleted when posting.
    send_control_event ([data] (Project* p) { p->synth()->apply_update (data->update); }, data);
}

void SynthInterface::post (std::function<void (Project*)> command, std::function<void()> release)
{
    project->synth_take_control_event (new InstFunc (std::move (command), std::move (release)));
}

// --- Project

Project::Project() : plan (this)
{
    connect (plan.signal_plan_changed, this, &Project::on_plan_changed);
    interface = std::make_unique<SynthInterface> (this);
    engine = std::make_unique<ProjectEngine> (16);
}

Project::~Project()
{
    interface.reset();
    {
        const std::lock_guard<std::mutex> lock (mutex);
        events.destroy_all();
    }
}

void Project::on_plan_changed()
{
    interface->emit_apply_update (engine->prepare_update (plan));
}

void Project::synth_take_control_event (SynthControlEvent* event)
{
    const std::lock_guard<std::mutex> lock (mutex);
    events.take (event);
}

bool Project::try_update_synth()
{
    std::unique_lock<std::mutex> lock (mutex, std::try_to_lock);
    if (! lock.owns_lock())
        return false;
    events.run_rt (this);
    return true;
}

std::size_t Project::queued_event_count()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return events.size();
}

void Project::set_mix_freq (double mix_freq)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        events.destroy_all();
    }
    // The dropped events may have carried the last full update; without the record of the
    // operators seen, the fresh update is full again and the voices' module and config lists
    // always pair up.
    engine->forget_last_update();
    engine->set_mix_freq (mix_freq);
    engine->apply_update (engine->prepare_update (plan));
}

} // namespace VedudIzura
