#pragma once

#include <vector>

namespace VedudIzura
{

class MorphOperator;
class MorphOperatorConfig;
class MorphOperatorModule;
class MorphOutputModule;
class MorphPlanSynth;

struct ModuleEntry
{
    MorphOperatorModule* module = nullptr;   // owned by the list that holds the entry
    MorphOperator* identity = nullptr;        // key of the operator the module was made for
    MorphOperatorConfig* config = nullptr;    // not owned
};

// A voice's module list as a full update carries it; after the swap it holds the replaced ones.
struct VoiceModules
{
    MorphOutputModule* output_module = nullptr;
    std::vector<ModuleEntry> modules;

    VoiceModules() = default;
    VoiceModules (VoiceModules&& other) noexcept;
    VoiceModules& operator= (VoiceModules&&) = delete;
    VoiceModules (const VoiceModules&) = delete;
    ~VoiceModules();   // deletes every module

    void swap (VoiceModules& other) noexcept;
};

struct MorphPlanSynthUpdate;

// One plan voice: the modules of every plan operator for one synthesiser voice, and the control
// inputs and outputs the engine host exchanges with them. Audio thread only, after construction.
class MorphPlanVoice
{
public:
    static constexpr int control_count = 8;

    MorphPlanVoice (float mix_freq, MorphPlanSynth* synth) : voice_mix_freq (mix_freq), plan_synth (synth) {}
    ~MorphPlanVoice() = default;   // the module list deletes its modules

    MorphPlanVoice (const MorphPlanVoice&) = delete;
    MorphPlanVoice& operator= (const MorphPlanVoice&) = delete;

    // 1: the gui value; 2, 3: morph x, y; 5 to 8: the gains of node slots 1 to 4; otherwise 0.
    double control_input (double gui_value, int control_type) const;
    void set_control_input (int index, double value);
    void set_control_output (int index, double value);
    double control_output (int index) const;

    MorphOperatorModule* find_module (const MorphOperator* identity) const;
    MorphOutputModule* output_module() const { return current.output_module; }
    const std::vector<ModuleEntry>& modules() const { return current.modules; }
    float mix_freq() const { return voice_mix_freq; }
    MorphPlanSynth* synth() const { return plan_synth; }

    void set_mix_freq (float mix_freq);

    // Used by MorphPlanSynth::apply_update; they swap and copy pointers only.
    void configure_modules();
    void take_modules (VoiceModules& modules);
    void update_configs (const MorphPlanSynthUpdate& update);

private:
    VoiceModules current;
    double control_inputs[control_count] {};
    double control_outputs[control_count] {};
    float voice_mix_freq;
    MorphPlanSynth* plan_synth;
};

} // namespace VedudIzura
