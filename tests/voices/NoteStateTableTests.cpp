/*
 * Exercises a table of held notes and the doubly linked lists of voice nodes. The table shows the
 * same slots in two ways: order lists slot indices by pitch, and the chain from newest through
 * next runs from the latest note to the oldest. Every noteOn and noteOff has to keep both in step
 * with activeCount. A voice list lies between a head and a tail node, which the caller links
 * before inserting anything.
 */
#include "core/NoteStateTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using quarn::NoteStateTable;
using quarn::VoiceNode;

namespace
{
std::vector<int> notesInOrder (const NoteStateTable& t)
{
    std::vector<int> notes;
    // Only the first activeCount entries of order are read; each is a slot index, not a note.
    for (int i = 0; i < t.activeCount; ++i)
        notes.push_back (t.slots[t.order[i]].note);
    return notes;
}

std::vector<int> notesNewestFirst (const NoteStateTable& t)
{
    std::vector<int> notes;
    // Index 0 ends the chain, so it can never be the slot of a note.
    for (auto s = t.newest; s != 0; s = t.slots[s].next)
        notes.push_back (t.slots[s].note);
    return notes;
}
} // namespace

TEST (NoteStateTable, KeepsPitchOrderAndPlayedOrder)
{
    NoteStateTable t;
    t.noteOn (0, 60, 100);
    t.noteOn (0, 64, 90);
    t.noteOn (0, 62, 80);

    EXPECT_EQ (t.activeCount, 3);
    EXPECT_EQ (notesInOrder (t), (std::vector<int> { 60, 62, 64 }));
    EXPECT_EQ (notesNewestFirst (t), (std::vector<int> { 62, 64, 60 }));
    // Slots are given out from the highest index down in playing order, whatever the pitch: 60, 64
    // and 62 take 128, 127 and 126.
    EXPECT_EQ (t.slots[128].note, 60);
    EXPECT_EQ (t.slots[127].note, 64);
    EXPECT_EQ (t.slots[126].note, 62);

    // Note 64 is in the middle of the played chain and last by pitch, so its release has to mend
    // both.
    t.noteOff (0, 64);
    EXPECT_EQ (notesInOrder (t), (std::vector<int> { 60, 62 }));
    EXPECT_EQ (notesNewestFirst (t), (std::vector<int> { 62, 60 }));
    EXPECT_EQ (t.slots[127].note, NoteStateTable::freeNote);
}

TEST (NoteStateTable, EqualNotesKeepArrivalOrderAndARepeatRestartsTheNote)
{
    NoteStateTable t;
    t.noteOn (0, 60, 100);
    t.noteOn (1, 60, 10);
    ASSERT_EQ (t.activeCount, 2);
    EXPECT_EQ (t.slots[t.order[0]].channel, 0);
    EXPECT_EQ (t.slots[t.order[1]].channel, 1);

    // Puts a controller, a value and a tag on the held note, so that the zeros below can only come
    // from the restart.
    t.setChannelController (0, 74, 33);
    t.setNoteValue (0, 60, 0.5f, 7);
    t.noteOn (0, 60, 50);
    EXPECT_EQ (t.activeCount, 2);
    const auto& restarted = t.slots[t.newest];
    EXPECT_EQ (restarted.note, 60);
    EXPECT_EQ (restarted.channel, 0);
    EXPECT_EQ (restarted.velocity, 50);
    EXPECT_EQ (restarted.cc74, 0);
    EXPECT_EQ (restarted.value, 0.0f);
    EXPECT_EQ (restarted.tag, 0);
}

TEST (NoteStateTable, AFullTableDropsTheOldestNote)
{
    NoteStateTable t;
    // Channels 0 and 1 with notes 0 to 63 make 128 different pairs, so no noteOn restarts a held
    // note.
    for (int i = 0; i < 128; ++i)
        t.noteOn ((std::uint8_t) (i / 64), (std::uint8_t) (i % 64), 1);
    ASSERT_EQ (t.activeCount, 128);

    t.noteOn (5, 100, 1);
    EXPECT_EQ (t.activeCount, 128);
    const auto played = notesNewestFirst (t);
    EXPECT_EQ (played.size(), 128u);
    EXPECT_EQ (played.front(), 100);
    // The first note (channel 0, note 0) is gone; the second one is now the oldest.
    EXPECT_EQ (played.back(), 1);
    // Looks through all slots and not just the active ones, so a remnant of the dropped note would
    // show.
    for (int i = 1; i < NoteStateTable::numSlots; ++i)
        EXPECT_FALSE (t.slots[i].channel == 0 && t.slots[i].note == 0) << i;
}

TEST (NoteStateTable, UnknownNotesAndControllersChangeNothing)
{
    NoteStateTable t;
    t.noteOn (2, 60, 100);
    t.noteOn (3, 61, 100);
    const auto before = t;

    // Each call misses in its own way: note 61 is held on channel 3 and not on 2, controller 7 is
    // not kept, and channel 4 has no note.
    t.noteOff (2, 61);
    t.setChannelController (2, 7, 99);
    t.setNoteValue (4, 60, 1.0f, 1);
    EXPECT_EQ (std::memcmp (&before, &t, sizeof (t)), 0);

    t.setChannelController (2, 74, 99);
    t.setChannelController (3, 1, 5);
    t.setChannelController (3, 11, 6);
    for (auto s = t.newest; s != 0; s = t.slots[s].next)
    {
        const auto& slot = t.slots[s];
        EXPECT_EQ (slot.cc74, slot.channel == 2 ? 99 : 0);
        EXPECT_EQ (slot.cc1, slot.channel == 3 ? 5 : 0);
        EXPECT_EQ (slot.cc11, slot.channel == 3 ? 6 : 0);
    }

    t.clear();
    EXPECT_EQ (t.activeCount, 0);
    EXPECT_EQ (t.newest, 0);
}

TEST (VoiceNodeList, SpliceMovesChainsBetweenLists)
{
    VoiceNode headA, tailA, headB, tailB, nodes[4];
    headA.next = &tailA;
    tailA.prev = &headA;
    headB.next = &tailB;
    tailB.prev = &headB;
    // Inserting before the tail appends, so the list comes out in index order.
    for (int i = 0; i < 4; ++i)
        VoiceNode::insertBefore (&nodes[i], &tailA, (std::uint8_t) i, 64, 64);

    const auto voices = [] (const VoiceNode& head, const VoiceNode& tail) {
        std::vector<int> v;
        for (auto* n = head.next; n != &tail; n = n->next)
            v.push_back (n->voice);
        return v;
    };

    EXPECT_EQ (voices (headA, tailA), (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_EQ (nodes[2].note, VoiceNode::noNote);

    // The last two to the front of the other list keep their order.
    VoiceNode::spliceAfter (&nodes[2], &headB, &nodes[3]);
    EXPECT_EQ (voices (headA, tailA), (std::vector<int> { 0, 1 }));
    EXPECT_EQ (voices (headB, tailB), (std::vector<int> { 2, 3 }));

    // A single node within its own list.
    VoiceNode::spliceAfter (&nodes[1], &headA, &nodes[1]);
    EXPECT_EQ (voices (headA, tailA), (std::vector<int> { 1, 0 }));
    EXPECT_EQ (tailA.prev, &nodes[0]);
}
