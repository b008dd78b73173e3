/*
 * Turns a plan into modules and configs for each voice, in two steps. prepare_update makes a new
 * config per operator and, when the set of operators or the plan has changed, a new module list
 * per voice; apply_update swaps these in and leaves the replaced objects in the update, whose
 * destructor deletes them. Modules hold plain pointers to configs owned by the synth, so configs
 * must outlive the modules using them. Each update is judged against the one prepared before it,
 * so updates have to be applied in the order they were prepared.
 */
#include "spectral/MorphPlanSynth.h"

#include "spectral/MorphGridModule.h"
#include "spectral/MorphOutputModule.h"
#include "spectral/MorphPlan.h"
#include "spectral/Utils.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace VedudIzura
{

// --- VoiceModules

VoiceModules::VoiceModules (VoiceModules&& other) noexcept
    : output_module (other.output_module), modules (std::move (other.modules))
{
    // The source must end up owning nothing, or both destructors would delete the same modules.
    other.output_module = nullptr;
    other.modules.clear();
}

VoiceModules::~VoiceModules()
{
    // output_module is a second pointer to one of these entries, so it gets no delete of its own.
    for (auto& entry : modules)
        delete entry.module;
}

void VoiceModules::swap (VoiceModules& other) noexcept
{
    std::swap (output_module, other.output_module);
    modules.swap (other.modules);
}

// --- MorphPlanVoice

double MorphPlanVoice::control_input (double gui_value, int control_type) const
{
    // Type 1 passes the caller's own value through; the others pick a control input. Type 4 has no
    // input and gives 0 like any unknown type, so from 5 on the index is the type minus 3: type 6
    // reads input 3.
    switch (control_type)
    {
        case 1: return gui_value;
        case 2: return control_inputs[0];
        case 3: return control_inputs[1];
        case 5: return control_inputs[2];
        case 6: return control_inputs[3];
        case 7: return control_inputs[4];
        case 8: return control_inputs[5];
        default: return 0;
    }
}

void MorphPlanVoice::set_control_input (int index, double value)
{
    if (index >= 0 && index < control_count)
        control_inputs[index] = value;
}

void MorphPlanVoice::set_control_output (int index, double value)
{
    if (index >= 0 && index < control_count)
        control_outputs[index] = value;
}

double MorphPlanVoice::control_output (int index) const
{
    return index >= 0 && index < control_count ? control_outputs[index] : 0.0;
}

MorphOperatorModule* MorphPlanVoice::find_module (const MorphOperator* identity) const
{
    // The identity is compared as an address and never dereferenced. A null or unknown operator
    // gives null, which makes the output module play no source.
    for (const auto& entry : current.modules)
        if (entry.identity == identity)
            return entry.module;
    return nullptr;
}

void MorphPlanVoice::set_mix_freq (float mix_freq)
{
    // Kept as well as passed on, because an output module built later reads the rate from its
    // voice.
    voice_mix_freq = mix_freq;
    for (auto& entry : current.modules)
        entry.module->set_mix_freq (mix_freq);
}

// All entries of current must be in place before this runs: the output module's set_config looks
// up its source module through find_module, which searches that same list.
void MorphPlanVoice::configure_modules()
{
    for (auto& entry : current.modules)
        entry.module->set_config (entry.config);
}

void MorphPlanVoice::take_modules (VoiceModules& modules)
{
    // After the swap the caller's list holds the old modules, so they are deleted with the update
    // and not here.
    current.swap (modules);
    configure_modules();
}

void MorphPlanVoice::update_configs (const MorphPlanSynthUpdate& update)
{
    // Equal lengths by construction (same operator set); the bound keeps a mismatch harmless.
    const std::size_t n = std::min (current.modules.size(), update.operators.size());
    // Matching by index works because both lists were built in identity order. All pointers are
    // replaced before the first set_config, and the modules themselves stay.
    for (std::size_t j = 0; j < n; ++j)
        current.modules[j].config = update.operators[j].config;
    configure_modules();
}

// --- MorphPlanSynthUpdate

MorphPlanSynthUpdate::~MorphPlanSynthUpdate()
{
    voice_module_lists.clear();   // modules first: they may point to the configs below
    for (auto* config : new_configs)
        delete config;
}

// --- MorphPlanSynth

MorphPlanSynth::MorphPlanSynth (int voice_count)
{
    for (int i = 0; i < voice_count; ++i)
        voices.push_back (new MorphPlanVoice (synth_mix_freq, this));
}

MorphPlanSynth::~MorphPlanSynth()
{
    // Voices go first, since their modules still point to the configs deleted below.
    for (auto* voice : voices)
        delete voice;
    voices.clear();
    for (auto* config : configs)
        delete config;
}

MorphPlanVoice* MorphPlanSynth::voice (int index) const
{
    return index >= 0 && index < (int) voices.size() ? voices[(std::size_t) index] : nullptr;
}

void MorphPlanSynth::set_mix_freq (float mix_freq)
{
    synth_mix_freq = mix_freq;
    for (auto* voice : voices)
        voice->set_mix_freq (mix_freq);
}

void MorphPlanSynth::forget_last_update()
{
    // A plan's id is never empty, so clearing these makes the next comparison fail even for a plan
    // without operators.
    last_operator_ids.clear();
    last_plan_id.clear();
}

std::shared_ptr<MorphPlanSynth::Update> MorphPlanSynth::prepare_update (MorphPlan& plan)
{
    auto update = std::make_shared<Update>();

    for (auto* op : plan.operators())
    {
        MorphOperatorConfig* config = op->make_config();
        update->new_configs.push_back (config);
        update->operators.push_back ({ op, op->type_name(), config });
    }
    // std::less gives a total order for unrelated pointers, which a plain < does not promise.
    // update_configs relies on this order to pair configs with modules.
    std::sort (update->operators.begin(), update->operators.end(),
               [] (const OperatorEntry& a, const OperatorEntry& b) { return std::less<MorphOperator*>() (a.identity, b.identity); });

    std::vector<std::string> ids;
    for (auto* op : plan.operators())
        ids.push_back (op->id());
    // Sorted so that a mere change of order in the plan doesn't count as a new operator set.
    std::sort (ids.begin(), ids.end());

    // The first update is full because no ids are stored yet. A later change of a node's path
    // keeps the ids and needs only configs; adding an operator changes them and makes the next
    // update full.
    update->configs_only = ids == last_operator_ids && plan.id() == last_plan_id;
    last_operator_ids = std::move (ids);
    last_plan_id = plan.id();

    if (! update->configs_only)
    {
        update->voice_module_lists.reserve (voices.size());
        for (auto* voice : voices)
        {
            VoiceModules list;
            for (const auto& entry : update->operators)
            {
                MorphOperatorModule* module = create_module (entry.type_name, voice);
                if (module == nullptr)
                {
                    print_formatted ("operator type %s lacks MorphOperatorModule\n", entry.type_name.c_str());
                    continue;
                }
                module->set_identity (entry.identity);
                // create_module returns a MorphOutputModule for exactly this name, which is what
                // the static_cast depends on.
                if (entry.type_name == "VedudIzura::MorphOutput")
                    list.output_module = static_cast<MorphOutputModule*> (module);
                list.modules.push_back ({ module, entry.identity, entry.config });
            }
            update->voice_module_lists.push_back (std::move (list));
        }
    }
    return update;
}

void MorphPlanSynth::apply_update (std::shared_ptr<Update> update)
{
    // The update now owns the old configs and keeps them alive while the voices below still switch
    // over. The entries in update->operators point to the new ones, now owned by the synth.
    configs.swap (update->new_configs);

    if (update->configs_only)
    {
        for (auto* voice : voices)
            voice->update_configs (*update);
    }
    else
    {
        const std::size_t n = std::min (voices.size(), update->voice_module_lists.size());
        for (std::size_t i = 0; i < n; ++i)
            voices[i]->take_modules (update->voice_module_lists[i]);
    }
    // Dropping this reference frees nothing: the event that carried the update holds another.
}

// The caller owns the result. A type known to create_operator but not here would still get a
// config, but prepare_update would print a message and build no module for it.
MorphOperatorModule* create_module (const std::string& type_name, MorphPlanVoice* voice)
{
    if (type_name == "VedudIzura::MorphOutput")
        return new MorphOutputModule (voice);
    if (type_name == "VedudIzura::MorphGrid")
        return new MorphGridModule (voice);
    return nullptr;
}

} // namespace VedudIzura
