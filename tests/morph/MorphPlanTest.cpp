/*
 * Exercises the morph plan together with its grid and output operators: creation by type name,
 * naming, ids, insertion order, grid resizing, input nodes and the configs made from them. The
 * shared fixture owns a project and counts the plan's change signal, so a test can tell an
 * accepted edit from a refused one by the counter as well as by the stored value. Adding operators
 * emits too, so tests that check the counter set it to zero after their setup. Operators come from
 * the factory as raw pointers, and the tests never delete one they have added to the plan.
 */
#include "MorphTestSupport.h"

#include "spectral/MorphGrid.h"
#include "spectral/MorphOutput.h"
#include "spectral/Project.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace VedudIzura;

namespace
{
// A project whose plan changes are counted instead of prepared.
struct PlanFixture : testing::Test, SignalReceiver
{
    Project project;
    // Must stay below project: members are initialised in declaration order, and this reference is
    // taken from the project.
    MorphPlan& plan = *project.morph_plan();
    int changes = 0;

    // Counting starts here, before a test adds its operators. At teardown the project, a member,
    // is destroyed before the SignalReceiver base.
    PlanFixture() { connect (plan.signal_plan_changed, this, &PlanFixture::count); }
    void count() { ++changes; }

    // The cast is unchecked, so the type name and the target class must be changed together. The
    // caller has to add the result to the plan or own it.
    MorphGrid* new_grid() { return static_cast<MorphGrid*> (create_operator ("VedudIzura::MorphGrid", &plan)); }
    MorphOutput* new_output() { return static_cast<MorphOutput*> (create_operator ("VedudIzura::MorphOutput", &plan)); }
};

bool in_alphabet (char c)
{
    // strchr also finds the terminator of the string it searches, so a zero character would pass
    // without the second condition.
    return std::strchr ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.:,;/&%$*+@?!#|{}()[]<>=^", c) != nullptr && c != '\0';
}
} // namespace

TEST_F (PlanFixture, OperatorFactoryKnowsExactlyTwoTypeNames)
{
    // A null made means the factory must refuse the name. Wrong case, a missing namespace and an
    // empty string are refused like an unknown type.
    const struct { const char* name; const char* made; } cases[] = {
        { "VedudIzura::MorphGrid", "VedudIzura::MorphGrid" },
        { "VedudIzura::MorphOutput", "VedudIzura::MorphOutput" },
        { "VedudIzura::MorphSource", nullptr },
        { "VedudIzura::morphgrid", nullptr },
        { "MorphGrid", nullptr },
        { "", nullptr },
    };
    for (const auto& c : cases)
    {
        // These operators are never added to the plan, so each is owned here and freed at the end
        // of its turn.
        std::unique_ptr<MorphOperator> op (create_operator (c.name, &plan));
        if (c.made == nullptr)
        {
            EXPECT_EQ (op, nullptr) << c.name;
        }
        else
        {
            ASSERT_NE (op, nullptr) << c.name;
        }
        // An operator made for a name that should be refused still gets here, because EXPECT_EQ
        // does not stop the test; the comparison then also reports which type was made.
        if (op != nullptr)
        {
            EXPECT_STREQ (op->type_name(), c.made);
        }
    }
    // A valid name is not enough: without a plan the factory returns null.
    EXPECT_EQ (create_operator ("VedudIzura::MorphGrid", nullptr), nullptr);
}

TEST_F (PlanFixture, EmptyNamesFollowTheTypePatternWithTheFirstFreeNumber)
{
    auto* g1 = new_grid();
    plan.add_operator (g1, true);
    auto* out = new_output();
    plan.add_operator (out, true);
    // The output added in between takes no number from the grids, because numbers are counted per
    // type.
    auto* g2 = new_grid();
    plan.add_operator (g2, true);
    EXPECT_EQ (g1->name(), "Grid #1");
    EXPECT_EQ (out->name(), "Output #1");
    EXPECT_EQ (g2->name(), "Grid #2");
    EXPECT_EQ (g1->short_type_name(), "Grid");
    EXPECT_EQ (out->short_type_name(), "Output");

    // Frees "Grid #1" while "Grid #2" stays taken, so the next unnamed grid gets 1 and not 3.
    g1->set_name ("Renamed");
    auto* g3 = new_grid();
    plan.add_operator (g3, true);
    EXPECT_EQ (g3->name(), "Grid #1");
}

TEST_F (PlanFixture, SetNameRefusesEmptyAndTakenNamesAndAcceptsItsOwn)
{
    auto* a = new_grid();
    auto* b = new_grid();
    plan.add_operator (a, true, "A");
    plan.add_operator (b, true, "B");

    changes = 0;
    // Setting the name it already has is accepted and still emits once.
    a->set_name ("A");
    EXPECT_EQ (changes, 1);
    // Both refusals leave the name as it was and emit nothing, so the counter stays at 1.
    a->set_name ("");
    b->set_name ("A");
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (a->name(), "A");
    EXPECT_EQ (b->name(), "B");
}

TEST_F (PlanFixture, GivenIdsAreKeptAndEmptyIdsAreFreshTwentyCharacterIds)
{
    auto* a = new_grid();
    // A given id is stored as it is, even with the lower-case letters and the space that generated
    // ids do not use.
    plan.add_operator (a, true, "", "my id");
    EXPECT_EQ (a->id(), "my id");

    auto* b = new_grid();
    plan.add_operator (b, true);
    ASSERT_EQ (b->id().size(), 20u);
    for (char c : b->id())
        EXPECT_TRUE (in_alphabet (c)) << c;
    EXPECT_NE (b->id(), MorphPlan::generate_id());
    EXPECT_EQ (plan.id().size(), 20u);

    changes = 0;
    // Unlike set_name, a new id is not announced.
    b->set_id ("other");
    EXPECT_EQ (changes, 0);
}

