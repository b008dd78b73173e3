// The encoder on mono 48 kHz harmonic tones (220 Hz, 20 partials, 5.5 Hz vibrato of 1 %, white
// noise 40 dB below) of 5 and 30 s with Normalize on, with and without Auto Pitch, on one thread
// and on every core; the re-encoding after an edit; the 30 s tone stage by stage and through the
// encode tool; and the loop finder's worst case, 30 s of white noise searched between 20 % and
// 80 %. "wall s" is the elapsed time, which other work on a shared machine stretches; "cpu s"
// the CPU time of the whole process (every encoder thread), "process s" that of the encode tool.
// Built as bench_encoder; run it from the build folder.
#include "sources/encoder/EncodeSample.h"
#include "sources/encoder/Encoder.h"
#include "sources/encoder/EncoderPool.h"
#include "sources/encoder/LoopPointFinder.h"
#include "sources/encoder/ModelCorrection.h"
#include "sources/encoder/PitchDetection.h"
#include "spectral/Utils.h"
#include "spectral/WavSet.h"
#include "support/EncoderSignals.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <ctime>
#include <sys/resource.h>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000;
constexpr double seconds = 30;

double clockSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

double processSeconds() { return clockSeconds (CLOCK_PROCESS_CPUTIME_ID); }

double wallSeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

const std::vector<float>& tone (double length = seconds)
{
    static const auto x = lumivane::signals::vibrato_tone (220, 20, 0.25, 5.5, 0.01, 40, seconds, rate);
    static const std::vector<float> shorter (x.begin(), x.begin() + (std::ptrdiff_t) (5 * rate));
    return length < seconds ? shorter : x;
}

// Threads argument: 0 for every core.
void useThreads (benchmark::State& state, int64_t threads)
{
    VedudIzura::set_encoder_threads ((int) threads);
    state.counters["threads"] = VedudIzura::encoder_threads();
}

juce::File outputFile (const char* name)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
}

// Splits the time over the stages as encode_sample runs them.
// Argument: threads (0 for every core). The laps are wall times.
void BM_EncoderStages (benchmark::State& state)
{
    VedudIzura::init_tables();
    useThreads (state, state.range (0));
    const auto& x = tone();
    for (auto _ : state)
    {
        double last = wallSeconds();
        const double begin = last;
        auto lap = [&] (const char* name) {
            const double now = wallSeconds();
            state.counters[name] = now - last;
            last = now;
        };

        const VedudIzura::SampleData input (x, 1, (float) rate, 16);
        VedudIzura::EncoderPool pool (VedudIzura::encoder_threads());
        const double note = VedudIzura::detect_pitch (input, {}, &pool);
        lap ("1 detect");

        VedudIzura::EncoderSettings settings;
        settings.setup (input, VedudIzura::note_to_freq ((int) std::nearbyint (note)));
        VedudIzura::Encoder encoder (settings);
        encoder.pool = &pool;
        encoder.analyse_frames (input, 0);
        lap ("2 analyse");
        encoder.find_peaks();
        lap ("3 peaks");
        encoder.connect_peaks();
        encoder.collect_tracks();
        lap ("4 tracks");
        size_t partials = 0;
        for (const auto& frame : encoder.frames)
            partials += frame.freqs.size();
        state.counters["partials/frame"] = (double) partials / (double) encoder.frames.size();
        encoder.refine_partials (1);
        lap ("5 refine");
        encoder.subtract_partials();
        lap ("6 residual");
        encoder.measure_noise();
        encoder.order_partials();
        lap ("7 noise+order");

        std::unique_ptr<VedudIzura::Audio> model (encoder.create_audio());
        VedudIzura::tune_fundamental (*model);
        VedudIzura::normalize_volume (*model);
        lap ("8 model");

        VedudIzura::WavSet set;
        set.waves.emplace_back();
        set.waves.back().audio = model.release();
        set.save (outputFile ("lumivane-bench-encoder-stages.smset").getFullPathName().toStdString(), true);
        lap ("9 save");
        state.counters["total"] = wallSeconds() - begin;
        state.counters["note"] = note;
    }
    outputFile ("lumivane-bench-encoder-stages.smset").deleteFile();
}
BENCHMARK (BM_EncoderStages)->Arg (1)->Arg (0)->Unit (benchmark::kSecond)->Iterations (1);

// The driver as the sample editor and the tool call it, Normalize on and a forward loop over
// [length / loop_from, length * (loop_from - 1) / loop_from]; without Auto Pitch at note 57.
// Gives the note.
int encodeTone (const std::vector<float>& x, bool autoPitch, int loopFrom, const std::string& path,
                VedudIzura::EncodingReuse* reuse = nullptr)
{
    const int length = (int) x.size();
    float volume = 0;
    int note = autoPitch ? -1 : 57;
    VedudIzura::encode_sample (x, 1, (float) rate, 16, 0, length, 1, length / loopFrom, length / loopFrom * (loopFrom - 1),
                               true, volume, autoPitch, "Bench", path, note, {}, reuse);
    return note;
}

