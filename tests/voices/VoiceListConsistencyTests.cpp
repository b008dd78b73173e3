/*
 * Runs 100000 random events through the real VoiceManager and a plain model, and compares voice
 * lists, held notes and release states after each one. The model keeps each voice in use in one of
 * two lists: active, newest first, and free, where reuse takes the back and a release goes to the
 * front. A third list holds the keys pressed or kept by the pedal, newest first, and a map ties
 * notes to voices. Both sides must get the same calls in the same order, or the later comparisons
 * mean nothing.
 */
#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <map>
#include <random>

using quarn::VoiceManager;
using voices_test::BareVoiceManager;

namespace
{
// The allocation rules written plainly with standard containers, to check the intrusive lists.
class ReferenceAllocator
{
public:
    // Nothing here moves releasing back to idle; that is enough because the test renders no audio,
    // so the real envelopes get no time to finish.
    enum Envelope
    {
        idle,
        on,
        releasing,
        killed
    };

    ReferenceAllocator() { setPolyphony (1); }

    void setPolyphony (int mode)
    {
        poly = mode != 0;
        reset();
    }

    void reset()
    {
        sustain.fill (false);
        allNotesOff (-1);
        for (auto& e : envelope)
            if (e != idle)
                e = killed;
        rebuild();
    }

    void noteOn (int c, int n, int kind)
    {
        auto& e = entry (c, n);
        // A note that still owns a voice gets it back, even while that voice is releasing in the
        // free list. Otherwise the voice that has been free longest is taken, and with none free
        // the oldest active one is stolen.
        int v;
        if (e.count == 1)
            v = e.voice;
        else if (! freeList.empty())
            v = freeList.back();
        else
            v = activeList.back();

        // The previous owner loses its claim here, so its later note off finds count 0 and leaves
        // the stolen voice alone.
        if (nodeNote[(size_t) v] >= 0)
            entry (nodeChannel[(size_t) v], nodeNote[(size_t) v]).count = 0;
        e.count = 1;
        e.voice = v;
        // Kind 2 is the mono return to an older key: the voice changes note while its envelope
        // goes on undisturbed.
        if (kind != 2)
            envelope[(size_t) v] = on;
        nodeNote[(size_t) v] = n;
        nodeChannel[(size_t) v] = c;

        held.remove ({ c, n });
        held.push_front ({ c, n });
        e.held = true;
        moveToFront (activeList, v);
    }

    void noteOff (int c, int n, bool keep)
    {
        auto& e = entry (c, n);
        // With the pedal down the key is only marked as up; it stays in held until setSustain
        // finds it.
        if (sustain[(size_t) c])
        {
            e.held = false;
            return;
        }
        if (! e.held)
            return;
        e.held = false;
        held.remove ({ c, n });
        if (e.count == 0)
            return;
        // In mono the voice passes to the newest key still listed, and only the last key released
        // frees it; keep matters in that last case alone.
        if (poly)
            release (e, false);
        else if (! held.empty())
            noteOn (held.front().first, held.front().second, 2);
        else
            release (e, keep);
    }

    void setSustain (int c, bool down)
    {
        if (c < 0)
        {
            sustain.fill (down);
            return;
        }
        sustain[(size_t) c] = down;
        if (down || held.empty())
            return;

        const auto front = held.front();
        // A copy, because the sweep removes keys from held. Oldest first matters: each release
        // goes to the front of the free list, so voices 15 and 14 released in that order leave 14
        // ahead of 15.
        const std::vector<std::pair<int, int>> oldestFirst (held.rbegin(), held.rend());
        for (const auto& key : oldestFirst)
        {
            auto& e = entry (key.first, key.second);
            if (e.held)
                continue;
            if (poly)
                release (e, false);
            held.remove (key);
        }

        if (poly)
            return;
        if (held.empty())
            release (entry (front.first, front.second), false);
        else if (held.front() != front)
            noteOn (held.front().first, held.front().second, 2);
    }

    void allNotesOff (int c)
    {
        if (c < 0)
        {
            for (int i = 0; i < 16; ++i)
                allNotesOff (i);
            return;
        }
        const std::vector<std::pair<int, int>> oldestFirst (held.rbegin(), held.rend());
        for (const auto& key : oldestFirst)
        {
            if (key.first != c)
                continue;
            auto& e = entry (key.first, key.second);
            e.held = false;
            if (! sustain[(size_t) c])
            {
                release (e, false);
                held.remove (key);
            }
        }
    }

    void releaseOldest()
    {
        if (activeList.empty())
            return;
        const int v = activeList.back();
        noteOff (nodeChannel[(size_t) v], nodeNote[(size_t) v], false);
        // Needed after noteOff, which may only mark a sustained key or, in mono, hand the voice to
        // another key; the envelope is released either way.
        releaseEnvelope (v);
    }

    std::vector<int> active() const { return { activeList.begin(), activeList.end() }; }
    std::vector<int> free() const { return { freeList.begin(), freeList.end() }; }
    int voiceOf (int c, int n) { return entry (c, n).count == 1 ? entry (c, n).voice : -1; }
    std::vector<std::tuple<int, int, bool>> heldNotes()
    {
        std::vector<std::tuple<int, int, bool>> r;
        for (const auto& [c, n] : held)
            r.emplace_back (c, n, entry (c, n).held);
        return r;
    }
    bool isReleasing (int v) const { return envelope[(size_t) v] == releasing; }

private:
    // count is 1 while the note owns a voice, active or free, and voice means something only then.
    struct Entry
    {
        bool held = false;
        int count = 0;
        int voice = -1;
    };

