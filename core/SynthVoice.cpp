#include "core/SynthVoice.h"

#include "core/ApproxEqual.h"
#include "core/LinearMorph.h"
#include "core/MasterStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <type_traits>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace quarn
{
namespace
{
    constexpr int VoiceCount = 16; // the most voices whose filters run interleaved
}

SynthVoice::SynthVoice (int i, juce::AudioProcessorValueTreeState* t, VedudIzura::MorphKit* kit, VedudIzura::RenderArea* area)
    : matrix (std::make_unique<ModulationMatrix>()), index (i), tree (t),
      spectral (std::make_unique<MorphVoiceControl> (kit, area)),
      workFloat (std::make_unique<float[]> (maxChunk)), filteredFloat (std::make_unique<float[]> (maxChunk)),
      workDouble (std::make_unique<double[]> (maxChunk)), filteredDouble (std::make_unique<double[]> (maxChunk)),
      chunkLevel (std::make_unique<double[]> (maxChunk)), chunkPan (std::make_unique<double[]> (maxChunk))
{
    for (int k = 0; k < 4; ++k)
    {
        lfos[(size_t) k] = std::make_unique<Lfo> (k);
        lfos[(size_t) k]->setRateDestination (1 + 3 * k);
        lfos[(size_t) k]->setMatrix (matrix.get());
        lfos[(size_t) k]->writeOnlyWhenRead();

        auto& envelope = envelopes[(size_t) k];
        envelope = std::make_unique<Envelope_generator> (k);
        envelope->setSourceSlot (Sources::eg1 + k);
        envelope->setDestinations (13 + 4 * k, 14 + 4 * k, 15 + 4 * k, 16 + 4 * k);
        envelope->setMatrix (matrix.get());
        envelope->setAttack (2.0);
        envelope->setDecay (0.0);
        envelope->setSustain (1.0);
        envelope->setRelease (1500.0);
    }

    filter = std::make_unique<Filter>();
    filter->setMatrix (matrix.get());

    reset();
    scope.clear();
}

SynthVoice::~SynthVoice() = default;

void SynthVoice::initParameters (juce::AudioProcessorValueTreeState* t, MidiControllerMap* mapA, MidiControllerMap* mapB)
{
    tree = t;
    matrix->init_parameters (t, mapB, "MM");
    for (int k = 1; k <= 4; ++k)
    {
        lfos[(size_t) k - 1]->init_parameters (t, mapA, mapB, "LFO" + juce::String (k), k);
        envelopes[(size_t) k - 1]->init_parameters (t, mapA, "EG" + juce::String (k), k);
    }
    filter->init_parameters (t, mapA, "FLT1");
}

void SynthVoice::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    matrix->prepare (sampleRate, blockSize);
    for (int k = 0; k < 4; ++k)
    {
        lfos[(size_t) k]->setTableLength (sampleRate);
        envelopes[(size_t) k]->prepare (sampleRate, blockSize);
    }
    filter->prepare (sampleRate, blockSize);
    scopePosition = 0;
    scopeLength = 2048;
    scope.clear();
}

void SynthVoice::reset()
{
    blockValuesValid = false;
    channel = -1;
    note = 0;
    velocity = 0;
    targetFrequency = 0.0;
    glideIncrement = 0.0;
    glideDistance = 1.0;
    glideStart = 440.0;
    glideProgress = 0.0;
    for (auto& envelope : envelopes)
        envelope->updateSegmentTimes();
    for (auto& lfo : lfos)
        lfo->resetPhase();
    filter->reset();
    matrix->resetSources();
}

void SynthVoice::glideFrom (const SynthVoice* previous, double frequency)
{
    currentFrequency = previous != nullptr ? previous->targetFrequency : frequency;
    matrix->sources[Sources::velocity] = velocity / 127.0;
}

void SynthVoice::startFresh (int newChannel, int newNote, int newVelocity, double frequency)
{
    matrix->restartRandom();
    bool restarted = false;
    for (int k = 0; k < 4; ++k)
    {
        lfos[(size_t) k]->noteOn();
        envelopes[(size_t) k]->noteOn (false, restarted);
    }
    startNote (newChannel, newNote, newVelocity, frequency, 1);
}

