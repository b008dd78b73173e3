#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace quarn
{
// Maps MIDI controller numbers to parameter ids (and back).
class MidiControllerMap
{
public:
    void setParameterId (int controller, const juce::String& id)
    {
        idByController[controller] = id;
        controllerById[id] = controller;
    }

    juce::String getParameterId (int controller) const
    {
        const auto it = idByController.find (controller);
        return it != idByController.end() ? it->second : juce::String();
    }

    int& controllerForId (const juce::String& id) { return controllerById[id]; }

private:
    std::map<int, juce::String> idByController;
    std::map<juce::String, int> controllerById;
};
} // namespace quarn
