/*
 * Assigns a fixed set of voices to notes by moving nodes between linked lists, and mirrors
 * controller values into the voices. A voice node in use sits in the active list, latest start in
 * front, or in the free list, latest release in front, while a note entry sits in the held or the
 * idle list. noteOn and noteOff do the moves, and the sustain flags decide whether a lifted key
 * leaves the held list. The constructor leaves both voice lists empty, so notes do nothing until
 * setPolyphony or reset fills them.
 */
#include "core/VoiceManager.h"

#include <cmath>

namespace quarn
{
VoiceManager::VoiceManager (juce::AudioProcessorValueTreeState* t, VedudIzura::MorphKit* k, VedudIzura::RenderArea* a)
    : tree (t), kit (k), area (a)
{
    tuning = std::make_unique<TuningTable> (Tunings::parseScalaText (Tunings::twelveToneEqualTemperamentText()),
                                            Tunings::KeyMapping());

    for (int i = 0; i < numVoices; ++i)
        voices[(size_t) i] = std::make_unique<SynthVoice> (i, tree, kit, area);

    // Head and tail nodes bracket each list, so unlinking and inserting need no null checks, and a
    // list is empty when its head points at its tail.
    for (auto* head : { &activeHead, &freeHead })
        head->next = head == &activeHead ? &activeTail : &freeTail;
    activeTail.prev = &activeHead;
    freeTail.prev = &freeHead;

    heldHead.next = &heldTail;
    heldTail.prev = &heldHead;
    idleHead.next = &idleTail;
    idleTail.prev = &idleHead;

    noteTable = std::make_unique<std::array<std::array<NoteEntry, numNotes>, numChannels>>();
    for (int c = 0; c < numChannels; ++c)
    {
        for (int n = 0; n < numNotes; ++n)
        {
            auto& entry = (*noteTable)[(size_t) c][(size_t) n];
            entry.channel = (std::uint8_t) c;
            entry.note = (std::uint8_t) n;
            linkAfter (entry, *idleTail.prev);
        }
    }
}

VoiceManager::~VoiceManager() = default;

void VoiceManager::prepare (double sampleRate, int blockSize)
{
    for (int i = 0; i < numVoices; ++i)
    {
        voices[(size_t) i]->attachSpectralVoice (i);
        voices[(size_t) i]->prepare (sampleRate, blockSize);
    }
}

//==============================================================================
void VoiceManager::unlink (NoteEntry& entry)
{
    entry.prev->next = entry.next;
    entry.next->prev = entry.prev;
}

void VoiceManager::linkAfter (NoteEntry& entry, NoteEntry& position)
{
    entry.prev = &position;
    entry.next = position.next;
    position.next->prev = &entry;
    position.next = &entry;
}

void VoiceManager::moveToFrontOfHeld (NoteEntry& entry)
{
    unlink (entry);
    linkAfter (entry, heldHead);
}

void VoiceManager::moveToFrontOfIdle (NoteEntry& entry)
{
    unlink (entry);
    linkAfter (entry, idleHead);
}

int VoiceManager::sourceForController (int controller)
{
    switch (controller)
    {
        case 1: return Sources::modWheel;
        case 11: return Sources::expression;
        case 14: return Sources::cc1;
        case 15: return Sources::cc2;
        case 16: return Sources::cc3;
        case 17: return Sources::cc4;
        case 74: return Sources::slide;
        default: return Sources::spare;
    }
}

// Coarse is in semitones and fine in cents. In equal temperament note 69 gives 440 Hz, coarse 12
// doubles that to 880, and fine 50 alone multiplies it by 2^(0.5/12), about 1.029.
double VoiceManager::frequencyFor (int note) const
{
    const float f = fine.load (std::memory_order_relaxed) / 100.0f;
    return tuning->ratio (note) * Tunings::midiZeroFrequency * std::pow (2.0, coarse.load (std::memory_order_relaxed) / 12.0)
         * std::pow (2.0, f / 12.0);
}

//==============================================================================
void VoiceManager::rebuildAllocation()
{
    poly = polyphonyMode != 0;
    const int n = poly ? numVoices : 1;

    while (heldHead.next != &heldTail)
    {
        auto& entry = *heldHead.next;
        entry.held = 0;
        moveToFrontOfIdle (entry);
    }

    // Clearing the count is enough to detach a note from its voice: the leftover firstVoice is
    // used only while the count is nonzero.
    for (auto& row : *noteTable)
        for (auto& entry : row)
            entry.voiceCount = 0;

    activeHead.next = &activeTail;
    activeTail.prev = &activeHead;
    freeHead.next = &freeTail;
    freeTail.prev = &freeHead;

    // Nodes go in from front to back as 0 to 15, and noteOn takes from the back, so the first poly
    // note after a rebuild plays on voice 15. Mono mode links in node 0 alone.
    for (int i = 0; i < n; ++i)
        VoiceNode::insertBefore (&nodes[(size_t) i], &freeTail, (std::uint8_t) i, 64, 64);

    for (auto& b : bend)
        b = 0.0;
    normalisedBend.fill (0.0);
    for (auto& row : controllers)
        row.fill (0.0);

    lastStartedVoice = nullptr;
}

void VoiceManager::setPolyphony (int mode)
{
    // The new mode has to be stored before reset, which ends by rebuilding from it. The poly flag
    // keeps its old value until that rebuild.
    polyphonyMode = mode;
    reset();
    rebuildAllocation();
}

void VoiceManager::reset()
{
    // Sustain goes off first because allNotesOff leaves notes in the held list while their channel
    // is sustained.
    setSustain (-1, false);
    allNotesOff (-1);
    for (auto& voice : voices)
        voice->killEnvelopes();
    rebuildAllocation();
}

void VoiceManager::setBendRange (int, int down, int up)
{
    bendRangeDown.store (down, std::memory_order_relaxed);
    bendRangeUp.store (up, std::memory_order_relaxed);
}

//==============================================================================
void VoiceManager::noteOn (int channel, int note, int velocity, int kind)
{
    const double frequency = frequencyFor (note);
    auto& entry = (*noteTable)[(size_t) channel][(size_t) note];

    // A note that still has its voice takes it back, even from the free list, so a repeated key
    // does not use up a second voice. Otherwise the back of the free list gives the voice idle
    // longest, and with none free the back of the active list gives the one started longest ago,
    // which is stolen.
    VoiceNode* v = nullptr;
    if (entry.voiceCount == 1)
        v = entry.firstVoice;
    else if (freeHead.next != &freeTail)
        v = freeTail.prev;
    else
        v = activeTail.prev;

    if (v == nullptr || v == &activeHead)
        return;

    // The voice's former note loses its claim; otherwise its later noteOff would release the voice
    // that now plays this note. When a note takes back its own voice, the count returns to 1 just
    // below.
    if (v->note != VoiceNode::noNote)
        (*noteTable)[v->channel][v->note].voiceCount = 0;

    entry.voiceCount = 1;
    entry.firstVoice = v;

    if (v->voice != -1)
        startVoice (*v, channel, note, velocity, kind, frequency);

    v->note = (std::uint8_t) note;
    v->channel = (std::uint8_t) channel;

    moveToFrontOfHeld (entry);
    entry.held = 1;
    entry.channel = (std::uint8_t) channel;

    VoiceNode::spliceAfter (v, &activeHead, v);
}

void VoiceManager::startVoice (VoiceNode& node, int channel, int note, int velocity, int kind, double frequency)
{
    auto& voice = *voices[(size_t) node.voice];
    auto& sources = voice.getMatrix().sources;

    // The new voice inherits what its channel already holds, so a wheel raised before the key
    // counts. Controllers without a source of their own all write the spare slot, which ends with
    // the value of controller 127.
    for (int k = 0; k < numNotes; ++k)
        sources[(size_t) sourceForController (k)] = controllers[(size_t) channel][(size_t) k];

    sources[Sources::aftertouch] = polyAftertouch[(size_t) channel][(size_t) note];
    sources[Sources::pitchBend] = bend[(size_t) channel];
    sources[Sources::channelPressure] = pressure[(size_t) channel];

    // The glide starts from the voice started before this one, so it is set up before the pointer
    // moves on. In mono mode that is the same voice; after a rebuild it is null.
    voice.glideFrom (lastStartedVoice, frequency);
    lastStartedVoice = &voice;

    switch (kind)
    {
        case legato: voice.startLegato (channel, note, velocity, frequency); break;
        case retargetVoice: voice.retarget (note, frequency); break;
        default: voice.startFresh (channel, note, velocity, frequency); break;
    }
}

void VoiceManager::noteOff (int channel, int note, int releaseVelocity, bool keep)
{
    auto& entry = (*noteTable)[(size_t) channel][(size_t) note];

    // Under sustain the entry stays in the held list with its key marked up and its voice
    // untouched; setSustain picks such entries out when the pedal lifts.
    if (sustain[(size_t) channel])
    {
        entry.held = 0;
        return;
    }

    if (entry.held != 1)
        return;

    entry.held = 0;
    moveToFrontOfIdle (entry);
    // The voice went to another note. In mono, play C then E and lift C: C has no voice and E
    // sounds on.
    if (entry.voiceCount == 0)
        return;

    if (poly)
    {
        releaseNoteVoices (entry, releaseVelocity, false);
        return;
    }

    // Lifting E instead, with C still held, moves the voice back to C. The velocity of 0 is
    // unused, as a retarget passes on just note and frequency.
    if (heldHead.next != &heldTail)
    {
        const auto& newest = *heldHead.next;
        noteOn (newest.channel, newest.note, 0, retargetVoice);
    }
    else
    {
        releaseNoteVoices (entry, releaseVelocity, keep);
    }
}

void VoiceManager::releaseNoteVoices (NoteEntry& entry, int releaseVelocity, bool keep)
{
    if (entry.voiceCount == 0 || entry.firstVoice == nullptr)
        return;

    auto* node = entry.firstVoice;
    if (node->voice != -1)
        voices[(size_t) node->voice]->release (releaseVelocity, keep);

    // Released voices go to the front and are taken from the back, so the latest release tail is
    // the last to be cut off. The entry keeps its count of 1, which lets the same note claim this
    // voice again.
    VoiceNode::spliceAfter (node, &freeHead, node);
}

//==============================================================================
void VoiceManager::setSustain (int channel, bool on)
{
    if (channel < 0)
    {
        sustain.fill (on);
        return;
    }

    sustain[(size_t) channel] = on;

    if (on || heldHead.next == &heldTail)
        return;

    if (poly)
    {
        // Runs from oldest to newest, reading the neighbour first because moving an entry to the
        // idle list rewrites its links.
        for (auto* entry = heldTail.prev; entry != &heldHead;)
        {
            auto* previous = entry->prev;
            if (entry->held == 0)
            {
                releaseNoteVoices (*entry, 0, false);
                moveToFrontOfIdle (*entry);
            }
            entry = previous;
        }
        return;
    }

    // Remembers the newest note before the sweep drops lifted keys. If no key is left, its voice
    // is released; if it was dropped but an older key is down, the voice moves to that one; if it
    // stayed, nothing changes.
    auto* front = heldHead.next;
    for (auto* entry = heldTail.prev; entry != &heldHead;)
    {
        auto* previous = entry->prev;
        if (entry->held == 0)
            moveToFrontOfIdle (*entry);
        entry = previous;
    }

    if (heldHead.next == &heldTail)
        releaseNoteVoices (*front, 0, false);
    else if (heldHead.next != front)
        noteOn (heldHead.next->channel, heldHead.next->note, 0, retargetVoice);
}

void VoiceManager::allNotesOff (int channel)
{
    if (channel < 0)
    {
        for (int c = 0; c < numChannels; ++c)
            allNotesOff (c);
        return;
    }

    for (auto* entry = heldTail.prev; entry != &heldHead;)
    {
        auto* previous = entry->prev;
        if (entry->channel == channel)
        {
            entry->held = 0;
            if (! sustain[(size_t) channel])
            {
                releaseNoteVoices (*entry, 0, false);
                moveToFrontOfIdle (*entry);
            }
        }
        entry = previous;
    }
}

void VoiceManager::releaseOldestVoice()
{
    auto* node = activeTail.prev;
    if (node == &activeHead || node->voice == -1)
        return;

    if (node->note != VoiceNode::noNote)
        noteOff (node->channel, node->note, 64, false);
    // noteOff can leave the voice running, as it does under sustain, so the envelopes are released
    // directly as well.
    voices[(size_t) node->voice]->releaseEnvelopes();
}

//==============================================================================
void VoiceManager::controllerChanged (int channel, int controller, int value, const juce::MPEZoneLayout* layout)
{
    if (controller == 121 || controller < 0 || controller >= numNotes)
        return;

    const double v = value / 127.0;
    controllers[(size_t) channel][(size_t) controller] = v;

    if (controller == 64 && layout != nullptr)
    {
        const auto zone = channel == 0 ? layout->getLowerZone() : layout->getUpperZone();
        const int n = zone.numMemberChannels;
        // The pedal is spread over the zone's member channels: from channel 0 with 3 members to 1,
        // 2 and 3, from channel 15 with 3 members to 14, 13 and 12.
        for (int i = 0; i < n; ++i)
            setSustain (channel == 0 ? 1 + i : 14 - i, value >= 64);
        return;
    }

    const int source = sourceForController (controller);
    for (auto& voice : voices)
        if (voice->getChannel() == channel)
            voice->getMatrix().sources[(size_t) source] = v;

    if (controller == 64)
        setSustain (channel, value >= 64);
}

void VoiceManager::applyBend (int channel, double semitones)
{
    bend[(size_t) channel] = semitones;
    for (auto& voice : voices)
        if (voice->getChannel() == channel)
            voice->getMatrix().sources[Sources::pitchBend] = semitones;
}

void VoiceManager::pitchBendChanged (int channel, int b, const juce::MPEZoneLayout* layout)
{
    // Each half has its own divisor so that both ends reach full scale: 0 gives -1, 8192 gives 0
    // and 16383 gives 1.
    const float u = b > 8191 ? (float) (b - 8192) / 8191.0f : -1.0f + (float) b / 8192.0f;

    if (layout == nullptr)
    {
        applyBend (channel, u * (b > 8191 ? bendRangeUp.load (std::memory_order_relaxed)
                                          : bendRangeDown.load (std::memory_order_relaxed)));
        return;
    }

    const auto lower = layout->getLowerZone();
    const auto upper = layout->getUpperZone();
    const int nLower = lower.numMemberChannels;
    const int nUpper = upper.numMemberChannels;

    int master = -1, firstMember = 0, lastMember = -1;
    juce::MPEZoneLayout::Zone zone = lower;

    if (nLower > 0 && channel >= 0 && channel <= nLower)
    {
        master = 0;
        firstMember = 1;
        lastMember = nLower;
    }
    else if (nUpper > 0 && (channel == 15 || (channel >= 15 - nUpper && channel <= 14)))
    {
        zone = upper;
        master = 15;
        firstMember = 15 - nUpper;
        lastMember = 14;
    }
    else
    {
        return;
    }

    // Stored before the master's bend is read, because the channel may be the master itself. With
    // ranges of 48 and 2, a member at 0.5 under a master at 0.5 gets 24 + 1 = 25 semitones.
    normalisedBend[(size_t) channel] = u;
    const double masterBend = zone.masterPitchbendRange * normalisedBend[(size_t) master];

    if (channel != master)
    {
        applyBend (channel, zone.perNotePitchbendRange * (double) u + masterBend);
        return;
    }

    // The zone's master bend moves every voice of the zone, on top of its own bend.
    applyBend (master, masterBend);
    // Members are recomputed from their stored bends, not from the semitones last applied, so
    // repeated master moves do not add up.
    for (int m = firstMember; m <= lastMember; ++m)
        applyBend (m, zone.perNotePitchbendRange * normalisedBend[(size_t) m] + masterBend);
}

void VoiceManager::channelPressureChanged (int channel, int value)
{
    const double v = value / 127.0;
    pressure[(size_t) channel] = v;
    for (auto& voice : voices)
        if (voice->getChannel() == channel)
            voice->getMatrix().sources[Sources::channelPressure] = v;
}

void VoiceManager::polyAftertouchChanged (int channel, int note, int value)
{
    const double v = value / 127.0;
    polyAftertouch[(size_t) channel][(size_t) note] = v;
    for (auto& voice : voices)
        if (voice->getChannel() == channel && voice->getNote() == note)
            voice->getMatrix().sources[Sources::aftertouch] = v;
}

//==============================================================================
void VoiceManager::setModelAmp (int slot, double value)
{
    for (auto& voice : voices)
        voice->setModelAmp (slot, value);
}

void VoiceManager::setModelSolo (int slot, double value)
{
    for (auto& voice : voices)
        voice->setModelSolo (slot, value);
}

void VoiceManager::setGlideTime (double ms)
{
    for (auto& voice : voices)
        voice->setGlideTime (ms);
}

void VoiceManager::setGlideEnabled (double value)
{
    for (auto& voice : voices)
        voice->setGlideEnabled (value);
}

void VoiceManager::setMorphMode (double value)
{
    for (auto& voice : voices)
        voice->setMorphMode (value);
}

void VoiceManager::setVectorX (double value)
{
    for (auto& voice : voices)
        voice->setVectorX (value);
}

void VoiceManager::setVectorY (double value)
{
    for (auto& voice : voices)
        voice->setVectorY (value);
}

void VoiceManager::setTempo (double bpm)
{
    for (auto& voice : voices)
        voice->setTempo (bpm);
}

void VoiceManager::setModulationSources (const ModulationMatrix::SourceTable& table)
{
    for (auto& voice : voices)
        voice->getMatrix().setSources (table);
}

// setModulationSources writes the same table to all voices, so voice 0 answers for them; the curve
// getters below rely on the same.
ModulationMatrix::SourceTable VoiceManager::getModulationSources() const { return voices[0]->getMatrix().getSources(); }

void VoiceManager::setTransformCurve (int row, const MultiSegmentEnvelopeGenerator::SegmentList& segments)
{
    for (auto& voice : voices)
        voice->getMatrix().setTransformCurve (row, segments);
}

MultiSegmentEnvelopeGenerator::SegmentList VoiceManager::getTransformCurve (int row) const
{
    return voices[0]->getMatrix().getTransformCurve (row);
}

void VoiceManager::setEnvelopeCurve (int index, const MultiSegmentEnvelopeGenerator::SegmentList& segments, int flag, double value)
{
    if (index < 0 || index >= 4)
        return;
    for (auto& voice : voices)
        voice->getEnvelope (index).setSegments (segments, flag, value);
}

MultiSegmentEnvelopeGenerator::SegmentList VoiceManager::getEnvelopeCurve (int index) const
{
    return index >= 0 && index < 4 ? voices[0]->getEnvelope (index).getSegments() : MultiSegmentEnvelopeGenerator::SegmentList {};
}

void VoiceManager::setLfoCurve (int index, const MultiSegmentEnvelopeGenerator::SegmentList& segments)
{
    if (index < 0 || index >= 4)
        return;
    for (auto& voice : voices)
        voice->getLfo (index).setSegments (segments);
}

MultiSegmentEnvelopeGenerator::SegmentList VoiceManager::getLfoCurve (int index) const
{
    return index >= 0 && index < 4 ? voices[0]->getLfo (index).getSegments() : MultiSegmentEnvelopeGenerator::SegmentList {};
}

//==============================================================================
ModulationMatrix* VoiceManager::getEffectsModulationMatrix()
{
    // Takes the latest started voice, or with none active the latest released, or voice 0 when
    // both lists are empty, so the result is never null.
    const VoiceNode* node = activeHead.next != &activeTail ? activeHead.next : freeHead.next;
    const int voice = node != nullptr && node != &freeTail ? node->voice : -1;
    return &voices[(size_t) (voice >= 0 ? voice : 0)]->getMatrix();
}

// Counts by the voice's own state, not by list, so a released voice in the free list counts while
// it is still active.
int VoiceManager::countActiveVoices() const
{
    int count = 0;
    for (const auto& voice : voices)
        count += voice->isActive() ? 1 : 0;
    return count;
}

std::vector<SynthVoice*> VoiceManager::getActiveVoices() const
{
    std::vector<SynthVoice*> result;
    for (const auto& voice : voices)
        if (voice->isActive())
            result.push_back (voice.get());
    return result;
}

int VoiceManager::countHeldNotes() const
{
    int count = 0;
    for (auto* entry = heldHead.next; entry != &heldTail; entry = entry->next)
        ++count;
    return count;
}

std::vector<int> VoiceManager::activeVoiceOrder() const
{
    std::vector<int> order;
    for (auto* node = activeHead.next; node != &activeTail; node = node->next)
        order.push_back (node->voice);
    return order;
}

std::vector<int> VoiceManager::freeVoiceOrder() const
{
    std::vector<int> order;
    for (auto* node = freeHead.next; node != &freeTail; node = node->next)
        order.push_back (node->voice);
    return order;
}

std::vector<VoiceManager::HeldNote> VoiceManager::heldNoteOrder() const
{
    std::vector<HeldNote> order;
    for (auto* entry = heldHead.next; entry != &heldTail; entry = entry->next)
        order.push_back ({ entry->channel, entry->note, entry->held == 1 });
    return order;
}

int VoiceManager::voiceOfNote (int channel, int note) const
{
    const auto& entry = (*noteTable)[(size_t) channel][(size_t) note];
    // A released note still reports its voice until another note takes it or the allocation is
    // rebuilt.
    return entry.voiceCount == 1 && entry.firstVoice != nullptr ? entry.firstVoice->voice : -1;
}
} // namespace quarn
