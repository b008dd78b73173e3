/*
 * Turns a stereo stream into grains replayed from a recording of it, then diffuses them, blends in
 * the dry input and adds reverb. The stream is cut into pieces on a fixed 32-frame grid; each is
 * copied, recorded, played into a working array and processed there before reaching the output.
 * Call init first, then prepare before each process: prepare carries out the reset that a new mode
 * or channel count needs, and until then process gives silence.
 */
#include "effects/GranularEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quarn
{
namespace
{
    constexpr std::array<float, 17> wetTable { 0.0f, 0.04994082f, 0.1215722f, 0.1919374f, 0.2603034f, 0.3259581f,
                                               0.3882177f, 0.4464338f, 0.5f, 0.5483583f, 0.591005f, 0.6274961f,
                                               0.6574513f, 0.6805586f, 0.6965775f, 0.705341f, 0.7071068f };

    float lookup (float x, bool reversed) noexcept
    {
        const float position = std::clamp (x, 0.0f, 1.0f) * 16.0f;
        const int i = (int) position;
        // Reversing the index makes the dry curve the mirror of the wet one. At x = 0.53125 the
        // position is 8.5, so wet is about 0.524 and dry about 0.473. Position 16 returns early
        // because it has no right-hand neighbour.
        auto at = [reversed] (int k) { return wetTable[(size_t) (reversed ? 16 - k : k)]; };
        if (i >= 16)
            return at (16);
        const float t = position - (float) i;
        return at (i) + (at (i + 1) - at (i)) * t;
    }

    std::int16_t toSample (float v) noexcept
    {
        if (std::isnan (v))
            return 0;
        return (std::int16_t) std::clamp (v, -32768.0f, 32767.0f);
    }

    constexpr std::size_t diffuserBytes = sizeof (float) * GranularDiffuser::ringSize;
    constexpr std::size_t reverbBytes = sizeof (std::int16_t) * GranularReverb::ringSize;
} // namespace

//==============================================================================
void GrainBuffer::assign (void* storage, int bytes) noexcept
{
    samples = static_cast<std::int16_t*> (storage);
    // The guard samples come out of the same storage: 65536 bytes hold 32768 samples, leaving a
    // ring of 32760. Storage too small for the guard gives size 0, which write() ignores.
    size = samples != nullptr ? std::max (0, bytes / 2 - guard) : 0;
    writeHead = 0;
    if (samples != nullptr && size > 0)
        std::memset (samples, 0, sizeof (std::int16_t) * (size_t) (size + guard));
}

void GrainBuffer::write (const float* source, int count, int stride) noexcept
{
    if (samples == nullptr || size <= 0)
        return;

    // Here the block touches neither the mirrored first samples nor the end of the ring, so it
    // needs no copy and no wrap. The strict comparison keeps the head below size afterwards.
    if (writeHead >= guard && writeHead < size - count)
    {
        for (int i = 0; i < count; ++i)
            samples[writeHead++] = toSample (source[(size_t) i * (size_t) stride] * 32767.0f);
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        const auto s = toSample (source[(size_t) i * (size_t) stride] * 32768.0f);
        samples[writeHead] = s;
        // Keeps the copy past the end equal to the ring's start, so reads running over the end see
        // the samples that follow.
        if (writeHead < guard)
            samples[size + writeHead] = s;
        if (++writeHead >= size)
            writeHead = 0;
    }
}

//==============================================================================
GranularEngine::GranularEngine() = default;

float GranularEngine::wetGain (float x) noexcept { return lookup (x, false); }
float GranularEngine::dryGain (float x) noexcept { return lookup (x, true); }

void GranularEngine::init (void* largeBuffer, std::size_t largeBytes, void* smallBuffer, std::size_t smallBytes) noexcept
{
    large = static_cast<std::byte*> (largeBuffer);
    largeSize = largeBytes;
    small = static_cast<std::byte*> (smallBuffer);
    smallSize = smallBytes;
    channelCount = 2;
    previousMode = 6;
    resetPending = true;
    blendLevel = 0.0f;
}

void GranularEngine::setChannelCount (int count) noexcept
{
    count = std::clamp (count, 1, 2);
    if (count != channelCount)
        resetPending = true;
    channelCount = count;
}

void GranularEngine::prepare (float newSampleRate) noexcept
{
    if (newSampleRate > 0.0f && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    if (resetPending || mode != previousMode)
    {
        // The reset wipes the recording, and a frozen engine records nothing, so leaving freeze on
        // would keep it silent.
        controls.freeze = false;
        reset();
    }
}

void GranularEngine::reset() noexcept
{
    resetPending = true;

    inputCopy.fill (0.0f);
    working.fill (0.0f);
    gridPhase = 0;

    // Both effects get their rings or neither does. The floats come first, so the small buffer
    // must be aligned for float.
    const bool ringsFit = small != nullptr && smallSize >= diffuserBytes + reverbBytes;
    diffuser.setRing (ringsFit ? reinterpret_cast<float*> (small) : nullptr);
    diffuser.clear();
    reverb.init (ringsFit ? reinterpret_cast<std::int16_t*> (small + diffuserBytes) : nullptr, sampleRate);

    // One channel records over the whole large buffer; two share it half and half.
    const int bytesPerChannel = large != nullptr ? (int) (largeSize / (size_t) channelCount) & ~1 : 0;
    for (int c = 0; c < (int) recordings.size(); ++c)
    {
        if (c < channelCount)
            recordings[(size_t) c].assign (large + (size_t) c * (size_t) bytesPerChannel, bytesPerChannel);
        else
            recordings[(size_t) c] = GrainBuffer {};
    }

    player.init (channelCount, channelCount == 1 ? 32 : 26);

    resetPending = false;
    previousMode = mode;
}

void GranularEngine::process (const float* input, float* output, int n) noexcept
{
    n = std::clamp (n, 0, maxFrames);

    if (resetPending || mode != previousMode)
    {
        std::fill (output, output + 2 * n, 0.0f);
        return;
    }

    for (int done = 0; done < n;)
    {
        // With gridPhase at 24, a call of 20 frames is split into 8 and 12, ending at phase 12.
        const int piece = std::min (n - done, gridFrames - gridPhase);
        processPiece (input + 2 * done, output + 2 * done, piece);
        gridPhase = (gridPhase + piece) % gridFrames;
        done += piece;
    }
}

void GranularEngine::processPiece (const float* input, float* output, int n) noexcept
{
    std::copy (input, input + 2 * n, inputCopy.begin());

    if (channelCount == 1)
        for (int i = 0; i < n; ++i)
        {
            const float m = 0.5f * inputCopy[(size_t) (2 * i)] + 0.5f * inputCopy[(size_t) (2 * i + 1)];
            inputCopy[(size_t) (2 * i)] = m;
            inputCopy[(size_t) (2 * i + 1)] = m;
        }

    processBlock (n);

    // Texture above 0.75 fades in the diffuser, 0.9 giving 0.6; below that it shapes windowFactor
    // in processBlock instead.
    diffuser.amount = controls.texture > 0.75f ? (controls.texture - 0.75f) * 4.0f : 0.0f;
    diffuser.process (working.data(), n);

    // The blend ramps from the last block's level to the control; the dry part is the input
    // as received, not the downmix.
    const float start = blendLevel, target = controls.blend;
    if (start == target && n > 0)
    {
        // Standing still, every step of the ramp lands on the same level.
        const float x = start + 1.0f * (target - start) / (float) n;
        const float wet = wetGain (x), dry = dryGain (x);
        for (int i = 0; i < 2 * n; ++i)
            working[(size_t) i] = wet * working[(size_t) i] + dry * input[i];
        blendLevel = x;
    }
    else
        for (int i = 0; i < n; ++i)
        {
            // Using i + 1 brings the last frame to the target, so the next piece carries on
            // without a step.
            const float x = start + (float) (i + 1) * (target - start) / (float) n;
            const float wet = wetGain (x), dry = dryGain (x);
            working[(size_t) (2 * i)] = wet * working[(size_t) (2 * i)] + dry * input[2 * i];
            working[(size_t) (2 * i + 1)] = wet * working[(size_t) (2 * i + 1)] + dry * input[2 * i + 1];
            blendLevel = x;
        }

    const float a = std::clamp (0.95f * controls.reverb, 0.0f, 1.0f);
    reverb.amount = 0.54f * a;
    reverb.inputGain = 0.2f;
    // The clamp on a keeps the tank's feedback at 0.98 or less, so its tail dies away.
    reverb.decay = 0.35f + 0.63f * a;
    reverb.diffusion = 0.7f;
    reverb.damping = 0.6f + 0.37f * controls.feedback;
    reverb.process (working.data(), n);

    // The output is first written here, after the last read of input, which is what lets both be
    // the same array.
    std::copy (working.begin(), working.begin() + 2 * n, output);
}

void GranularEngine::processBlock (int n) noexcept
{
    auto& c = controls;

    // Recording comes before play(), which expects the write head to be past this block. When
    // frozen, the head stays put and grains go on reading the old sound.
    if (! c.freeze)
        recordings[0].write (inputCopy.data(), n, 2);

    c.regularSchedule = c.density < 0.5f;
    // Overlap grows from zero on either side of a dead band around 0.5: density 0.99 gives 0.46 *
    // 2.12 = 0.975, and 0.2 gives 0.27 * 2.12 = 0.572 with the regular schedule.
    if (c.density >= 0.53f)
        c.overlap = (c.density - 0.53f) * 2.12f;
    else if (c.density <= 0.47f)
        c.overlap = (0.47f - c.density) * 2.12f;
    else
        c.overlap = 0.0f;
    // Written back to the controls on every piece, so a whole number must survive unchanged: 3
    // gives trunc (3.5) = 3, and -2 stays -2.
    c.pitch = c.pitch >= 0.5f ? std::trunc (c.pitch + 0.5f) : std::trunc (c.pitch);
    c.windowFactor = c.texture < 0.75f ? 1.333f * c.texture : 1.0f;

    player.play (recordings[0], c, working.data(), n);
}
} // namespace quarn
