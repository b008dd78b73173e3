#pragma once

#include "spectral/Audio.h"
#include "spectral/LiveDecoder.h"
#include "spectral/MorphGrid.h"
#include "spectral/MorphOperatorModule.h"
#include "spectral/SimpleWavSetSource.h"

#include <array>
#include <limits>

namespace VedudIzura
{

// A grid operator's per-voice module: one source per grid node, offered to the decoder as a single
// source whose frames morph up to four node frames at the voice's x/y position, each node first
// scaled by its own gain. The grid's frame stream runs in steps of 1 ms. After every frame the
// node levels go to the voice's control outputs: 0 node (0, 1), 1 node (1, 1), 2 node (1, 0),
// 3 node (0, 0), each the node's RMS times its own weight.
class MorphGridModule : public MorphOperatorModule
{
public:
    static constexpr int max_size = 7;

    struct NodeSlot
    {
        MorphOperatorModule* module = nullptr;
        bool has_wav_set = false;
        // Not owning: the config in use keeps the set alive. A shared reference here could end up
        // as the last one and free a set on the audio thread.
        const WavSet* wav_set = nullptr;
        SimpleWavSetSource source;
    };

    struct GridPosition
    {
        int i0 = 0;
        int i1 = 0;
        double morph = 0;
    };

    explicit MorphGridModule (MorphPlanVoice* voice);

    void set_config (const MorphOperatorConfig* config) override;
    LiveDecoderSource* source() override { return &my_source; }

    const MorphGrid::Config* grid_config() const { return config; }
    const NodeSlot& node_slot (int x, int y) const { return slots[y * max_size + x]; }

    static GridPosition grid_position (double value, int count);
    // Level weights of the nodes (0, 1), (1, 1), (1, 0) and (0, 0), in that order.
    static std::array<double, 4> node_weights (double x, double y);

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

private:
    NodeSlot& slot (int x, int y) { return slots[y * max_size + x]; }
    LiveDecoderSource* node_source (int x, int y);
    bool node_frame (int x, int y, double time_ms, RenderFrame& frame);

    // A node gain's code step, kept for the next frame of the same gain.
    struct GainSteps
    {
        void apply (RenderFrame& frame, double db);
        double last_db = std::numeric_limits<double>::quiet_NaN();
        int last_delta = 0;
    };

    const MorphGrid::Config* config = nullptr;
    GainSteps gain_steps[4];   // gains 1 to 4
    NodeSlot slots[max_size * max_size];
    Audio audio;
    MySource my_source;
};

// The frame of source at time_ms of its own model (loop applied); false when there is none.
bool frame_at_time (LiveDecoderSource* source, double time_ms, RenderFrame& frame);

} // namespace VedudIzura
