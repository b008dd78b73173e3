#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VedudIzura
{
// Scratch memory that one voice render at a time takes its temporary arrays from.
struct RenderArea
{
    RenderArea() : buffer (1u << 20, 0) {}

    std::vector<std::uint8_t> buffer;
    std::uint64_t used = 0;
};

// Interim form of the spectral engine's host until the morphing engine lands: it keeps the source
// slots and the morph mode it is given and hands each voice a control that sounds a sine at the
// voice's frequency, weighted by the four grid-node gains at the voice's morph position.
class MorphKit
{
public:
    MorphKit (const std::string& factorySourcesFolder, const std::string& userSourcesFolder);

    void set_mix_freq (double rate) { mixFrequency = rate; }
    void set_source (int slot, const std::string& path);
    void set_morph_mode (float mode) { morphMode = mode; }
    void reload_sources() {}
    void try_update() {}

    double get_mix_freq() const { return mixFrequency; }
    float get_morph_mode() const { return morphMode; }
    std::string get_source (int slot) const;

    RenderArea render_area;

private:
    std::string factoryFolder, userFolder;
    std::string sources[4];
    double mixFrequency = 48000.0;
    float morphMode = 1.0f;
};
} // namespace VedudIzura

// A voice's handle on one plan voice of the spectral engine.
class MorphVoiceControl
{
public:
    static constexpr int maxSamples = 4096;
    static constexpr int numPlanVoices = 16;

    MorphVoiceControl (VedudIzura::MorphKit* host, VedudIzura::RenderArea* scratch) : kit (host), area (scratch) {}

    void attach (int index);
    bool isAttached() const noexcept { return attached; }
    // The flag of the latest note_on: 1 when the voice's envelopes restarted.
    int getLastRetrigger() const noexcept { return lastRetrigger; }

    void note_on (float frequency, std::int8_t velocity, std::uint8_t retrigger);
    void set_controls (double x, double y, double gain1, double gain2, double gain3, double gain4);
    void get_levels (float& level1, float& level2, float& level3, float& level4) const;
    void render_add_float (double frequency, float* buffer, int count);
    void render_add_double (double frequency, double* buffer, int count);

private:
    template <typename Sample>
    void renderAdd (double frequency, Sample* buffer, int count);
    void updateLevels();

    VedudIzura::MorphKit* kit;
    [[maybe_unused]] VedudIzura::RenderArea* area;
    bool attached = false;
    double controls[6] {};
    double levels[4] {};
    double phase = 0.0;
    int lastRetrigger = -1;
};
