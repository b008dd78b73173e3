#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VedudIzura
{
class MorphPlan;
class MorphPlanVoice;
class Project;

// Scratch memory that one voice render at a time takes its temporary arrays from, so rendering
// touches no heap. Sized in prepare from the loader's per-frame caps; used on the audio thread only,
// apart from reserve.
struct RenderArea
{
    static constexpr std::size_t initial_size = 1u << 20;

    RenderArea();
    ~RenderArea();
    RenderArea (const RenderArea&) = delete;
    RenderArea& operator= (const RenderArea&) = delete;

    // The most one decoder frame step of a grid takes, with every source frame holding at most
    // partials partials and noise_bands noise values: the four node frames, the two row morphs and
    // the final morph with their scratch arrays, each block rounded to 64 bytes.
    static std::size_t frame_step_bound (std::size_t partials, std::size_t noise_bands);

    // A block of bytes rounded up to 64, not cleared. Beyond the buffer (which the sizing in
    // prepare rules out for sources inside the caps) it falls back to a separate heap block so a
    // render never fails, and counts it in overflow_count.
    void* allocate (std::size_t bytes);
    // Ends a frame step: frees the overflow blocks and starts over at the buffer's beginning. The
    // buffer never grows here, on the audio thread, but at the next reserve.
    void reset();
    // Off the audio thread, with no render running: grows the buffer to at least minimum_bytes, and
    // beyond the largest frame step seen since the last reserve, so later ones of that size fit.
    void reserve (std::size_t minimum_bytes = 0);

    std::vector<std::uint8_t> buffer;
    std::vector<void*> overflow_blocks;
    std::uint64_t used = 0;
    std::uint64_t high_water = 0;        // the most one frame step took since the last reserve
    std::uint64_t overflow_count = 0;    // overflow blocks ever handed out
};

// The one object through which the synthesiser core reaches the spectral engine: it owns the
// project (plan, sample-set cache, plan synth and its 16 voices) and the voices' render area, and
// builds the default plan, one 2 x 2 grid "Grid #1" on "/Synth/Sine.smset" feeding the output.
//
// Threads and locks. Plan changes (set_source, set_morph_mode, reload_sources) run on the thread
// that changes the parameter, except the audio thread: there the core's parameter listener records
// the change and its source change thread makes it (quarn::SourceChangeQueue). set_mix_freq comes
// from the hub's prepare, which holds the render lock. plan_lock serialises all four, so plan
// changes and update preparation never overlap. Lock order, outermost first:
//     source change lock | hub render lock -> MorphKit::plan_lock -> Project queue mutex | WavSetCache mutex
// (the last two are never held together: updates are prepared, then posted). Nothing that holds
// plan_lock takes the render lock. The audio thread holds the render lock and only ever try-locks
// the project's queue mutex (try_update); it never takes plan_lock. It waits only in an offline
// render, at the start of a block and outside the render lock, for the source change thread.
class MorphKit
{
public:
    // Both folders are full paths ending with a separator. They are process-wide and set by the
    // first host of the process; later hosts (more plug-in instances) find them set.
    MorphKit (const std::string& factory_sources_folder, const std::string& user_sources_folder);
    ~MorphKit();

    MorphKit (const MorphKit&) = delete;
    MorphKit& operator= (const MorphKit&) = delete;

    void set_mix_freq (double mix_freq);
    // Slot 1 to 4: the sample-set path of that slot's node in every grid of the plan.
    void set_source (int slot, const std::string& path);
    // Resizes every grid: below 2 gives 2 x 2, 2 (approximately) 1 x 2, anything else 1 x 1.
    void set_morph_mode (float mode);
    void reload_sources();
    // Audio thread, at the start of every sub-block: applies queued plan changes, never waits;
    // false when the queue was busy and nothing was applied.
    bool try_update();

    Project* get_project() const { return project.get(); }
    MorphPlan* get_plan() const;

    // Slot 1 (0, 1), 2 (0, 0), 3 (1, 1), 4 (1, 0); false for any other slot.
    static bool slot_node (int slot, int& x, int& y);
    static void grid_size_for_mode (float mode, int& width, int& height);
    // What the render area holds for one frame step of sources inside the loader's caps.
    static std::size_t frame_step_bytes();

    RenderArea render_area;

private:
    void build_default_plan();

    std::mutex plan_lock;
    std::unique_ptr<Project> project;
};
} // namespace VedudIzura

// A synthesiser voice's handle on one plan voice. Audio thread only, after attach.
class MorphVoiceControl
{
public:
    static constexpr int maxSamples = 4096;
    static constexpr int numPlanVoices = 16;

    MorphVoiceControl (VedudIzura::MorphPlan* plan, VedudIzura::RenderArea* area);
    MorphVoiceControl (VedudIzura::MorphKit* kit, VedudIzura::RenderArea* area);

    // Plan voice index of the project's synth; out of range leaves the control unattached.
    void attach (int index);
    bool isAttached() const noexcept { return voice != nullptr; }
    VedudIzura::MorphPlanVoice* getPlanVoice() const noexcept { return voice; }
    // The flag of the latest note_on an attached control took: 1 when the voice's envelopes restarted.
    int getLastRetrigger() const noexcept { return lastRetrigger; }

    void note_on (float frequency, std::int8_t velocity, std::uint8_t flag);
    void set_controls (double x, double y, double gain1, double gain2, double gain3, double gain4);
    void get_levels (float& level1, float& level2, float& level3, float& level4) const;
    // Adds count samples (at most maxSamples) at a constant frequency into buffer.
    void render_add_float (double frequency, float* buffer, int count);
    void render_add_double (double frequency, double* buffer, int count);

private:
    template <typename Sample>
    void renderAdd (double frequency, Sample* buffer, int count);

    VedudIzura::MorphPlanVoice* voice = nullptr;
    VedudIzura::MorphPlan* plan;
    VedudIzura::RenderArea* area;
    int lastRetrigger = -1;
};

// "/Synth/Sine.smset" gives "Sine": the text after the last '/' up to its first '.'; a '.' right
// after the last '/' keeps the whole rest.
juce::String getFileBaseName (const juce::String& path);
// The parent folder's last segment between two separators: "/Synth/" for a file in a folder Synth.
juce::String getParentFolderSegment (const juce::File& file);
