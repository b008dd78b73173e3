#pragma once

#include "spectral/MorphPlan.h"

#include <array>

namespace VedudIzura
{

// Names, in channel 0, the operator whose sound the voices play; channels 1 to 3 are carried only.
class MorphOutput : public MorphOperator
{
public:
    static constexpr int channel_count = 4;

    class Config : public MorphOperatorConfig
    {
    public:
        std::array<MorphOperator*, channel_count> channel_ops {};
    };

    explicit MorphOutput (MorphPlan* owner_plan) : MorphOperator (owner_plan) {}

    const char* type_name() const override { return "VedudIzura::MorphOutput"; }
    int insert_rank() const override { return 1000; }
    MorphOperatorConfig* make_config() override { return new Config (config); }

    MorphOperator* channel_op (int index) const;
    // Index 0 to 3; anything else is ignored.
    void set_channel_op (int index, MorphOperator* op);

private:
    Config config;
};

} // namespace VedudIzura
