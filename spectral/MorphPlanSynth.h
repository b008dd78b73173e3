#pragma once

#include "spectral/MorphPlanVoice.h"

#include <memory>
#include <string>
#include <vector>

namespace VedudIzura
{

class MorphPlan;

struct OperatorEntry
{
    MorphOperator* identity = nullptr;   // used only as a key
    std::string type_name;
    MorphOperatorConfig* config = nullptr;   // owned through new_configs
};

// A prepared plan change. Everything it holds it owns: before the apply the new configs and
// modules, after it the ones it replaced; they die with the record, off the audio thread.
struct MorphPlanSynthUpdate
{
    bool configs_only = false;
    std::vector<OperatorEntry> operators;           // sorted by identity
    std::vector<MorphOperatorConfig*> new_configs;
    std::vector<VoiceModules> voice_module_lists;   // one per voice; empty when configs_only

    MorphPlanSynthUpdate() = default;
    MorphPlanSynthUpdate (const MorphPlanSynthUpdate&) = delete;
    MorphPlanSynthUpdate& operator= (const MorphPlanSynthUpdate&) = delete;
    ~MorphPlanSynthUpdate();
};

// Turns the plan into per-voice module graphs. prepare_update builds everything on the plan-changing
// thread; apply_update, on the audio thread, only swaps pointers and never allocates or frees.
class MorphPlanSynth
{
public:
    using Update = MorphPlanSynthUpdate;

    explicit MorphPlanSynth (int voice_count);
    virtual ~MorphPlanSynth();

    MorphPlanSynth (const MorphPlanSynth&) = delete;
    MorphPlanSynth& operator= (const MorphPlanSynth&) = delete;

    MorphPlanVoice* voice (int index) const;
    int voice_count() const { return (int) voices.size(); }
    float mix_freq() const { return synth_mix_freq; }

    void set_mix_freq (float mix_freq);

    // One call at a time, never on the audio thread: it may load sample sets and builds modules.
    std::shared_ptr<Update> prepare_update (MorphPlan& plan);
    void apply_update (std::shared_ptr<Update> update);

    // Forgets the operator ids and plan id seen last, so the next update is a full one.
    void forget_last_update();

    const std::vector<MorphOperatorConfig*>& active_configs() const { return configs; }

private:
    std::vector<MorphPlanVoice*> voices;
    float synth_mix_freq = 48000;
    std::vector<std::string> last_operator_ids;
    std::string last_plan_id;
    std::vector<MorphOperatorConfig*> configs;   // what the voices' modules use now; owned
};

// "VedudIzura::MorphOutput" and "VedudIzura::MorphGrid" (exact); null for anything else.
MorphOperatorModule* create_module (const std::string& type_name, MorphPlanVoice* voice);

} // namespace VedudIzura
