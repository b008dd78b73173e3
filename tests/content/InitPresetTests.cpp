#include "content/PresetManager.h"
#include "core/PluginProcessor.h"
#include "core/PresetDocument.h"

#include <gtest/gtest.h>

// The INIT sound names every parameter of the host's order but the four solos and "loop level",
// in that order. Modules that have not registered yet may be named ahead of time; a parameter added,
// renamed or moved in a registered module, or in the core, breaks this test until INIT follows.
TEST (InitPreset, NamesTheLiveParametersInRegistrationOrder)
{
    TavorineAudioProcessor processor;

    auto init = PresetDocument::parse (quarn::PresetManager::getInitPresetText());
    ASSERT_NE (init, nullptr);
    EXPECT_TRUE (init->hasTagName ("lumivane2_preset"));
    EXPECT_EQ (init->getStringAttribute ("name"), "INIT");
    EXPECT_EQ (init->getStringAttribute ("category"), "Synth");

    juce::StringArray live;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            live.add (ranged->paramID);
    ASSERT_FALSE (live.isEmpty());

    juce::StringArray expected;
    for (const auto& id : live)
        if (! (id.startsWith ("model") && id.endsWith ("_solo")) && id != "loop level")
            expected.add (id);

    juce::StringArray named, namedAhead;
    for (auto* param : init->getChildWithTagNameIterator ("param"))
    {
        const auto id = param->getStringAttribute ("id");
        (live.contains (id) ? named : namedAhead).add (id);
    }

    EXPECT_EQ (named, expected);
    EXPECT_EQ (named.size() + namedAhead.size(), 264);

    // Ids named ahead belong to module families of which no parameter is registered yet.
    static const juce::StringArray moduleFamilies { "MM",  "LFO1", "LFO2", "LFO3", "LFO4", "EG1", "EG2", "EG3", "EG4",
                                                    "FLT1", "ARP", "MFX_DS", "MFX_CHR", "MFX_DLY", "MFX_SHM", "MFX_RVB" };
    const auto familyOf = [] (const juce::String& id) -> juce::String {
        for (const auto& family : moduleFamilies)
            if (id.startsWith (family + " "))
                return family;
        if (id.startsWith ("MM") && juce::CharacterFunctions::isDigit (id[2])) // the matrix's numbered routes
            return "MM";
        return {};
    };

    juce::StringArray liveFamilies;
    for (const auto& id : live)
        liveFamilies.addIfNotAlreadyThere (familyOf (id));

    for (const auto& id : namedAhead)
    {
        EXPECT_TRUE (familyOf (id).isNotEmpty()) << id << " is not a module's parameter";
        EXPECT_FALSE (liveFamilies.contains (familyOf (id))) << id << " is missing from a registered module";
    }
}
