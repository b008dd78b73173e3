#include "core/PresetDocument.h"

namespace PresetDocument
{
std::unique_ptr<juce::XmlElement> create (juce::AudioProcessor& processor, const juce::String& name,
                                          const juce::String& category)
{
    auto root = std::make_unique<juce::XmlElement> (rootTag);
    root->setAttribute ("version", "1.0");
    root->setAttribute ("name", name);
    root->setAttribute ("category", category);

    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        auto* param = root->createNewChildElement ("param");
        param->setAttribute ("id", ranged->getParameterID());
        param->setAttribute ("value", ranged->getCurrentValueAsText());
    }

    return root;
}

bool applyParameters (juce::AudioProcessor& processor, const juce::XmlElement& document)
{
    if (! document.hasTagName (rootTag) || document.getDoubleAttribute ("version", 1.0) != 1.0)
        return false;

    juce::HashMap<juce::String, juce::RangedAudioParameter*> byId;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            byId.set (ranged->getParameterID(), ranged);

    for (auto* param : document.getChildWithTagNameIterator ("param"))
    {
        const auto id = param->getStringAttribute ("id");
        if (! byId.contains (id))
            continue;

        auto* target = byId[id];
        target->setValueNotifyingHost (target->getValueForText (param->getStringAttribute ("value")));
    }

    return true;
}
} // namespace PresetDocument
