/*
 * Checks how a module's parameters get into the tree and how their values come back to the module.
 * A small registrar subclass registers a list of specs, and its callback sorts what it hears into
 * initial pushes and later changes. The tests then set values through the tree host and compare
 * both logs with exact lists of id and value, so a lost, repeated or reordered call fails.
 * Registration has to run after construction, because the pushes arrive through a virtual
 * callback. The last tests follow the path from a host's text through the normalised value to the
 * plain value.
 */
#include "tests/parameters/ParameterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <new>
#include <utility>
#include <vector>

namespace quarn
{
namespace
{
    using Event = std::pair<std::string, float>;

    // A module of three parameters as every engine module declares them.
    std::vector<ParameterSpec> moduleSpecs (const juce::String& prefix)
    {
        // The level spec must stay first, because its id is the one that unlessFirstIdPresent
        // looks up. Steps alone has an initialValue that differs from its default, 12 against 48,
        // so a push that took the default instead would show up in the logs.
        return {
            { .id = prefix + " level", .name = "Level", .range = rangeWithCentre (-96.0f, 6.0f, 0.0078125f, 0.0f),
              .defaultValue = -6.0f, .text = TextConversions::decibel() },
            { .id = prefix + " enable", .name = "Enable", .range = choiceRange (ParameterChoices::offOnChoices),
              .defaultValue = 1.0f, .text = TextConversions::choice (ParameterChoices::offOnChoices),
              .isAutomatable = false },
            { .id = prefix + " steps", .name = "Steps", .label = "st", .range = { 0.0f, 97.0f, 1.0f },
              .defaultValue = 48.0f, .text = TextConversions::plainNumber(), .initialValue = 12.0f },
        };
    }

    // A registrar that logs its callbacks. The base class delivers initial pushes and tree changes
    // through the same parameterChanged, so the class needs a flag of its own to tell them apart.
    class TestModule : public ParameterRegistrar
    {
    public:
        TestModule (juce::AudioProcessorValueTreeState& t, juce::String p, Creation c)
            : ParameterRegistrar (t), prefix (std::move (p)), creation (c) {}

        // Kept out of the constructor so that a test can set onChange between construction and
        // registration, which is how a change gets injected in the middle of the pushes.
        void init_parameters()
        {
            // Whatever arrives while the flag is set counts as a push, even a genuine change from
            // the tree. A registrar that listened too early would therefore show an extra entry in
            // pushes, not in changes.
            registering = true;
            registerParameters (moduleSpecs (prefix), creation);
            registering = false;
        }

        void parameterChanged (const juce::String& id, float value) override
        {
            // An id that the registrar does not know gives a negative index. The assertion then
            // returns from this function, so the event is reported as a failure and not logged.
            const auto index = indexOfId (id);
            ASSERT_GE (index, 0) << id;
            (registering ? pushes : changes).emplace_back (id.toStdString(), value);
            if (onChange)
                onChange (index);
        }

        using ParameterRegistrar::stopListening;

        // Both logs keep arrival order and duplicates, which is why the tests can compare whole
        // vectors.
        std::vector<Event> pushes, changes;
        // Runs after the event has been logged and receives the index of the id in declaration
        // order. It may set other parameters, so parameterChanged can be entered again, on this or
        // another module, before the hook returns.
        std::function<void (int)> onChange;