void SynthVoice::startLegato (int newChannel, int newNote, int newVelocity, double frequency)
{
    matrix->restartRandom();
    for (auto& lfo : lfos)
        lfo->noteOn();

    bool restarted = false;
    envelopes[0]->noteOn (true, restarted);
    startNote (newChannel, newNote, newVelocity, frequency, restarted ? 1 : 0);

    bool ignored = false;
    for (int k = 1; k < 4; ++k)
        envelopes[(size_t) k]->noteOn (true, ignored);
}

void SynthVoice::startNote (int newChannel, int newNote, int newVelocity, double frequency, int retrigger)
{
    blockValuesValid = false; // the new note's first render takes its own
    channel = (std::int8_t) newChannel;
    note = (std::int8_t) newNote;
    velocity = (std::uint8_t) newVelocity;
    matrix->sources[Sources::midiNote] = (double) newNote;
    matrix->sources[Sources::velocity] = newVelocity / 127.0;
    targetFrequency = frequency;

    spectral->note_on ((float) frequency, (std::int8_t) newVelocity, (std::uint8_t) retrigger);

    // The glide's speed is set per rendered sample, so its length does not depend on how the
    // host or the MIDI events cut the blocks.
    glideIncrement = 0.0;
    const double time = glideTime.load (std::memory_order_relaxed);
    if (time > 0.0 && ! approximatelyEqual (frequency, currentFrequency) && sampleRate > 0.0 && currentFrequency > 0.0)
    {
        glideIncrement = 1000.0 / time / sampleRate;
        glideProgress = 0.0;
        glideStart = currentFrequency;
        glideDistance = 12.0 * fastLog2 ((float) (frequency / currentFrequency));
    }
}

void SynthVoice::retarget (int newNote, double frequency)
{
    blockValuesValid = false;
    targetFrequency = frequency;
    matrix->sources[Sources::midiNote] = (double) newNote;
}

void SynthVoice::release (int releaseVelocity, bool keep)
{
    matrix->sources[Sources::releaseVelocity] = releaseVelocity / 127.0;
    if (! keep)
        releaseEnvelopes();
}

void SynthVoice::releaseEnvelopes()
{
    for (auto& envelope : envelopes)
        envelope->noteOff();
}

void SynthVoice::killEnvelopes()
{
    for (auto& envelope : envelopes)
        envelope->kill();
}

bool SynthVoice::isActive() const noexcept
{
    return std::any_of (envelopes.begin(), envelopes.end(), [] (const auto& e) { return e->isRunning(); });
}

void SynthVoice::setModelAmp (int slot, double value)
{
    if (slot >= 0 && slot < 4)
        modelAmp[(size_t) slot].store (value, std::memory_order_relaxed);
}

void SynthVoice::setModelSolo (int slot, double value)
{
    if (slot >= 0 && slot < 4)
        modelMute[(size_t) slot].store (value, std::memory_order_relaxed);
}

void SynthVoice::setTempo (double bpm)
{
    for (auto& lfo : lfos)
        lfo->setTempo (bpm);
    matrix->setTempo (bpm);
}

float SynthVoice::fastLog2 (float x) noexcept
{
    std::uint32_t i;
    std::memcpy (&i, &x, sizeof (i));
    const std::uint32_t mantissaBits = (i & 0x7FFFFFu) | 0x3F000000u;
    float m;
    std::memcpy (&m, &mantissaBits, sizeof (m));
    const float y = (float) i * 1.1920928955078125e-7f;
    return y - 124.22551727294922f - 1.4980303049087524f * m - 1.7258800268173218f / (0.35208871960639954f + m);
}

void SynthVoice::tick (bool settled, LaterLfos* later)
{
    matrix->beginTick();
    // A new program may read them at every tick or modulate their rates: they step from here on.
    if (later != nullptr && later->count > 0 && matrix->getProgramVersion() != later->program)
    {
        later->catchUp();
        later->count = 0;
        later->mask = 0;
    }
    const unsigned skip = later != nullptr ? later->mask : 0u;
    for (int k = 0; k < 4; ++k)
    {
        envelopes[(size_t) k]->process();
        if ((skip & (1u << k)) == 0)
            lfos[(size_t) k]->process();
        else
            lfos[(size_t) k]->lag();
    }
    if (settled)
        matrix->endTick();
    else
        matrix->endTickDeferred();
}

void SynthVoice::renderFloat (juce::AudioBuffer<float>& buffer, int start, int count) { render (buffer, start, count); }
void SynthVoice::renderDouble (juce::AudioBuffer<double>& buffer, int start, int count) { render (buffer, start, count); }

