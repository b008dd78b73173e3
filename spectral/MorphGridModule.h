#pragma once

#include "spectral/Audio.h"
#include "spectral/LiveDecoder.h"
#include "spectral/MorphGrid.h"
#include "spectral/MorphOperatorModule.h"

namespace VedudIzura
{

// INTERIM until grid morphing lands: keeps the grid config and the per-node modules and sample
// sets exactly as the real module resolves them, but its source sounds one partial at the
// fundamental whose level is the nodes' bilinear weight at the voice's position times their gains.
// Since nothing reads the models yet, a node sounds when it names a source at all; the real module
// leaves a node whose set failed to load silent. The levels go to the voice's control outputs:
// 0 node (0, 1), 1 node (1, 1), 2 node (1, 0), 3 node (0, 0).
class MorphGridModule : public MorphOperatorModule
{
public:
    static constexpr int max_size = 7;

    struct NodeSlot
    {
        MorphOperatorModule* module = nullptr;
        bool has_wav_set = false;
        bool names_source = false;   // interim: the node has a sample-set path or an operator
        // Not owning: the config in use keeps the set alive. A shared reference here could end up
        // as the last one (slots outside the grid are not refreshed) and free a set on the audio thread.
        const WavSet* wav_set = nullptr;
    };

    explicit MorphGridModule (MorphPlanVoice* voice);

    void set_config (const MorphOperatorConfig* config) override;
    LiveDecoderSource* source() override { return &my_source; }

    const MorphGrid::Config* grid_config() const { return config; }
    const NodeSlot& node_slot (int x, int y) const { return slots[y * max_size + x]; }

private:
    class MySource : public LiveDecoderSource
    {
    public:
        explicit MySource (MorphGridModule& owner) : module (owner) {}
        void set_mix_freq (float) override {}
        void retrigger (int channel, float freq, int midi_velocity, std::uint8_t flag) override;
        Audio* audio() override { return module.config != nullptr ? &module.audio : nullptr; }
        bool get_frame (std::uint64_t index, RenderFrame& frame) override;

    private:
        MorphGridModule& module;
    };

    double node_level (int x, int y, double weight, double gain_db) const;

    const MorphGrid::Config* config = nullptr;
    NodeSlot slots[max_size * max_size];
    Audio audio;
    MySource my_source;
};

} // namespace VedudIzura