// The middle 60 % looped. Arguments: seconds (5 or 30), Auto Pitch (1 or 0), threads (0 for
// every core).
void BM_EncodeSample (benchmark::State& state)
{
    const auto& x = tone ((double) state.range (0));
    const bool autoPitch = state.range (1) != 0;
    useThreads (state, state.range (2));
    const auto path = outputFile ("lumivane-bench-encoder.smset").getFullPathName().toStdString();
    for (auto _ : state)
    {
        const double wall = wallSeconds(), cpu = processSeconds();
        const int note = encodeTone (x, autoPitch, 5, path);
        state.counters["wall s"] = wallSeconds() - wall;
        state.counters["cpu s"] = processSeconds() - cpu;
        state.counters["note"] = note;
    }
    juce::File (path).deleteFile();
}
BENCHMARK (BM_EncodeSample)
    ->ArgNames ({ "seconds", "autopitch", "threads" })
    ->ArgsProduct ({ { 5, 30 }, { 1, 0 }, { 1, 0 } })
    ->Unit (benchmark::kSecond)
    ->Iterations (1);

// The sample editor's re-encoding after a loop edit (the loop moved, Normalize on): the same
// sample again, starting from what the first encoding left. Arguments: seconds, Auto Pitch,
// threads (0 for every core).
void BM_ReEncodeSample (benchmark::State& state)
{
    const auto& x = tone ((double) state.range (0));
    const bool autoPitch = state.range (1) != 0;
    useThreads (state, state.range (2));
    const auto path = outputFile ("lumivane-bench-reencoder.smset").getFullPathName().toStdString();
    for (auto _ : state)
    {
        VedudIzura::EncodingReuse reuse;
        encodeTone (x, autoPitch, 5, path, &reuse);
        const double wall = wallSeconds(), cpu = processSeconds();
        encodeTone (x, autoPitch, 4, path, &reuse);
        state.counters["wall s"] = wallSeconds() - wall;
        state.counters["cpu s"] = processSeconds() - cpu;
    }
    juce::File (path).deleteFile();
}
BENCHMARK (BM_ReEncodeSample)
    ->ArgNames ({ "seconds", "autopitch", "threads" })
    ->ArgsProduct ({ { 5, 30 }, { 1 }, { 1, 0 } })
    ->Unit (benchmark::kSecond)
    ->Iterations (1);

double childSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_CHILDREN, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec * 1e-6 + (double) usage.ru_stime.tv_sec
         + (double) usage.ru_stime.tv_usec * 1e-6;
}

// The 30 s tone as a 32-bit float WAV through lumivane_encode --auto-pitch --normalize (on every
// core).
void BM_EncodeTool (benchmark::State& state)
{
    const auto& x = tone();
    const auto wav = outputFile ("lumivane-bench-encoder.wav");
    const auto set = outputFile ("lumivane-bench-encoder-tool.smset");
    {
        wav.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (wav);
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, 1, 32, {}, 0));
        if (writer == nullptr)
        {
            state.SkipWithError ("cannot write the input");
            return;
        }
        stream.release();
        const float* channels[] = { x.data() };
        writer->writeFromFloatArrays (channels, 1, (int) x.size());
    }
    for (auto _ : state)
    {
        const double begin = childSeconds();
        const double wall = wallSeconds();
        juce::ChildProcess tool;
        if (! tool.start (juce::StringArray { LUMIVANE_ENCODE_TOOL, "--auto-pitch", "--normalize", wav.getFullPathName(), set.getFullPathName() }))
        {
            state.SkipWithError ("cannot start lumivane_encode");
            return;
        }
        tool.readAllProcessOutput();
        tool.waitForProcessToFinish (600000);
        state.counters["wall s"] = wallSeconds() - wall;
        state.counters["process s"] = childSeconds() - begin;
        state.counters["exit"] = (double) tool.getExitCode();
    }
    wav.deleteFile();
    set.deleteFile();
}
BENCHMARK (BM_EncodeTool)->Unit (benchmark::kSecond)->Iterations (1);

// 30 s of noise: every start is tried against every later flat point and none matches.
// Argument 0: the finder's defaults; 1: the sample editor's settings (one loop, a quarter of
// the sample as the shortest loop). Second argument: threads (0 for every core).
void BM_FindLoopsNoise (benchmark::State& state)
{
    useThreads (state, state.range (1));
    const auto n = (size_t) (seconds * rate);
    const auto noise = lumivane::signals::noise (0.3, n, 7);
    const std::vector<double> x (noise.begin(), noise.end());
    for (auto _ : state)
    {
        LoopPointFinder finder;
        if (state.range (0) == 1)
        {
            finder.setLoopsToReturn (1);
            finder.setMinLoopSeconds ((float) seconds * 0.25);
        }
        std::vector<FoundLoop> results;
        const double wall = wallSeconds(), cpu = processSeconds();
        const bool found = finder.findLoops (x.data(), (int) x.size(), 1, (int) rate, results, false, 20, 80, {});
        state.counters["wall s"] = wallSeconds() - wall;
        state.counters["cpu s"] = processSeconds() - cpu;
        state.counters["found"] = found ? 1 : 0;
    }
}
BENCHMARK (BM_FindLoopsNoise)->ArgsProduct ({ { 0, 1 }, { 1, 0 } })->Unit (benchmark::kSecond)->Iterations (1);
} // namespace

BENCHMARK_MAIN();