template <typename Sample>
void SynthVoice::render (juce::AudioBuffer<Sample>& buffer, int start, int count)
{
    start = std::max (start, 0);
    count = std::min (count, buffer.getNumSamples() - start);

    // The spectral engine renders at most maxChunk samples at once: longer ranges go in pieces,
    // so every sample of a long host block is rendered.
    for (int done = 0; done < count;)
    {
        const int n = std::min (maxChunk, count - done);
        if (beginChunk<Sample> (n, false))
        {
            SynthVoice* self = this;
            filterChunks<Sample> (&self, 1, n);
            endChunk (buffer, start + done, n);
        }
        done += n;
    }
}

double SynthVoice::glidePosition (int count)
{
    double a = targetFrequency;

    if (glideEnabled.load (std::memory_order_relaxed) && glideIncrement > 0.0)
    {
        if (glideProgress >= 1.0)
        {
            glideProgress = 0.0;
            glideIncrement = 0.0;
            currentFrequency = targetFrequency;
        }
        else
        {
            a = glideStart * std::pow (2.0, glideProgress * glideDistance / 12.0);
            glideProgress += glideIncrement * count;
        }
    }
    else
    {
        currentFrequency = targetFrequency;
    }

    return a;
}

void SynthVoice::advanceGlide (int count)
{
    if (glideEnabled.load (std::memory_order_relaxed) && glideIncrement > 0.0 && glideProgress < 1.0)
        glideProgress += glideIncrement * count;
}

void SynthVoice::takeBlockValues (int count)
{
    const double a = glidePosition (count);
    const auto& d = matrix->destinations;

    double x = 0.0, y = 0.0;
    if (morphMode.load (std::memory_order_relaxed) == 1)
    {
        const double v = std::clamp (vectorY.load (std::memory_order_relaxed) + d[Destinations::morphVectorY], 0.0, 1.0);
        std::tie (x, y) = linearMorphPosition (v);
    }
    else
    {
        x = std::clamp (d[Destinations::morphVectorX] + vectorX.load (std::memory_order_relaxed), 0.0, 1.0);
        y = std::clamp (d[Destinations::morphVectorY] + vectorY.load (std::memory_order_relaxed), 0.0, 1.0);
    }

    auto& b = blockValues;
    b.x = x;
    b.y = y;
    for (int k = 0; k < 4; ++k)
    {
        const double mute = modelMute[(size_t) k].load (std::memory_order_relaxed);
        const double amp = modelAmp[(size_t) k].load (std::memory_order_relaxed);
        b.gains[(size_t) k] = mute * -12.0 + (1.0 - mute) * 12.0 * (amp + d[(size_t) (Destinations::sourceAVol + k)]);
    }

    const double pitch = d[Destinations::pitch];
    const double factor = pitch == 0.0 ? 1.0 : std::pow (2.0, pitch / 12.0);
    b.frequency = std::clamp (a * factor, lowestFrequency, highestFrequency);
    blockValuesValid = true;
}

template <>
float* SynthVoice::workBuffer<float>() noexcept { return workFloat.get(); }
template <>
double* SynthVoice::workBuffer<double>() noexcept { return workDouble.get(); }
template <>
float* SynthVoice::filteredBuffer<float>() noexcept { return filteredFloat.get(); }
template <>
double* SynthVoice::filteredBuffer<double>() noexcept { return filteredDouble.get(); }

