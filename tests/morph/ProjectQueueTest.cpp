#include "MorphTestSupport.h"

#include "spectral/MorphOutputModule.h"
#include "spectral/Project.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>

using VedudIzura::MorphOperatorConfig;
using VedudIzura::MorphPlanSynth;
using VedudIzura::Project;

namespace
{
// Event data that notes the thread it dies on.
struct Noted
{
    morph_test::ThreadLog* log;
    std::string what;
    ~Noted() { log->note (what); }
};

struct NotedConfig : MorphOperatorConfig
{
    morph_test::ThreadLog* log;
    std::string what;
    NotedConfig (morph_test::ThreadLog* l, std::string w) : log (l), what (std::move (w)) {}
    ~NotedConfig() override { log->note (what); }
};

void post_tag (Project& project, std::vector<int>& ran, int tag, morph_test::ThreadLog* log = nullptr)
{
    project.synth_interface()->send_control_event ([&ran, tag] (Project*) { ran.push_back (tag); },
                                                   log != nullptr ? new Noted { log, "event " + std::to_string (tag) } : nullptr);
}

std::shared_ptr<MorphPlanSynth::Update> update_with (MorphOperatorConfig* config)
{
    auto update = std::make_shared<MorphPlanSynth::Update>();
    update->configs_only = true;
    update->new_configs.push_back (config);
    return update;
}
} // namespace

TEST (ProjectQueue, TwoPostsApplyInOrderAtOneTryAndASecondTryRunsNothing)
{
    Project project;
    std::vector<int> ran;
    post_tag (project, ran, 1);
    post_tag (project, ran, 2);
    EXPECT_TRUE (ran.empty());

    project.try_update_synth();
    EXPECT_EQ (ran, (std::vector<int> { 1, 2 }));

    project.try_update_synth();
    EXPECT_EQ (ran, (std::vector<int> { 1, 2 }));
    EXPECT_EQ (project.queued_event_count(), 2u);   // ran events wait for the next post

    post_tag (project, ran, 3);
    EXPECT_EQ (project.queued_event_count(), 1u);
    project.try_update_synth();
    EXPECT_EQ (ran, (std::vector<int> { 1, 2, 3 }));
}

// The post's deletion of a ran event runs under the queue's lock: while it is stuck there the
// audio side's try returns at once without running anything, and the next try runs the post.
TEST (ProjectQueue, TryReturnsAtOnceWhileAnotherThreadHoldsTheQueue)
{
    Project project;
    std::vector<int> ran;

    std::promise<void> entered, proceed;
    auto proceed_future = proceed.get_future().share();
    struct Blocking
    {
        std::promise<void>* entered;
        std::shared_future<void> proceed;
        ~Blocking()
        {
            entered->set_value();
            proceed.wait();
        }
    };
    project.synth_interface()->send_control_event ([&ran] (Project*) { ran.push_back (1); },
                                                   new Blocking { &entered, proceed_future });
    project.try_update_synth();
    ASSERT_EQ (ran, (std::vector<int> { 1 }));

    std::atomic<bool> posted { false };
    std::thread poster ([&] {
        post_tag (project, ran, 2);
        posted = true;
    });
    entered.get_future().wait();   // the poster now holds the queue's lock

    project.try_update_synth();    // must not block
    EXPECT_FALSE (posted.load());
    EXPECT_EQ (ran, (std::vector<int> { 1 }));

    proceed.set_value();
    poster.join();
    project.try_update_synth();
    EXPECT_EQ (ran, (std::vector<int> { 1, 2 }));
}

// Events, their data and everything an update swapped out die on a posting thread, never on
// the thread that ran them.
TEST (ProjectQueue, EventsAndUpdatesAreDestroyedOnThePostingThread)
{
    morph_test::ThreadLog log;
    Project project;
    std::vector<int> ran;

    std::thread first_poster ([&] {
        post_tag (project, ran, 1, &log);
        project.synth_interface()->emit_apply_update (update_with (new NotedConfig (&log, "config A")));
        project.synth_interface()->emit_apply_update (update_with (new NotedConfig (&log, "config B")));
    });
    first_poster.join();

    // Both threads stay alive until the end, so their ids cannot be reused for each other.
    std::thread::id audio_id;
    std::promise<void> applied, finish;
    std::thread audio ([&, done = finish.get_future()] {
        audio_id = std::this_thread::get_id();
        project.try_update_synth();   // applies A, then B: A is now held by B's update
        applied.set_value();
        done.wait();
    });
    applied.get_future().wait();
    EXPECT_EQ (ran, (std::vector<int> { 1 }));
    EXPECT_TRUE (log.snapshot().empty());
    EXPECT_EQ (project.synth()->active_configs().size(), 1u);

    std::thread::id second_id;
    std::thread second_poster ([&] {
        second_id = std::this_thread::get_id();
        post_tag (project, ran, 2, &log);
    });
    second_poster.join();
    finish.set_value();
    audio.join();

    const auto entries = log.snapshot();
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].what, "event 1");
    EXPECT_EQ (entries[1].what, "config A");
    for (const auto& e : entries)
    {
        EXPECT_EQ (e.thread, second_id) << e.what;
        EXPECT_NE (e.thread, audio_id) << e.what;
    }
}

TEST (ProjectQueue, SetMixFreqDropsPendingEventsUnrunAndAppliesAFreshUpdate)
{
    morph_test::ThreadLog log;
    Project project;
    morph_test::build_grid_and_output (project);

    std::vector<int> ran;
    post_tag (project, ran, 1, &log);
    // A pending full update (new operator) that will never run.
    auto* extra = VedudIzura::create_operator ("VedudIzura::MorphGrid", project.morph_plan());
    project.morph_plan()->add_operator (extra, true);

    project.set_mix_freq (44100.0);
    EXPECT_TRUE (ran.empty());
    EXPECT_EQ (log.snapshot().size(), 1u);   // the dropped event's release ran
    EXPECT_EQ (project.queued_event_count(), 0u);

    // The fresh update reflects the whole current plan, at the new rate.
    auto* voice = project.synth()->voice (0);
    ASSERT_NE (voice, nullptr);
    EXPECT_EQ (voice->modules().size(), 3u);
    ASSERT_NE (voice->output_module(), nullptr);
    EXPECT_EQ (voice->output_module()->live_decoder().mix_freq(), 44100.0f);
}

// After the rate change drops a queued full update, the next plan change must not pair the
// voices' old module list with a config list of another length.
TEST (ProjectQueue, PlanChangeAfterSetMixFreqDroppedAFullUpdateStaysPaired)
{
    Project project;
    auto ops = morph_test::build_grid_and_output (project);
    auto* extra = VedudIzura::create_operator ("VedudIzura::MorphGrid", project.morph_plan());
    project.morph_plan()->add_operator (extra, true);   // queued, full
    project.set_mix_freq (48000.0);

    ops.grid->set_width (1);   // configs-only from here
    project.try_update_synth();

    auto* voice = project.synth()->voice (3);
    const auto& active = project.synth()->active_configs();
    ASSERT_EQ (voice->modules().size(), active.size());
    for (const auto& entry : voice->modules())
        EXPECT_NE (std::find (active.begin(), active.end(), entry.config), active.end());
}