    private:
        juce::String prefix;
        Creation creation;
        bool registering = false;
    };
} // namespace

TEST (ParameterRegistrar, CreatesInDeclarationOrderAsDeclared)
{
    test::TreeHost host;
    TestModule module (host.tree, "MOD", ParameterRegistrar::Creation::always);
    module.init_parameters();

    // The tree's order is part of the result: the ids must appear as moduleSpecs lists them, and
    // getIds has to agree with the tree.
    EXPECT_EQ (host.registeredIds(), (juce::StringArray { "MOD level", "MOD enable", "MOD steps" }));
    EXPECT_EQ (module.getIds(), host.registeredIds());

    auto& level = host.parameter ("MOD level");
    EXPECT_EQ (level.getName (100), "Level");
    EXPECT_EQ (level.getLabel(), "");
    // The skew follows from the centre: log(0.5) / log((0 + 96) / (6 + 96)) = 11.43343, which puts
    // 0 dB at the middle of the control.
    EXPECT_NEAR (level.getNormalisableRange().skew, 11.43343f, 1.0e-4f);
    // getDefaultValue returns the normalised default and getText expects a normalised value, so
    // this line checks the range and the text conversion together.
    EXPECT_EQ (level.getText (level.getDefaultValue(), 100), "-6.00 dB");
    EXPECT_TRUE (level.isAutomatable());
    EXPECT_FALSE (level.isMetaParameter());
    // The level has an interval of 0.0078125, yet it must not be reported to the host as discrete.
    EXPECT_FALSE (level.isDiscrete());
    EXPECT_FALSE (level.isBoolean());
    EXPECT_EQ (level.getCategory(), juce::AudioProcessorParameter::genericParameter);
    EXPECT_EQ (level.getVersionHint(), 1);
    EXPECT_NE (dynamic_cast<juce::AudioProcessorValueTreeState::Parameter*> (&level), nullptr);

    auto& enable = host.parameter ("MOD enable");
    // Level leaves isAutomatable unset and is automatable, so this false can only come from the
    // spec of this parameter.
    EXPECT_FALSE (enable.isAutomatable());
    EXPECT_EQ (enable.getText (enable.getDefaultValue(), 100), "On");
    EXPECT_EQ (host.parameter ("MOD steps").getLabel(), "st");
}

TEST (ParameterRegistrar, PushesInitialValuesInOrderBeforeListening)
{
    test::TreeHost host;
    TestModule first (host.tree, "MOD", ParameterRegistrar::Creation::unlessFirstIdPresent);
    first.init_parameters();

    // While the second instance pushes its first value, something changes its last parameter:
    // a registrar already listening would hear that change before its own push for that id.
    TestModule second (host.tree, "MOD", ParameterRegistrar::Creation::unlessFirstIdPresent);
    // Index 0 is the push for the level, so at this moment the pushes for enable and steps are
    // still to come. The first module is already listening and has to hear the 30.
    second.onChange = [&] (int index) {
        if (index == 0 && second.changes.empty())
            host.set ("MOD steps", 30.0f);
    };
    second.init_parameters();
    // The hook refers to locals of this test and has done its work once registration is over.
    second.onChange = nullptr;

    // Steps is pushed as 12 to both modules. For the second one the tree already holds 30 by then,
    // which shows that the push carries the spec's initial value and not the tree's current one.
    const std::vector<Event> expectedPushes { { "MOD level", -6.0f }, { "MOD enable", 1.0f }, { "MOD steps", 12.0f } };
    EXPECT_EQ (first.pushes, expectedPushes);
    EXPECT_EQ (second.pushes, expectedPushes);
    EXPECT_TRUE (second.changes.empty());
    // Exactly one entry: the pushes made for the second module must not reach the first as
    // changes.
    EXPECT_EQ (first.changes, (std::vector<Event> { { "MOD steps", 30.0f } }));
}

TEST (ParameterRegistrar, LaterInstancesCreateNothingYetReceiveEveryChange)
{
    test::TreeHost host;
    TestModule voice0 (host.tree, "EG1", ParameterRegistrar::Creation::unlessFirstIdPresent);
    voice0.init_parameters();
    // The address is kept because an equal count of ids would not reveal a parameter that had been
    // replaced by a new one with the same id.
    auto* created = host.tree.getParameter ("EG1 level");

    TestModule voice1 (host.tree, "EG1", ParameterRegistrar::Creation::unlessFirstIdPresent);
    voice1.init_parameters();

    EXPECT_EQ (host.registeredIds().size(), 3);
    EXPECT_EQ (host.tree.getParameter ("EG1 level"), created);

    // Both values differ from the defaults of -6 and 1, so each call is a real change that
    // listeners must hear once.
    host.set ("EG1 level", 0.0f);
    host.set ("EG1 enable", 0.0f);

    const std::vector<Event> expected { { "EG1 level", 0.0f }, { "EG1 enable", 0.0f } };
    EXPECT_EQ (voice0.changes, expected);
    EXPECT_EQ (voice1.changes, expected);
}

// Only the first id decides: a tree that holds it gets none of the module's other parameters.
TEST (ParameterRegistrar, TheFirstIdAloneDecidesWhetherToCreate)
{
    test::TreeHost host;
    // Puts only the level into the tree, outside any registrar, so the tree holds the first id but
    // neither of the other two.
    declareParameter (host.tree, moduleSpecs ("LFO1").front());

    TestModule module (host.tree, "LFO1", ParameterRegistrar::Creation::unlessFirstIdPresent);
    module.init_parameters();

    EXPECT_EQ (host.registeredIds(), juce::StringArray { "LFO1 level" });
    // Initial values are pushed for all three specs although two of them have no parameter in the
    // tree. The pushes follow the spec list, not what was created.
    EXPECT_EQ (module.pushes.size(), 3u);
}

TEST (ParameterRegistrar, ADuplicateIdKeepsTheFirstDefinition)
{
    test::TreeHost host;
    TestModule first (host.tree, "MFX_DS", ParameterRegistrar::Creation::always);
    first.init_parameters();
    auto* original = host.tree.getParameter ("MFX_DS level");

    // Same id with another name, so the name read back later tells which definition the tree
    // holds.
    auto clash = moduleSpecs ("MFX_DS").front();
    clash.name = "Other";
    // A null result is how declareParameter reports that the id was already taken.
    EXPECT_EQ (declareParameter (host.tree, clash), nullptr);
    EXPECT_EQ (host.tree.getParameter ("MFX_DS level"), original);
    EXPECT_EQ (original->getName (100), "Level");
    EXPECT_EQ (host.registeredIds().size(), 3);
}

TEST (ParameterRegistrar, StopsListeningOnRequest)
{
    test::TreeHost host;
    TestModule module (host.tree, "MOD", ParameterRegistrar::Creation::always);
    module.init_parameters();

    module.stopListening();
    // Moves the level away from its default of -6, so a listener still attached would have
    // something to report.
    host.set ("MOD level", 0.0f);
    EXPECT_TRUE (module.changes.empty());
}

// After a registrar's destructor a listener left behind would be called on dead storage. The
// storage is kept and a tripwire listener built in it, so a leftover listener trips it.
TEST (ParameterRegistrar, DestructorRemovesEveryListener)
{
    // Derives from the listener interface alone, so its listener part can take the very address
    // that the destroyed module's listener part had.
    struct Tripwire final : juce::AudioProcessorValueTreeState::Listener
    {
        explicit Tripwire (int& c) : calls (c) {}
        void parameterChanged (const juce::String&, float) override { ++calls; }
        int& calls;
    };

    test::TreeHost host;
    // Creates the parameters and outlives the second module. It also serves as the control: its
    // log shows that the changes below were really sent.
    TestModule keeper (host.tree, "MOD", ParameterRegistrar::Creation::always);
    keeper.init_parameters();

    // Large enough and aligned for either type, since both objects are built here one after the
    // other.
    alignas (std::max_align_t) unsigned char storage[std::max (sizeof (TestModule), sizeof (Tripwire))];
    auto* leaving = new (storage) TestModule (host.tree, "MOD", ParameterRegistrar::Creation::unlessFirstIdPresent);
    leaving->init_parameters();
    // The trick depends on this address. The tree holds pointers to the listener part, and if that
    // part did not start at the beginning of the storage, a leftover pointer would miss the
    // tripwire and the test would pass for nothing.
    ASSERT_EQ (static_cast<void*> (static_cast<juce::AudioProcessorValueTreeState::Listener*> (leaving)),
               static_cast<void*> (storage));
    // Placement new has no matching delete, so the destructor is called by hand. The bytes stay
    // valid for the next object.
    leaving->~TestModule();

    int calls = 0;
    auto* tripwire = new (storage) Tripwire (calls);

    // The range starts are -96, 0 and 0 while the parameters stand at -6, 1 and 48, so every set
    // is a real change.
    for (const auto& id : keeper.getIds())
        host.set (id, host.parameter (id).getNormalisableRange().start);

    EXPECT_EQ (calls, 0);
    // Without this count, zero tripwire calls could also mean that nothing was notified at all.
    EXPECT_EQ (keeper.changes.size(), 3u);
    tripwire->~Tripwire();
}

//==============================================================================
// A text without a finite number leaves every kind of parameter where it is, on the host's path
// from text to normalised value to plain value.
TEST (ParameterRegistrar, NonFiniteTextsLeaveTheValueUnchanged)
{
    test::TreeHost host;
    test::TemporaryContentLibrary library;
    library.addFactorySource ("Synth", "Sine.smset");
    library.addUserSource ("X.smset");
    // The source choices come from scanning the library, so the lists are rebuilt after both files
    // exist. Only then does value 1 of the source parameter have an entry behind it.
    ParameterChoices::rebuildDynamicChoiceLists();

    const std::vector<ParameterSpec> specs {
        { .id = "dB", .name = "dB", .range = { -96.0f, 12.0f, 0.0078125f, 5.88495f }, .defaultValue = 0.0f,
          .text = TextConversions::decibel() },
        { .id = "choice", .name = "choice", .range = choiceRange (ParameterChoices::morphModeChoices),
          .defaultValue = 1.0f, .text = TextConversions::choice (ParameterChoices::morphModeChoices) },
        { .id = "two", .name = "two", .range = { -1.0f, 1.0f, 0.0078125f }, .defaultValue = 0.0f,
          .text = TextConversions::twoDecimal() },
        { .id = "plain", .name = "plain", .range = { 0.0f, 97.0f, 1.0f }, .defaultValue = 48.0f,
          .text = TextConversions::plainNumber() },
        { .id = "int", .name = "int", .range = { 20.0f, 256.0f, 1.0f }, .defaultValue = 120.0f,
          .text = TextConversions::integer() },
        { .id = "rounded", .name = "rounded", .range = rangeWithCentre (0.0f, 5000.0f, 0.0078125f, 500.0f),
          .defaultValue = 0.0f, .text = TextConversions::rounded() },
        { .id = "source", .name = "source", .range = { 0.0f, 65535.0f, 1.0f }, .defaultValue = 0.0f,
          .text = TextConversions::choice (ParameterChoices::sourceModelChoices, ChoiceOverflow::empty) },
    };
    // Matched to specs by position, so the two lists must be edited together. Each value lies on
    // its range's interval grid, for example (-12.5 + 96) / 0.0078125 = 10688 steps, which lets
    // the checks below compare exactly.
    const float setValues[] = { -12.5f, 2.0f, 0.5f, 7.0f, 99.0f, 1234.0f, 1.0f };

    for (size_t i = 0; i < specs.size(); ++i)
    {
        declareParameter (host.tree, specs[i]);
        host.set (specs[i].id, setValues[i]);
    }

    // The numbers overflow at different widths: 1e39 fits a double but not a float, while 1e999
    // fits neither. The entries with a dB suffix take the decibel conversion through its other
    // branch.
    for (const auto* text : { "nan", "NaN", "-nan", "inf", "-inf", "infinity", "1e999", "-1e999", "1e39",
                              "nan dB", "inf dB", "1e999 dB" })
    {
        for (size_t i = 0; i < specs.size(); ++i)
        {
            SCOPED_TRACE (juce::String (text) + " into " + specs[i].id);
            auto& p = host.parameter (specs[i].id);
            const auto before = p.getValue();

            // getValueForText only converts and sets nothing. The host writes back whatever it
            // returns, so the current normalised value itself has to come out.
            const auto normalised = p.getValueForText (text);
            EXPECT_EQ (normalised, before);
            EXPECT_EQ (p.convertFrom0to1 (normalised), setValues[i]);

            // Completes the host's round trip. It must leave the value as it was, also because the
            // next text starts from the same parameter.
            p.setValueNotifyingHost (normalised);
            EXPECT_EQ (host.plainValue (specs[i].id), setValues[i]);
        }
    }
}

TEST (ParameterRegistrar, TextsReachTheValueAsAHostSendsThem)
{
    test::TreeHost host;
    declareParameter (host.tree, { .id = "polyphony", .name = "Polyphony",
                                   .range = choiceRange (ParameterChoices::polyphonyChoices), .defaultValue = 1.0f,
                                   .text = TextConversions::choice (ParameterChoices::polyphonyChoices) });
    declareParameter (host.tree, { .id = "MASTER level", .name = "Master Level",
                                   .range = { -96.0f, 12.0f, 0.0078125f, 5.88495f }, .defaultValue = 0.0f,
                                   .text = TextConversions::decibel() });

    auto& polyphony = host.parameter ("polyphony");
    auto& level = host.parameter ("MASTER level");

    // An unknown choice is reported on stderr, so the output is captured around this single
    // conversion to compare the exact message.
    testing::internal::CaptureStderr();
    const auto unknown = polyphony.getValueForText ("Poly");
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "value not found 'Poly'\n");
    // The unknown word converts to -1, and the range clamps that to 0, the first entry. The
    // default is 1, so "mono" cannot come from the value the parameter already had.
    EXPECT_EQ (polyphony.getText (unknown, 100), "mono");
    EXPECT_EQ (polyphony.getText (polyphony.getValueForText ("poly"), 100), "poly");

    // The floor lies below this range, so "-INF dB" lands on its start.
    EXPECT_EQ (level.getText (level.getValueForText ("-INF dB"), 100), "-96.00 dB");
    // A bare number is a linear gain: 20 × log10(0.5) = -6.0206. The tolerance is just over half
    // the interval of 0.0078125, because the result is snapped to the grid.
    EXPECT_NEAR (level.convertFrom0to1 (level.getValueForText ("0.5")), -6.0206f, 0.004f);
    EXPECT_EQ (level.getText (level.getValueForText ("-6.00 dB"), 100), "-6.00 dB");
    // 40 dB lies above the range and is clamped to its end at 12.
    EXPECT_EQ (level.getText (level.getValueForText ("+40 dB"), 100), "+12.00 dB");
}
} // namespace quarn