template <typename Sample>
bool SynthVoice::beginChunk (int count, bool continuesControlBlock)
{
    if (count <= 0)
        return false;
    // A voice that rendered the start of a control block renders all of it, as one render of the
    // whole block would, even when its envelopes end within it: where the host's blocks cut the
    // control block then changes nothing of what the voice does or keeps for its next note.
    if (! isActive() && ! (continuesControlBlock && renderingBlock))
    {
        renderingBlock = false;
        return false;
    }
    renderingBlock = true;
    count = std::min (count, maxChunk);

    // One tick before every sample: n ticks for n samples. The first tick of a control block
    // sets the block's pitch, morph position, source gains and filter targets; a render that
    // continues the block (the host's block or a MIDI event cut it) keeps them.
    tick (true);

    const bool newBlock = ! (continuesControlBlock && blockValuesValid);
    if (newBlock)
        takeBlockValues (count);
    else
        advanceGlide (count);

    Sample* work = workBuffer<Sample>();
    std::fill (work, work + count, Sample (0));

    if (spectral != nullptr)
    {
        const auto& b = blockValues;
        spectral->set_controls (2.0 * b.x - 1.0, 2.0 * b.y - 1.0, b.gains[0], b.gains[1], b.gains[2], b.gains[3]);
        lastRenderedFrequency = b.frequency;

        if constexpr (std::is_same_v<Sample, float>)
            spectral->render_add_float (b.frequency, work, count);
        else
            spectral->render_add_double (b.frequency, work, count);

        float levels[4] { getNodeLevel (0), getNodeLevel (1), getNodeLevel (2), getNodeLevel (3) };
        spectral->get_levels (levels[0], levels[1], levels[2], levels[3]);
        for (int k = 0; k < 4; ++k)
            nodeLevels[(size_t) k].store (levels[k], std::memory_order_relaxed);
        displayX.store ((float) b.x, std::memory_order_relaxed);
        displayY.store ((float) b.y, std::memory_order_relaxed);
    }

    // The filter takes its modulation targets as the block's first tick left them.
    filter->beginChunk (newBlock);

    const auto& d = matrix->destinations;

    // Level and pan of each sample as the latest tick leaves them; the voice ticks once after
    // every sample but the last of the chunk. Within the chunk nothing but the level and pan
    // reads the second pass, so the rest of it settles once, as the chunk's last tick leaves it.
    // Once a tick changes nothing but the LFOs' phases and Random's counter and what settles
    // (the envelopes idle or holding their sustain, no LFO or Random feeding a route evaluated
    // at every tick), the remaining ticks only move those. Otherwise, when the first pass reads
    // nothing the ticks move, the remaining ticks run in one go (see runTicks).
    // LFOs whose values only the settle reads step through the chunk's ticks at its end.
    LaterLfos later;
    later.program = matrix->getProgramVersion();
    for (int k = 0; k < 4 && count > 1; ++k)
        if (auto* lfo = lfos[(size_t) k].get(); lfo->canStepLater())
        {
            lfo->startLagging();
            later.lfos[(size_t) later.count++] = lfo;
            later.mask |= 1u << k;
        }

    double* level = chunkLevel.get();
    double* pan = chunkPan.get();
    levelHeldFrom = panHeldFrom = count;
    level[0] = d[Destinations::vcaLevel];
    pan[0] = d[Destinations::vcaPan];
    for (int i = 1; i < count; ++i)
    {
        if ((i & 15) == 1 && ticksAreSteady (later))
        {
            later.catchUp();
            const int rest = count - i;
            matrix->advanceRandom (rest);
            Lfo* unread[] = { lfos[0].get(), lfos[1].get(), lfos[2].get(), lfos[3].get() };
            Lfo::advanceUnread (unread, 4, rest);
            hold (i, i);
            break;
        }
        if (i == 1 && matrix->canRunTicks())
        {
            runTicks (later, count - 1);
            break;
        }
        tick (false, &later);
        level[i] = d[Destinations::vcaLevel];
        pan[i] = d[Destinations::vcaPan];
    }
    later.catchUp();
    matrix->settle();
    return true;
}

// The ticks of a chunk after its first, when the matrix can run them: each LFO and envelope
// plays them in one go, and the VCA's level and pan follow the values they and Random take.
void SynthVoice::runTicks (LaterLfos& later, int n)
{
    matrix->beginRun();
    double* level = chunkLevel.get() + 1;
    double* pan = nullptr;
    if (matrix->writesEveryTick (Destinations::vcaPan))
        pan = chunkPan.get() + 1;
    else
        hold (n + 1, 1); // no route moves it: it stays as the first tick left it

    // LFOs that the level or pan read go tick by tick with them; the others in one go.
    Lfo* unread[4];
    int numUnread = 0;
    std::array<Lfo*, 4> everyTick {};
    for (int k = 0; k < 4; ++k)
    {
        Lfo* lfo = lfos[(size_t) k].get();
        if ((later.mask & (1u << k)) != 0)
            for (int t = 0; t < n; ++t)
                lfo->lag();
        else if (lfo->isUnread())
            unread[numUnread++] = lfo;
        else if (matrix->readsSourceEveryTick (Sources::lfo1 + k))
            everyTick[(size_t) k] = lfo;
        else
            for (int t = 0; t < n; ++t)
                lfo->process();
    }
    Lfo::advanceUnread (unread, numUnread, n);
    const bool randomEveryTick = matrix->readsSourceEveryTick (Sources::random);
    if (! randomEveryTick)
        matrix->advanceRandom (n);

    constexpr int piece = 128; // 7 KB of stack
    float envelopeRuns[4][piece];
    double lfoRuns[4][piece], randomRun[piece];
    for (int done = 0; done < n; done += piece)
    {
        const int m = std::min (piece, n - done);
        ModulationMatrix::TickRuns runs;
        if (randomEveryTick)
        {
            matrix->runRandom (m, randomRun);
            runs.random = randomRun;
        }
        for (int k = 0; k < 4; ++k)
        {
            runs.envelopes[(size_t) k] = envelopes[(size_t) k]->processRun (envelopeRuns[k], m) ? nullptr : envelopeRuns[k];
            if (Lfo* lfo = everyTick[(size_t) k])
            {
                for (int t = 0; t < m; ++t)
                {
                    lfo->process();
                    lfoRuns[k][t] = matrix->sources[(size_t) (Sources::lfo1 + k)];
                }
                runs.lfos[(size_t) k] = lfoRuns[k];
            }
        }
        matrix->runEveryTick (runs, m, level + done, pan != nullptr ? pan + done : nullptr);
    }
    matrix->endRun();
}

