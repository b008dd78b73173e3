/*
 * Copies the sounding voices into a snapshot and passes it to the reader by swapping slot numbers
 * through one atomic int, whose low two bits name a slot and whose bit of value 4 marks it unread.
 */
#include "core/VoiceDisplay.h"

#include "core/VoiceManager.h"

#include <algorithm>

namespace quarn
{
void VoiceDisplayExchange::publish (VoiceManager& voices) noexcept
{
    if (! requested.exchange (false, std::memory_order_relaxed))
        return;

    auto& s = snapshots[(size_t) writing];
    s.numVoices = 0;
    s.ringLength = 0;
    for (int i = 0; i < VoiceManager::numVoices; ++i)
    {
        auto& voice = voices.getVoice (i);
        if (! voice.isActive())
            continue;

        const auto n = (size_t) s.numVoices++;
        s.voiceIndex[n] = i;
        for (int k = 0; k < 4; ++k)
            s.weights[n][(size_t) k] = voice.getNodeLevel (k);
        s.morphX[n] = voice.getDisplayX();
        s.morphY[n] = voice.getDisplayY();

        if (n == 0)
        {
            const auto& scope = voice.getScopeBuffer();
            s.ringLength = std::min ({ voice.getScopeLength(), scope.getNumSamples(), VoiceDisplaySnapshot::ringSize });
            if (s.ringLength > 0)
                std::copy_n (scope.getReadPointer (0), s.ringLength, s.ring.begin());
        }
    }

    // From the start, writing 0 and waiting 1, this stores 4 and takes slot 1 for the next write.
    writing = waiting.exchange (writing | freshFlag, std::memory_order_acq_rel) & 3;
}

const VoiceDisplaySnapshot& VoiceDisplayExchange::latest() noexcept
{
    // Without the flag test a second call would swap the older snapshot back in.
    if ((waiting.load (std::memory_order_relaxed) & freshFlag) != 0)
        reading = waiting.exchange (reading, std::memory_order_acq_rel) & 3;
    return snapshots[(size_t) reading];
}
} // namespace quarn
