#pragma once

#include "support/KeyboardMidi.h"
#include "support/ProcessorHarness.h"

#include "keyboard/FretboardModel.h"
#include "keyboard/TouchDispatcher.h"

#include <array>
#include <cmath>
#include <vector>

namespace keyboard_test
{
// A fresh processor played through a touch dispatcher the way the keyboard view plays it: each
// pointer event is followed by a drain, and every block's MIDI output and left channel are kept.
struct KeyboardPlayRig
{
    explicit KeyboardPlayRig (int blockSize = 512) : h (44100.0, blockSize) {}

    void down (int pointer, float x, float y = 0.5f) { touch (pointer, 0, x, y); }
    void move (int pointer, float x, float y = 0.5f) { touch (pointer, 1, x, y); }
    void up (int pointer)
    {
        dispatcher.touchesUp (&pointers[(std::size_t) pointer]);
        dispatcher.drainMidi();
    }
    void refresh() { dispatcher.refresh(); }

    // One block: its MIDI output.
    Stream block()
    {
        juce::AudioBuffer<float> buffer (h.numChannels(), h.blockSize);
        buffer.clear();
        const auto out = h.process (buffer);
        audio.insert (audio.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
        return toStream (out);
    }

    // Blocks for about `seconds`; returns the index of the first sample they rendered.
    int render (double seconds)
    {
        const int first = (int) audio.size();
        const int blocks = (int) std::ceil (seconds * h.sampleRate / h.blockSize);
        for (int i = 0; i < blocks; ++i)
            block();
        return first;
    }

    void set (const char* id, float plainValue) { lumivane::test::setPlain (*h.processor, id, plainValue); }
    FretboardModel& model() { return h.processor->getSynth().getFretboardModel(); }
    Fretless_state& engine() { return h.processor->getSynth().getFretlessEngine(); }

    lumivane::test::ProcessorHarness h;
    TouchDispatcher dispatcher { h.processor->getSynth().getFretlessController() };
    std::array<int, 20> pointers {};
    std::vector<float> audio;

private:
    void touch (int pointer, int moving, float x, float y)
    {
        dispatcher.touchesDown (&pointers[(std::size_t) pointer], moving, x, y);
        dispatcher.drainMidi();
    }
};
} // namespace keyboard_test
