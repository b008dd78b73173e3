/*
 * Builds a plan holding a morph grid, edits it, and lets per-voice control objects play it.
 * Constructing a kit sizes the render memory, creates the project and installs a default 2x2 grid
 * feeding an output. Source and mode edits then change the plan's grids under plan_lock, and
 * try_update asks the project to update the synth. A voice control must be attached before use,
 * because notes, controls and rendering do nothing without a voice. Rendering hands a RenderArea
 * to the voice's output module and adds the resulting samples to the caller's buffer.
 */
#include "spectral/MorphKit.h"

#include "spectral/ClearFloats.h"
#include "spectral/MorphGrid.h"
#include "spectral/MorphOutput.h"
#include "spectral/MorphOutputModule.h"
#include "spectral/Project.h"
#include "spectral/Utils.h"
#include "spectral/WavSet.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace VedudIzura
{

// --- RenderArea

RenderArea::RenderArea() : buffer (initial_size, 0) {}

RenderArea::~RenderArea()
{
    for (void* block : overflow_blocks)
        std::free (block);
}

// Bump allocation in 64-byte steps: 100 bytes take 128. A request that doesn't fit comes from
// malloc and stays valid until the next reset, reserve or destruction.
void* RenderArea::allocate (std::size_t bytes)
{
    const std::uint64_t size = (bytes + 63) / 64 * 64;
    void* block;
    if (buffer.size() < used + size)
    {
        block = std::malloc (size == 0 ? 64 : size);
        overflow_blocks.push_back (block);   // within the capacity reserve keeps, so no allocation
        ++overflow_count;
    }
    else
    {
        block = buffer.data() + used;
    }
    // Overflowing requests count too, so used shows the full demand and reserve can grow the
    // buffer to match. Once used passes the buffer's end, later requests also go to malloc until
    // reset.
    used += size;
    return block;
}

// Ends the life of every block handed out since the last reset. The peak must be taken before used
// is cleared.
void RenderArea::reset()
{
    for (void* block : overflow_blocks)
        std::free (block);
    overflow_blocks.clear();
    high_water = std::max (high_water, used);
    used = 0;
}

// Never shrinks the buffer. If use since the last reserve went past the buffer, it grows to that
// peak plus 32768 bytes. Resizing may move the memory, so no earlier block may still be in use.
void RenderArea::reserve (std::size_t minimum_bytes)
{
    reset();
    std::uint64_t wanted = std::max<std::uint64_t> (minimum_bytes, buffer.size());
    if (high_water > buffer.size())
        wanted = std::max<std::uint64_t> (wanted, high_water + 32768);
    if (wanted > buffer.size())
        buffer.resize ((std::size_t) wanted, 0);
    overflow_blocks.reserve (256);
    // The next call then judges growth only by what is used from here on.
    high_water = 0;
}

std::size_t RenderArea::frame_step_bound (std::size_t partials, std::size_t noise_bands)
{
    // Two bytes per value, rounded up to 64 as allocate does: 100 values need 256 bytes.
    const auto sequence = [] (std::size_t count) { return (2 * count + 63) / 64 * 64; };
    const std::size_t node = 2 * sequence (partials) + sequence (noise_bands);
    // A morph of m partials in all: room for m frequencies and magnitudes, the noise, and its
    // scratch arrays (sort entries, decoded frequencies, used flags, keys, pair, partner and order
    // lists: 29 bytes per partial), rounded up to 32 bytes per partial with a 64-byte margin for
    // each array.
    const auto morph = [&] (std::size_t m) { return 2 * sequence (m) + sequence (noise_bands) + 32 * m + 16 * 64; };
    // Four node frames, two row morphs of two nodes each, the final morph of both rows.
    return 4 * node + 2 * morph (2 * partials) + morph (4 * partials);
}

// --- MorphKit

namespace
{
constexpr const char* grid_type = "VedudIzura::MorphGrid";
constexpr const char* default_source = "/Synth/Sine.smset";

// Guards the static_casts to MorphGrid below; the name must equal grid_type exactly.
bool is_grid (const MorphOperator* op)
{
    return std::strcmp (op->type_name(), grid_type) == 0;
}

// Equality within float precision: a difference of at most the smallest normal float, or of at
// most float epsilon times the larger magnitude. Infinities and NaN only equal exactly.
bool approximately_equal (float a, float b)
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;
    const float diff = std::abs (a - b);
    return diff <= FLT_MIN || diff <= FLT_EPSILON * std::max (std::abs (a), std::abs (b));
}
} // namespace