void SynthVoice::hold (int levelFrom, int panFrom) noexcept
{
    const auto& d = matrix->destinations;
    levelHeldFrom = levelFrom;
    panHeldFrom = panFrom;
    heldLevel = d[Destinations::vcaLevel];
    heldPan = d[Destinations::vcaPan];
}

bool SynthVoice::ticksAreSteady (const LaterLfos& later) const noexcept
{
    if (! matrix->isSteadyAtEveryTick() || ! std::all_of (envelopes.begin(), envelopes.end(), [] (const auto& e) { return e->isParked() || e->isSteady(); }))
        return false;
    // Each LFO steps at one increment from here on: unread, or left to step at the chunk's end.
    for (int k = 0; k < 4; ++k)
        if ((later.mask & (1u << k)) == 0 && ! lfos[(size_t) k]->isUnread())
            return false;
    return true;
}

template <typename Sample>
void SynthVoice::filterChunks (SynthVoice* const* voices, int numVoices, int count)
{
    Filter* filters[VoiceCount];
    const Sample* inputs[VoiceCount];
    Sample* outputs[VoiceCount];
    for (int first = 0; first < numVoices; first += VoiceCount)
    {
        const int n = std::min (VoiceCount, numVoices - first);
        for (int k = 0; k < n; ++k)
        {
            auto* v = voices[first + k];
            filters[k] = v->filter.get();
            inputs[k] = v->workBuffer<Sample>();
            outputs[k] = v->filteredBuffer<Sample>();
        }
        Filter::processChunks (filters, inputs, outputs, n, count);
    }
}

namespace
{
    // Adds filtered samples from to to, scaled by their levels (or one held level) and the pan
    // gains, into both channels and keeps them for the scope (its run starts at from).
    template <bool held, typename Sample>
    void mixStereo (const Sample* filtered, const double* level, double heldLevel, Sample* left, Sample* right, float* scopeRun,
                    int from, int to, double l, double r) noexcept
    {
        int j = from;
        const auto levelAt = [&] (int k) noexcept { return held ? heldLevel : level[k]; };
#if defined(__SSE2__) || defined(_M_X64)
        if constexpr (std::is_same_v<Sample, float>)
        {
            // Two samples per lane pair: the same double products, rounded to float and added
            // in float, as the scalar loop below.
            const __m128d gl = _mm_set1_pd (l), gr = _mm_set1_pd (r), hl = _mm_set1_pd (heldLevel);
            const auto load2 = [] (const float* p) { return _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (p)); };
            const auto store2 = [] (float* p, __m128 v) { _mm_storel_pi (reinterpret_cast<__m64*> (p), v); };
            const auto levels2 = [&] (int k) { return held ? hl : _mm_loadu_pd (level + k); };
            const auto floats4 = [] (__m128d low, __m128d high) { return _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high)); };
            for (; j + 4 <= to; j += 4)
            {
                const __m128 f = _mm_loadu_ps (filtered + j);
                const __m128d s0 = _mm_mul_pd (_mm_cvtps_pd (f), levels2 (j));
                const __m128d s1 = _mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (f, f)), levels2 (j + 2));
                _mm_storeu_ps (left + j, _mm_add_ps (_mm_loadu_ps (left + j), floats4 (_mm_mul_pd (gl, s0), _mm_mul_pd (gl, s1))));
                _mm_storeu_ps (right + j, _mm_add_ps (_mm_loadu_ps (right + j), floats4 (_mm_mul_pd (gr, s0), _mm_mul_pd (gr, s1))));
                _mm_storeu_ps (scopeRun + (j - from), floats4 (s0, s1));
            }
            for (; j + 2 <= to; j += 2)
            {
                const __m128d s = _mm_mul_pd (_mm_cvtps_pd (load2 (filtered + j)), levels2 (j));
                store2 (left + j, _mm_add_ps (load2 (left + j), _mm_cvtpd_ps (_mm_mul_pd (gl, s))));
                store2 (right + j, _mm_add_ps (load2 (right + j), _mm_cvtpd_ps (_mm_mul_pd (gr, s))));
                store2 (scopeRun + (j - from), _mm_cvtpd_ps (s));
            }
        }