TEST_F (PlanFixture, InsertRanksPlaceGridsBeforeOutputsUnlessAppending)
{
    auto* out = new_output();
    // With false the plan chooses the place by type: the grid added second goes in front of the
    // first output, and out2 goes behind it. With true the operator goes to the end whatever its
    // type.
    plan.add_operator (out, false);
    auto* grid = new_grid();
    plan.add_operator (grid, false);
    auto* out2 = new_output();
    plan.add_operator (out2, false);
    EXPECT_EQ (plan.operators(), (std::vector<MorphOperator*> { grid, out, out2 }));

    auto* grid2 = new_grid();
    plan.add_operator (grid2, true);
    EXPECT_EQ (plan.operators().back(), grid2);
}

TEST_F (PlanFixture, AddingAnOperatorAnnouncesTheNameAndTheInsertion)
{
    changes = 0;
    plan.add_operator (new_grid(), true);
    // The single call emits twice, once for the name the plan picks and once for the insertion.
    EXPECT_EQ (changes, 2);
}

TEST_F (PlanFixture, GridResizesKeepInnerNodesAndDropOuterOnes)
{
    auto* grid = new_grid();
    plan.add_operator (grid, true);
    EXPECT_EQ (grid->width(), 2);
    EXPECT_EQ (grid->height(), 1);

    // A new grid is 2 by 1, so the second row has to exist before nodes with y = 1 can be stored.
    grid->set_height (2);
    MorphGridNode node;
    node.smset = "/Synth/Sine.smset";
    grid->set_input_node (0, 1, node);
    grid->set_input_node (1, 1, node);
    EXPECT_EQ (grid->input_node (1, 1).smset, "/Synth/Sine.smset");

    changes = 0;
    grid->set_width (1);
    // One resize is one change, even though it also drops a stored node.
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (grid->input_node (0, 1).smset, "/Synth/Sine.smset");
    EXPECT_EQ (grid->input_node (1, 1).smset, "");
    // Column 1 is now outside the grid; reading there gives an empty node instead of failing.
    EXPECT_EQ (grid->input_node (1, 0).op, nullptr);
    // Growing back makes a fresh empty node: the path dropped by the shrink is not restored.
    grid->set_width (2);
    EXPECT_EQ (grid->input_node (1, 1).smset, "");
    EXPECT_EQ (grid->input_node (-1, 0).smset, "");
}

TEST_F (PlanFixture, SetInputNodeStoresValidNodesOnlyAndMorphPositionsEmitNothing)
{
    auto* grid = new_grid();
    auto* other = new_grid();
    plan.add_operator (grid, true);
    plan.add_operator (other, true);

    MorphGridNode with_path;
    with_path.smset = "/Synth/Sine.smset";
    // A node may name a path or an operator; one that has both is refused.
    MorphGridNode with_both = with_path;
    with_both.op = other;
    MorphGridNode with_op;
    with_op.op = other;

    changes = 0;
    grid->set_input_node (0, 0, with_path);
    EXPECT_EQ (changes, 1);
    grid->set_input_node (1, 0, with_both);
    // The grid is 2 by 1, so x = 2 and y = 1 are both just past the end. With the two-source node
    // above, that makes three refused calls, and the counter stays at 1.
    grid->set_input_node (2, 0, with_path);
    grid->set_input_node (0, 1, with_path);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (grid->input_node (1, 0).smset, "");
    grid->set_input_node (1, 0, with_op);
    EXPECT_EQ (grid->input_node (1, 0).op, other);
    EXPECT_EQ (changes, 2);

    grid->set_x_morphing (0.5);
    grid->set_y_morphing (-0.5);
    EXPECT_EQ (changes, 2);
    EXPECT_EQ (grid->x_morphing(), 0.5);
}

TEST_F (PlanFixture, GridConfigWithoutPathsLoadsNothing)
{
    auto* grid = new_grid();
    plan.add_operator (grid, true);
    grid->set_height (2);

    // Captured so that anything printed while the config is made fails the test.
    testing::internal::CaptureStdout();
    std::unique_ptr<MorphOperatorConfig> config (grid->make_config());
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "");

    const auto* c = dynamic_cast<const MorphGrid::Config*> (config.get());
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->width, 2);
    EXPECT_EQ (c->height, 2);
    for (const auto& column : c->input_node)
        for (const auto& node : column)
            EXPECT_EQ (node.wav_set, nullptr);
}

TEST_F (PlanFixture, OutputConfigCopiesTheFourChannelsAndIgnoresBadIndices)
{
    auto* grid = new_grid();
    auto* out = new_output();
    plan.add_operator (grid, true);
    plan.add_operator (out, true);

    changes = 0;
    out->set_channel_op (0, grid);
    // Valid channels are 0 to 3. The indices on either side of that range are ignored without a
    // signal, so three calls give one change.
    out->set_channel_op (4, grid);
    out->set_channel_op (-1, grid);
    EXPECT_EQ (changes, 1);

    std::unique_ptr<MorphOperatorConfig> config (out->make_config());
    const auto* c = dynamic_cast<const MorphOutput::Config*> (config.get());
    ASSERT_NE (c, nullptr);
    // The config holds the operator's own pointer; channels that were not set stay null.
    EXPECT_EQ (c->channel_ops[0], grid);
    EXPECT_EQ (c->channel_ops[1], nullptr);
}
