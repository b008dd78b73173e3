#pragma once

#include "spectral/MorphPlan.h"

#include <memory>
#include <string>
#include <vector>

namespace VedudIzura
{

struct MorphGridNode
{
    MorphOperator* op = nullptr;   // an operator as input, or null
    std::string smset;             // a sample-set path, or empty
    // Filled in configs only. Shared, so a set evicted from or reloaded in the cache lives on as
    // long as any config still in use by the voices points to it.
    std::shared_ptr<const WavSet> wav_set;
};

// Places sample-set sources (or other operators) on the nodes of a small grid.
class MorphGrid : public MorphOperator
{
public:
    class Config : public MorphOperatorConfig
    {
    public:
        int width = 2;
        int height = 1;
        double x_morphing = 0;
        double y_morphing = 0;
        std::vector<std::vector<MorphGridNode>> input_node;   // [x][y]
    };

    explicit MorphGrid (MorphPlan* owner_plan);

    const char* type_name() const override { return "VedudIzura::MorphGrid"; }
    int insert_rank() const override { return 700; }
    MorphOperatorConfig* make_config() override;

    int width() const { return config.width; }
    int height() const { return config.height; }
    void set_width (int width);
    void set_height (int height);

    // The node at [x][y], or an empty node outside the grid.
    MorphGridNode input_node (int x, int y) const;
    // Ignored outside the grid and for a node naming both an operator and a sample set.
    void set_input_node (int x, int y, const MorphGridNode& node);

    double x_morphing() const { return config.x_morphing; }
    double y_morphing() const { return config.y_morphing; }
    void set_x_morphing (double value) { config.x_morphing = value; }
    void set_y_morphing (double value) { config.y_morphing = value; }

private:
    void update_size();

    Config config;
};

} // namespace VedudIzura
