#pragma once

#include "spectral/Signal.h"
#include "spectral/WavSetCache.h"

#include <memory>
#include <string>
#include <vector>

namespace VedudIzura
{

class MorphPlan;
class Project;

// Read-only snapshot of one operator's settings, handed to the voices' modules.
class MorphOperatorConfig
{
public:
    virtual ~MorphOperatorConfig() = default;
};

class MorphOperator : public SignalReceiver
{
public:
    explicit MorphOperator (MorphPlan* owner_plan) : plan (owner_plan) {}
    ~MorphOperator() override = default;

    virtual const char* type_name() const = 0;
    virtual int insert_rank() const = 0;
    // A new config that the caller owns. May load sample sets (never call on the audio thread).
    virtual MorphOperatorConfig* make_config() = 0;

    std::string name() const { return op_name; }
    std::string id() const { return op_id; }
    MorphPlan* morph_plan() const { return plan; }

    // Stores the name and announces the change when no other operator of the plan carries it.
    void set_name (const std::string& name);
    bool name_is_free (const std::string& name) const;
    void set_id (const std::string& id) { op_id = id; }
    // The type name without "VedudIzura::Morph": "Grid", "Output".
    std::string short_type_name() const;

protected:
    MorphPlan* plan;

private:
    std::string op_name;
    std::string op_id;
};

// The editable description of what every voice runs: an ordered list of owned operators. Used from
// one plan-changing thread at a time, never from the audio thread; the voices see only configs.
class MorphPlan : public SignalReceiver
{
public:
    explicit MorphPlan (Project* project);
    ~MorphPlan() override;

    // Takes ownership. An empty name gives "<short type> #<n>" with the first free n, an empty id a
    // fresh one; append puts the operator last, otherwise after the last one of lower or equal rank.
    void add_operator (MorphOperator* op, bool append, const std::string& name = {}, const std::string& id = {});

    const std::vector<MorphOperator*>& operators() const { return ops; }
    Project* project() const { return owner; }
    std::string id() const { return plan_id; }
    WavSetCache& wav_set_cache() { return *cache; }

    void emit_plan_changed() { signal_plan_changed.emit(); }
    // Re-reads every cached sample set from disk, then announces the change.
    void reload_sample_sets();

    // 20 characters drawn uniformly from a 63-character alphabet, from a freshly seeded generator.
    static std::string generate_id();

    Signal<> signal_plan_changed;

private:
    Project* owner;
    std::vector<MorphOperator*> ops;
    std::string plan_id;
    std::unique_ptr<WavSetCache> cache;
};

// "VedudIzura::MorphGrid" and "VedudIzura::MorphOutput" (exact); null for any other name or plan.
MorphOperator* create_operator (const std::string& type_name, MorphPlan* plan);

} // namespace VedudIzura