#endif
        for (; j < to; ++j)
        {
            const double s = (double) filtered[j] * levelAt (j);
            left[j] += (Sample) (l * s);
            right[j] += (Sample) (r * s);
            scopeRun[j - from] = (float) s;
        }
    }
} // namespace

template <typename Sample>
void SynthVoice::endChunk (juce::AudioBuffer<Sample>& buffer, int start, int count)
{
    const Sample* filtered = filteredBuffer<Sample>();
    const double* level = chunkLevel.get();
    const double* pan = chunkPan.get();
    Sample* left = buffer.getWritePointer (0, start);
    Sample* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, start) : nullptr;
    // From these on the level and the pan hold one value each (their arrays are not written).
    const int levelFrom = std::min (levelHeldFrom, count), panFrom = std::min (panHeldFrom, count);
    const auto levelAt = [&] (int k) noexcept { return k < levelFrom ? level[k] : heldLevel; };
    const auto panAt = [&] (int k) noexcept { return k < panFrom ? pan[k] : heldPan; };

    float* scopeData = scope.getWritePointer (0);
    const int scopeSize = std::min (scopeLength, scope.getNumSamples());

    // In runs of one pan and of scope entries without a wrap.
    for (int i = 0; i < count;)
    {
        const double p = panAt (i);
        if (p != lastPan)
        {
            MasterStage::panGains (p, 1.0, leftGain, rightGain);
            lastPan = p;
        }
        int end = i + 1;
        if (i >= panFrom)
            end = count;
        else
        {
            while (end < panFrom && pan[end] == lastPan)
                ++end;
            if (end == panFrom && heldPan == lastPan)
                end = count;
        }

        if (scopePosition >= scopeLength)
            scopePosition = 0;
        // Entries past the buffer (or a wrap point of 0) are counted, not kept.
        float* scopeRun = scopePosition < scopeSize ? scopeData + scopePosition : nullptr;
        if (scopeRun != nullptr)
            end = std::min (end, i + scopeSize - scopePosition);
        else if (scopeLength > 0)
            end = std::min (end, i + scopeLength - scopePosition);
        else
            end = i + 1;

        const double l = leftGain, r = rightGain;
        if (right != nullptr && scopeRun != nullptr)
        {
            const int split = std::clamp (levelFrom, i, end);
            mixStereo<false> (filtered, level, heldLevel, left, right, scopeRun, i, split, l, r);
            mixStereo<true> (filtered, level, heldLevel, left, right, scopeRun + (split - i), split, end, l, r);
        }
        else
        {
            for (int j = i; j < end; ++j)
            {
                const double s = (double) filtered[j] * levelAt (j);
                left[j] += (Sample) (l * s);
                if (right != nullptr)
                    right[j] += (Sample) (r * s);
                if (scopeRun != nullptr)
                    scopeRun[j - i] = (float) s;
                else if (scopeLength <= 0)
                    scopeData[0] = (float) s;
            }
        }
        scopePosition += end - i;
        i = end;
    }
}

template void SynthVoice::render (juce::AudioBuffer<float>&, int, int);
template void SynthVoice::render (juce::AudioBuffer<double>&, int, int);
template bool SynthVoice::beginChunk<float> (int, bool);
template bool SynthVoice::beginChunk<double> (int, bool);
template void SynthVoice::filterChunks<float> (SynthVoice* const*, int, int);
template void SynthVoice::filterChunks<double> (SynthVoice* const*, int, int);
template void SynthVoice::endChunk (juce::AudioBuffer<float>&, int, int);
template void SynthVoice::endChunk (juce::AudioBuffer<double>&, int, int);
} // namespace quarn