    // Looking up an unknown key adds an empty entry. References stay valid when std::map grows,
    // which noteOn relies on as it keeps e across a second lookup.
    Entry& entry (int c, int n) { return entries[{ c, n }]; }

    void rebuild()
    {
        held.clear();
        for (auto& [key, e] : entries)
            e = {};
        activeList.clear();
        freeList.clear();
        for (int i = 0; i < (poly ? 16 : 1); ++i)
        {
            freeList.push_back (i);
            nodeNote[(size_t) i] = -1;
            nodeChannel[(size_t) i] = 0;
        }
    }

    void moveToFront (std::list<int>& list, int v)
    {
        // Removing from both lists first keeps a voice in exactly one of them.
        activeList.remove (v);
        freeList.remove (v);
        list.push_front (v);
    }

    void releaseEnvelope (int v)
    {
        if (envelope[(size_t) v] == on)
            envelope[(size_t) v] = releasing;
    }

    // The note keeps count 1 after its release, so striking it again before the voice is reused
    // finds the same voice.
    void release (Entry& e, bool keep)
    {
        if (e.count == 0)
            return;
        if (! keep)
            releaseEnvelope (e.voice);
        moveToFront (freeList, e.voice);
    }

    bool poly = true;
    std::array<bool, 16> sustain {};
    std::array<int, 16> nodeNote {}, nodeChannel {};
    std::array<Envelope, 16> envelope {};
    std::list<int> activeList, freeList;
    std::list<std::pair<int, int>> held;
    std::map<std::pair<int, int>, Entry> entries;
};
} // namespace

TEST (VoiceLists, RandomEventsMatchThePlainModel)
{
    BareVoiceManager bare;
    auto& real = bare.voices;
    ReferenceAllocator model;

    // The fixed seed and plain modulo give the same events on every platform, so a failing step
    // can be replayed; standard distributions may differ between libraries.
    std::mt19937 random (20261221);
    const auto pick = [&] (int n) { return (int) (random() % (unsigned) n); };
    // 36 keys compete for 16 voices, so stealing is frequent.
    constexpr int channels = 3, lowNote = 60, notes = 12;

    for (int step = 0; step < 100000; ++step)
    {
        const int c = pick (channels), n = lowNote + pick (notes), roll = pick (1000);
        std::string what;

        if (roll < 380)
        {
            const int kind = pick (10) == 0 ? 1 : 0;
            real.noteOn (c, n, 1 + pick (127), kind);
            model.noteOn (c, n, kind);
            what = "note on";
        }
        else if (roll < 760)
        {
            const bool keep = pick (8) == 0;
            real.noteOff (c, n, pick (128), keep);
            model.noteOff (c, n, keep);
            what = "note off";
        }
        else if (roll < 840)
        {
            const bool down = pick (2) == 0;
            real.controllerChanged (c, 64, down ? 127 : 0, nullptr);
            model.setSustain (c, down);
            what = "sustain";
        }
        else if (roll < 930)
        {
            // Only controller 64 may affect allocation, with values from 64 up as pedal down;
            // other numbers must leave the lists alone.
            const int number = pick (128), value = pick (128);
            real.controllerChanged (c, number, value, nullptr);
            if (number == 64)
                model.setSustain (c, value >= 64);
            real.pitchBendChanged (c, pick (16384), nullptr);
            real.channelPressureChanged (c, pick (128));
            real.polyAftertouchChanged (c, n, pick (128));
            if (pick (2) == 0)
            {
                real.controllerChanged (c, 64, 0, nullptr);
                model.setSustain (c, false);
            }
            what = "expression";
        }
        else if (roll < 960)
        {
            real.releaseOldestVoice();
            model.releaseOldest();
            what = "release oldest";
        }
        else if (roll < 975)
        {
            const int channel = pick (4) == 0 ? -1 : c;
            real.allNotesOff (channel);
            model.allNotesOff (channel);
            what = "all notes off";
        }
        else if (roll < 990)
        {
            const int mode = pick (3) == 0 ? 0 : 1;
            real.setPolyphony (mode);
            model.setPolyphony (mode);
            what = "polyphony";
        }
        else
        {
            real.reset();
            model.reset();
            what = "reset";
        }

        ASSERT_EQ (real.activeVoiceOrder(), model.active()) << step << " " << what;
        ASSERT_EQ (real.freeVoiceOrder(), model.free()) << step << " " << what;

        const auto held = real.heldNoteOrder();
        const auto expected = model.heldNotes();
        ASSERT_EQ (held.size(), expected.size()) << step << " " << what;
        for (size_t i = 0; i < held.size(); ++i)
        {
            ASSERT_EQ (held[i].channel, std::get<0> (expected[i])) << step;
            ASSERT_EQ (held[i].note, std::get<1> (expected[i])) << step;
            ASSERT_EQ (held[i].keyDown, std::get<2> (expected[i])) << step;
        }

        for (int channel = 0; channel < channels; ++channel)
            for (int note = lowNote; note < lowNote + notes; ++note)
                ASSERT_EQ (real.voiceOfNote (channel, note), model.voiceOf (channel, note)) << step << " " << what;

        // Checked for all 16 voices in mono as well, since those left out of the lists keep the
        // envelope state they had.
        for (int v = 0; v < 16; ++v)
            ASSERT_EQ (real.getVoice (v).getEnvelope (0).isReleasing(), model.isReleasing (v)) << step << " " << what << " voice " << v;
    }
}
