#include "core/NoteStateTable.h"

#include <cstring>

namespace quarn
{
NoteStateTable::NoteStateTable()
{
    std::memset (this, 0, sizeof (*this));
    clear();
}

void NoteStateTable::clear()
{
    activeCount = 0;
    newest = 0;
    std::memset (slots + 1, 0, sizeof (Slot) * (numSlots - 1));
    for (auto& slot : slots)
        slot.note = freeNote;
}

void NoteStateTable::noteOn (std::uint8_t channel, std::uint8_t note, std::uint8_t velocity)
{
    noteOff (channel, note);

    if (activeCount == 128)
    {
        for (int i = 1; i < numSlots; ++i)
        {
            if (slots[i].note != freeNote && slots[i].next == 0)
            {
                noteOff (slots[i].channel, slots[i].note);
                break;
            }
        }
    }

    int index = 0;
    for (int i = numSlots - 1; i >= 1; --i)
    {
        if (slots[i].note == freeNote)
        {
            index = i;
            break;
        }
    }

    if (index == 0)
        return;

    auto& slot = slots[index];
    slot.channel = channel;
    slot.note = note;
    slot.velocity = velocity;
    slot.cc1 = slot.cc74 = slot.cc11 = 0;
    slot.value = 0.0f;
    slot.tag = 0;
    slot.next = newest;
    newest = (std::uint8_t) index;

    int position = activeCount;
    for (int i = 0; i < activeCount; ++i)
    {
        if (slots[order[i]].note > note)
        {
            position = i;
            break;
        }
    }

    std::memmove (order + position + 1, order + position, (size_t) (activeCount - position));
    order[position] = (std::uint8_t) index;
    ++activeCount;
}

void NoteStateTable::noteOff (std::uint8_t channel, std::uint8_t note)
{
    std::uint8_t previous = 0;
    std::uint8_t current = newest;

    while (current != 0 && ! (slots[current].channel == channel && slots[current].note == note))
    {
        previous = current;
        current = slots[current].next;
    }

    if (current == 0)
        return;

    if (previous == 0)
        newest = slots[current].next;
    else
        slots[previous].next = slots[current].next;

    for (int i = 0; i < activeCount; ++i)
    {
        if (order[i] == current)
        {
            std::memmove (order + i, order + i + 1, (size_t) (activeCount - i - 1));
            break;
        }
    }

    auto& slot = slots[current];
    slot.next = 0;
    slot.note = freeNote;
    slot.velocity = 0;
    --activeCount;
}

void NoteStateTable::setChannelController (std::uint8_t channel, std::uint8_t controller, std::uint8_t value)
{
    std::uint8_t Slot::*field = nullptr;
    switch (controller)
    {
        case 1: field = &Slot::cc1; break;
        case 74: field = &Slot::cc74; break;
        case 11: field = &Slot::cc11; break;
        default: return;
    }

    for (auto& slot : slots)
        if (slot.channel == channel)
            slot.*field = value;
}

void NoteStateTable::setNoteValue (std::uint8_t channel, std::uint8_t note, float value, std::int32_t tag)
{
    for (auto& slot : slots)
    {
        if (slot.channel == channel && slot.note == note)
        {
            slot.value = value;
            slot.tag = tag;
        }
    }
}

void VoiceNode::insertBefore (VoiceNode* node, VoiceNode* position, std::uint8_t voice, std::uint8_t groupPosition,
                              std::uint8_t stackPosition)
{
    node->voice = (std::int8_t) voice;
    node->groupPosition = groupPosition;
    node->stackPosition = stackPosition;
    node->note = noNote;
    node->channel = 0;

    node->prev = position->prev;
    node->next = position;
    position->prev->next = node;
    position->prev = node;
}

void VoiceNode::spliceAfter (VoiceNode* first, VoiceNode* position, VoiceNode* last)
{
    first->prev->next = last->next;
    last->next->prev = first->prev;

    VoiceNode* after = position->next;
    position->next = first;
    first->prev = position;
    last->next = after;
    after->prev = last;
}
} // namespace quarn
