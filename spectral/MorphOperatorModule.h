#pragma once

namespace VedudIzura
{

class LiveDecoderSource;
class MorphOperator;
class MorphOperatorConfig;
class MorphPlanVoice;
struct RenderArea;

// One plan operator's per-voice worker. Built off the audio thread by the plan synth's
// prepare_update; configured and run on the audio thread only.
class MorphOperatorModule
{
public:
    explicit MorphOperatorModule (MorphPlanVoice* voice) : module_voice (voice) {}
    virtual ~MorphOperatorModule() = default;

    MorphOperatorModule (const MorphOperatorModule&) = delete;
    MorphOperatorModule& operator= (const MorphOperatorModule&) = delete;

    // The config stays owned by the plan synth (or the update that replaced it); not copied.
    virtual void set_config (const MorphOperatorConfig* config) = 0;
    // Default: passes the rate to the module's decoder source, if any.
    virtual void set_mix_freq (float mix_freq);
    virtual LiveDecoderSource* source() { return nullptr; }

    void set_identity (MorphOperator* op) { module_identity = op; }
    MorphOperator* identity() const { return module_identity; }
    MorphPlanVoice* voice() const { return module_voice; }

    // The scratch area of the render in progress (through the voice's output module); null
    // outside MorphOutputModule::process.
    RenderArea* render_area() const;

private:
    MorphPlanVoice* module_voice;
    MorphOperator* module_identity = nullptr;
};

} // namespace VedudIzura