MorphKit::MorphKit (const std::string& factory_sources_folder, const std::string& user_sources_folder)
{
    static std::once_flag folders_once;
    // Runs once per process, so the folders given to the first kit hold and those passed to later
    // kits are ignored.
    std::call_once (folders_once, [&] {
        set_factory_sources_folder (factory_sources_folder);
        set_user_sources_folder (user_sources_folder);
    });
    init_tables();

    render_area.reserve (frame_step_bytes());

    project = std::make_unique<Project>();
    project->set_mix_freq (48000.0);
    // Needs the project, and runs after the mix frequency is set because it ends by updating the
    // synth.
    build_default_plan();
}

MorphKit::~MorphKit() = default;

std::size_t MorphKit::frame_step_bytes()
{
    return RenderArea::frame_step_bound (max_frame_partials, max_frame_noise_values);
}

MorphPlan* MorphKit::get_plan() const
{
    return project->morph_plan();
}

void MorphKit::build_default_plan()
{
    auto* plan = project->morph_plan();

    auto* grid = static_cast<MorphGrid*> (create_operator (grid_type, plan));
    grid->set_id (MorphPlan::generate_id());
    grid->set_name ("Grid #1");
    grid->set_width (2);
    grid->set_height (2);
    grid->set_x_morphing (0.0);
    grid->set_y_morphing (0.0);

    MorphGridNode node;
    node.smset = default_source;
    const int nodes[4][2] = { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } };
    for (const auto& n : nodes)
        grid->set_input_node (n[0], n[1], node);

    plan->add_operator (grid, true);

    auto* output = static_cast<MorphOutput*> (create_operator ("VedudIzura::MorphOutput", plan));
    output->set_channel_op (0, grid);
    plan->add_operator (output, true);

    // Nothing renders yet: the voices get the default plan's modules before the first block.
    project->try_update_synth();
}

// Maps slots 1 to 4 to grid nodes, so slot 3 is node (1, 1). For any other slot it returns false
// and leaves x and y untouched.
bool MorphKit::slot_node (int slot, int& x, int& y)
{
    static constexpr int table[4][2] = { { 0, 1 }, { 0, 0 }, { 1, 1 }, { 1, 0 } };
    if (slot < 1 || slot > 4)
        return false;
    x = table[slot - 1][0];
    y = table[slot - 1][1];
    return true;
}

// Below 2 gives 2x2, 2 gives 1x2, and the rest, NaN included, gives 1x1. The first test takes
// everything under 2, so the tolerance matters only just above it.
void MorphKit::grid_size_for_mode (float mode, int& width, int& height)
{
    if (mode < 2.0f)
    {
        width = 2;
        height = 2;
    }
    else if (approximately_equal (mode, 2.0f))
    {
        width = 1;
        height = 2;
    }
    else
    {
        width = 1;
        height = 1;
    }
}

void MorphKit::set_mix_freq (double mix_freq)
{
    const std::lock_guard<std::mutex> lock (plan_lock);
    // Releases all blocks of the area and may move its buffer, so nothing may be rendering from
    // render_area during this call.
    render_area.reserve (frame_step_bytes());
    project->set_mix_freq (mix_freq);
}

void MorphKit::set_source (int slot, const std::string& path)
{
    int x = 0, y = 0;
    if (! slot_node (slot, x, y))
        return;

    const std::lock_guard<std::mutex> lock (plan_lock);
    auto* plan = project->morph_plan();
    for (auto* op : plan->operators())
    {
        if (! is_grid (op))
            continue;
        auto* grid = static_cast<MorphGrid*> (op);
        // Works on a copy, so the node's other settings survive when only smset is replaced.
        auto node = grid->input_node (x, y);
        node.smset = path;
        grid->set_input_node (x, y, node);
    }
    plan->emit_plan_changed();
}

void MorphKit::set_morph_mode (float mode)
{
    int width = 1, height = 1;
    grid_size_for_mode (mode, width, height);

    const std::lock_guard<std::mutex> lock (plan_lock);
    for (auto* op : project->morph_plan()->operators())
    {
        if (! is_grid (op))
            continue;
        auto* grid = static_cast<MorphGrid*> (op);
        grid->set_width (width);
        grid->set_height (height);
    }
}

void MorphKit::reload_sources()
{
    const std::lock_guard<std::mutex> lock (plan_lock);
    project->morph_plan()->reload_sample_sets();
}

bool MorphKit::try_update()
{
    return project->try_update_synth();
}

} // namespace VedudIzura

// --- MorphVoiceControl

MorphVoiceControl::MorphVoiceControl (VedudIzura::MorphPlan* p, VedudIzura::RenderArea* a) : plan (p), area (a) {}

MorphVoiceControl::MorphVoiceControl (VedudIzura::MorphKit* kit, VedudIzura::RenderArea* a)
    : plan (kit != nullptr ? kit->get_plan() : nullptr), area (a)
{
}

void MorphVoiceControl::attach (int index)
{
    // Cleared first, so a failed attach leaves no voice from an earlier one behind.
    voice = nullptr;
    if (plan != nullptr && plan->project() != nullptr)
        voice = plan->project()->synth()->voice (index);
}

