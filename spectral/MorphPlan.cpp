/*
 * Makes operators by type name, names them, gives them ids and ranks them into a list that the
 * plan owns and deletes. Grid and output edits go into each operator's own config and then emit
 * the plan's change signal; a taken name, a node outside the grid or a bad channel index is
 * dropped without a signal. The voices get a copy from make_config instead of the config being
 * edited, so later edits can't reach a config already handed out. For the grid this copy also
 * carries the sample sets, fetched from the plan's cache.
 */
#include "spectral/MorphPlan.h"

#include "spectral/MorphGrid.h"
#include "spectral/MorphOutput.h"
#include "spectral/Utils.h"

#include <algorithm>
#include <random>

namespace VedudIzura
{

// --- MorphOperator

void MorphOperator::set_name (const std::string& name)
{
    if (! name_is_free (name))
        return;
    op_name = name;
    if (plan != nullptr)
        plan->emit_plan_changed();
}

bool MorphOperator::name_is_free (const std::string& name) const
{
    if (name.empty())
        return false;
    if (plan == nullptr)
        return true;
    // The operator itself is skipped, so setting its present name again is accepted and emits once
    // more.
    for (const auto* op : plan->operators())
        if (op != this && op->op_name == name)
            return false;
    return true;
}

std::string MorphOperator::short_type_name() const
{
    static constexpr std::size_t prefix_length = 17;   // "VedudIzura::Morph"
    const std::string full = type_name();
    // "VedudIzura::MorphGrid" has 21 characters, so the last 4 remain: "Grid". The length test
    // keeps substr from throwing on a shorter name.
    return full.size() > prefix_length ? full.substr (prefix_length) : std::string();
}

// --- MorphPlan

MorphPlan::MorphPlan (Project* project)
    : owner (project), plan_id (generate_id()), cache (std::make_unique<WavSetCache>())
{
}

MorphPlan::~MorphPlan()
{
    for (auto* op : ops)
        delete op;
    ops.clear();
}

void MorphPlan::add_operator (MorphOperator* op, bool append, const std::string& name, const std::string& id)
{
    if (op == nullptr)
        return;

    // The operator is not in the list yet, so the signal from set_name goes out before it can be
    // found there; the emit after the insert announces its arrival. An explicit name that is
    // already taken leaves the operator's name as it was.
    if (! name.empty())
    {
        op->set_name (name);
    }
    else
    {
        const std::string type = op->short_type_name();
        // The lowest free number wins, so gaps are filled: with "Grid #1" and "Grid #3" in the
        // list the new grid becomes "Grid #2".
        for (int i = 1;; ++i)
        {
            const std::string candidate = string_printf ("%s #%d", type.c_str(), i);
            const bool taken = std::any_of (ops.begin(), ops.end(), [&] (const MorphOperator* o) { return o->name() == candidate; });
            if (! taken)
            {
                op->set_name (candidate);
                break;
            }
        }
    }

    op->set_id (id.empty() ? generate_id() : id);

    // Without append the front is the fallback, used when every operator ranks higher. With ranks
    // 10, 10 and 1000, a new operator of rank 10 lands at index 2, behind its equals and before
    // the 1000.
    auto position = ops.begin();
    if (append)
    {
        position = ops.end();
    }
    else
    {
        for (auto it = ops.begin(); it != ops.end(); ++it)
            if ((*it)->insert_rank() <= op->insert_rank())
                position = it + 1;
    }
    ops.insert (position, op);
    emit_plan_changed();
}

void MorphPlan::reload_sample_sets()
{
    // The cache must be fresh before the signal, because configs built in response take their
    // sample sets from it.
    cache->reload();
    emit_plan_changed();
}

std::string MorphPlan::generate_id()
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.:,;/&%$*+@?!#|{}()[]<>=^";
    static_assert (sizeof (alphabet) - 1 == 63);

    std::random_device device;
    std::mt19937 generator (device());
    // Both bounds are inclusive, so 62 is the last character and the terminating zero at 63 is
    // never drawn.
    std::uniform_int_distribution<int> index (0, 62);

    std::string id;
    for (int i = 0; i < 20; ++i)
        id += alphabet[index (generator)];
    return id;
}

MorphOperator* create_operator (const std::string& type_name, MorphPlan* plan)
{
    if (plan == nullptr)
        return nullptr;
    if (type_name == "VedudIzura::MorphOutput")
        return new MorphOutput (plan);
    if (type_name == "VedudIzura::MorphGrid")
        return new MorphGrid (plan);
    return nullptr;
}

// --- MorphGrid

MorphGrid::MorphGrid (MorphPlan* owner_plan) : MorphOperator (owner_plan)
{
    update_size();
}

void MorphGrid::set_width (int width)
{
    config.width = width;
    update_size();
    plan->emit_plan_changed();
}

void MorphGrid::set_height (int height)
{
    config.height = height;
    update_size();
    plan->emit_plan_changed();
}

// Existing nodes keep their place and new ones start out default. Shrinking discards nodes for
// good: going from width 2 to 1 and back leaves column 1 empty. A negative size gives no nodes,
// and the range checks then reject every index.
void MorphGrid::update_size()
{
    config.input_node.resize ((std::size_t) std::max (config.width, 0));
    for (auto& column : config.input_node)
        column.resize ((std::size_t) std::max (config.height, 0));
}

MorphGridNode MorphGrid::input_node (int x, int y) const
{
    if (x < 0 || x >= config.width || y < 0 || y >= config.height)
        return {};
    return config.input_node[(std::size_t) x][(std::size_t) y];
}

void MorphGrid::set_input_node (int x, int y, const MorphGridNode& node)
{
    if (x < 0 || x >= config.width || y < 0 || y >= config.height)
        return;
    // A node may name an operator or a sample set, not both; such a node is refused and the old
    // one stays.
    if (node.op != nullptr && ! node.smset.empty())
        return;
    config.input_node[(std::size_t) x][(std::size_t) y] = node;
    plan->emit_plan_changed();
}

MorphOperatorConfig* MorphGrid::make_config()
{
    auto* result = new Config;
    result->width = config.width;
    result->height = config.height;
    result->x_morphing = config.x_morphing;
    result->y_morphing = config.y_morphing;
    result->input_node = config.input_node;

    for (auto& column : result->input_node)
    {
        for (auto& node : column)
        {
            // Only the copy holds a loaded set. Clearing it first leaves nodes without a path with
            // none.
            node.wav_set.reset();
            if (! node.smset.empty())
                node.wav_set = plan->wav_set_cache().get (node.smset);
        }
    }
    return result;
}

// --- MorphOutput

MorphOperator* MorphOutput::channel_op (int index) const
{
    return index >= 0 && index < channel_count ? config.channel_ops[(std::size_t) index] : nullptr;
}

// The pointer is stored without taking ownership, and null empties the channel.
void MorphOutput::set_channel_op (int index, MorphOperator* op)
{
    if (index < 0 || index >= channel_count)
        return;
    config.channel_ops[(std::size_t) index] = op;
    plan->emit_plan_changed();
}

} // namespace VedudIzura