void MorphVoiceControl::note_on (float frequency, std::int8_t velocity, std::uint8_t flag)
{
    if (voice == nullptr)
        return;
    lastRetrigger = flag;
    if (voice->output_module() == nullptr)
        return;
    voice->output_module()->note_on (0, frequency, velocity, flag);
    // Inputs 0 and 1 are x and y, so each note starts at position (0, 0) until set_controls moves
    // it; the gains on inputs 2 to 5 are left as they were.
    voice->set_control_input (0, 0.0);
    voice->set_control_input (1, 0.0);
}

void MorphVoiceControl::set_controls (double x, double y, double gain1, double gain2, double gain3, double gain4)
{
    if (voice == nullptr)
        return;
    const double values[6] { x, y, gain1, gain2, gain3, gain4 };
    for (int i = 0; i < 6; ++i)
        voice->set_control_input (i, values[i]);
}

// Levels follow the grid module's output order: nodes (0, 1), (1, 1), (1, 0), (0, 0), which
// differs from the slot order in slot_node. Without a voice the arguments keep their old values,
// so callers should initialise them.
void MorphVoiceControl::get_levels (float& level1, float& level2, float& level3, float& level4) const
{
    if (voice == nullptr)
        return;
    level1 = (float) voice->control_output (0);
    level2 = (float) voice->control_output (1);
    level3 = (float) voice->control_output (2);
    level4 = (float) voice->control_output (3);
}

namespace
{
void fill_frequency (float* frequencies, int n, float value)
{
    int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128 v = _mm_set1_ps (value);
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (frequencies + i, v);
#endif
    // Finishes what the groups of four leave: with n = 10, indices 8 and 9. Without SSE2 it fills
    // everything.
    for (; i < n; ++i)
        frequencies[i] = value;
}

// buffer[i] += output[i], four or two at a time: the same additions.
void add_output (float* buffer, const float* output, int n) { addFloats (buffer, output, buffer, (std::size_t) n); }

void add_output (double* buffer, const float* output, int n)
{
    int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    for (; i + 2 <= n; i += 2)
    {
        // Loads two floats as one 64-bit pattern, never used as a double, then widens both. This
        // reads exactly two floats, so it can't run past the end of output.
        const __m128 two = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (output + i)));
        _mm_storeu_pd (buffer + i, _mm_add_pd (_mm_loadu_pd (buffer + i), _mm_cvtps_pd (two)));
    }
#endif
    for (; i < n; ++i)
        buffer[i] += (double) output[i];
}
} // namespace

template <typename Sample>
void MorphVoiceControl::renderAdd (double frequency, Sample* buffer, int count)
{
    if (voice == nullptr || voice->output_module() == nullptr || area == nullptr)
        return;

    // The stack arrays hold maxSamples, so a larger count renders only that many and leaves the
    // rest of buffer unchanged; a negative count becomes 0.
    const int n = std::clamp (count, 0, maxSamples);
    float frequencies[maxSamples];
    float output[maxSamples];
    fill_frequency (frequencies, n, (float) frequency);
    float* outputs[] = { output };
    // output is not initialised, so process has to write all n samples.
    voice->output_module()->process (area, (std::size_t) n, outputs, frequencies);

    // Tested only after processing, so a null buffer still runs the voice and just skips the
    // mixing.
    if (buffer == nullptr)
        return;
    add_output (buffer, output, n);
}

void MorphVoiceControl::render_add_float (double frequency, float* buffer, int count) { renderAdd (frequency, buffer, count); }
void MorphVoiceControl::render_add_double (double frequency, double* buffer, int count) { renderAdd (frequency, buffer, count); }

// --- Source names

juce::String getFileBaseName (const juce::String& path)
{
    // With no slash the index is -1 and the substring starts at 0, keeping the whole path.
    const int slash = path.lastIndexOfChar ('/');
    const juce::String rest = path.substring (slash + 1);
    if (rest.startsWithChar ('.'))
        return rest;
    // Cuts at the first dot: "/Synth/Sine.smset" gives "Sine" and "a.b.wav" gives "a". Names
    // starting with a dot were returned whole above, as they would otherwise come out empty.
    const int dot = rest.indexOfChar ('.');
    return dot < 0 ? rest : rest.substring (0, dot);
}

juce::String getParentFolderSegment (const juce::File& file)
{
    const juce::String parent = file.getParentDirectory().getFullPathName();
    const juce::String separator = juce::File::getSeparatorString();
    const int last = parent.lastIndexOf (separator);
    // The substring keeps its leading separator: for "/a/b/c.wav" the parent is "/a/b", last is 2
    // and the result is "/b/".
    if (last > 0)
        return parent.substring (last) + separator;
    if (last == 0)
        return separator;
    return parent;
}
