// lumivane_sounds: makes the recordings of the factory content and encodes them.
//
//   lumivane_sounds list                          the factory sources it makes, one a line
//   lumivane_sounds wav NAME OUT.wav              one source's recording
//   lumivane_sounds loop OUT.wav                  the factory loop, for an MP3 encoder
//   lumivane_sounds sources --encoder ENCODER --out FOLDER [--jobs N]
//                                                 every source, encoded into FOLDER/<category>/<name>.smset

#include "Sounds.h"
#include "WavFile.h"

#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

namespace
{
using namespace lumivane::sounds;

// The first argument picks a command: list names, write one recording, write the loop, or encode
// the whole set. Both WAV commands render in memory and save through writeWav, while the full set
// is shared among worker threads that render a recording, save it to a scratch folder and run the
// external encoder on it. Rendering, WAV headers and the loop points given to the encoder all use
// this one rate, so they must change together. Exit codes are 0 for success, 1 for failed work and
// 2 for wrong arguments.
constexpr double sampleRate = 44100.0;

int usage()
{
    std::cerr << "usage: lumivane_sounds list\n"
                 "       lumivane_sounds wav NAME OUT.wav\n"
                 "       lumivane_sounds loop OUT.wav\n"
                 "       lumivane_sounds sources --encoder ENCODER --out FOLDER [--jobs N]\n";
    return 2;
}

// A relative path is resolved against the working directory; an absolute one is kept as it is.
juce::File fileArgument (const char* text) { return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (text)); }

// 24-bit for the spectral encoder, 16-bit with a fixed triangular dither for the MP3 encoder.
bool writeWav (const juce::File& file, const Stereo& channels, int bits)
{
    // There must be at least one channel, and none may be shorter than the first, whose length
    // sizes the buffer.
    const int length = (int) channels.front().size();
    juce::AudioBuffer<float> buffer ((int) channels.size(), length);
    // The fixed seed makes repeated runs give the same file, and one generator running on through
    // the channels gives each its own noise.
    Noise dither (3);
    // One 16-bit step; at other depths it is zero, so the samples pass unchanged.
    const double step = bits == 16 ? 1.0 / 32768.0 : 0.0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, (float) (channels[(size_t) c][(size_t) i] + step * 0.5 * (dither.next() + dither.next())));

    file.getParentDirectory().createDirectory();
    return lumivane::writeWavFile (buffer, sampleRate, bits, file);
}

// The match is exact, category included. The pointer leads into the static recipe list, so it
// stays valid while the program runs.
const SourceRecipe* findRecipe (const juce::String& name)
{
    for (const auto& r : sourceRecipes())
        if (name == juce::String (r.name))
            return &r;
    return nullptr;
}

juce::StringArray encoderArguments (const juce::File& encoder, const SourceRecipe& recipe, const juce::File& wav, const juce::File& smset)
{
    juce::StringArray args { encoder.getFullPathName(), "--normalize", "--note", juce::String (recipe.note) };
    // Loop points go over as sample positions: 1.5 s and 3.5 s become 66150 and 154350. A one-shot
    // has both at 0 and gets no loop options.
    if (recipe.loopEnd > recipe.loopStart)
        args.addArray ({ "--loop-type", "1", "--loop-start", juce::String (std::lround (recipe.loopStart * sampleRate)), "--loop-end",
                         juce::String (std::lround (recipe.loopEnd * sampleRate)) });
    args.addArray ({ "--name", smset.getFileNameWithoutExtension(), wav.getFullPathName(), smset.getFullPathName() });
    return args;
}

int encodeAll (const juce::File& encoder, const juce::File& out, int jobs)
{
    if (! encoder.existsAsFile())
    {
        std::cerr << "no encoder at " << encoder.getFullPathName() << "\n";
        return 1;
    }

    // A source that is no longer made must not stay behind from an earlier run.
    out.deleteRecursively();
    // The recordings go beside the output folder, not in it, so only encoded files remain there.
    const auto scratch = out.getSiblingFile (out.getFileName() + "-recordings");
    scratch.deleteRecursively();
    std::atomic<size_t> next { 0 };
    std::atomic<bool> failed { false };
    std::mutex printing;

    const auto work = [&] {
        // The atomic counter hands each index to one worker, so no two write the same file. After
        // a failure no new source is started, but those under way finish.
        for (size_t i = next++; i < sourceRecipes().size() && ! failed; i = next++)
        {
            const auto& recipe = sourceRecipes()[i];
            const auto wav = scratch.getChildFile (juce::String (recipe.name) + ".wav");
            const auto smset = out.getChildFile (juce::String (recipe.name) + ".smset");
            smset.getParentDirectory().createDirectory();
            smset.deleteFile();

            juce::String problem;
            if (! writeWav (wav, { renderSource (recipe, sampleRate) }, 24))
                problem = "cannot write " + wav.getFullPathName();
            else
            {
                juce::ChildProcess process;
                if (! process.start (encoderArguments (encoder, recipe, wav, smset)))
                    problem = "cannot start " + encoder.getFullPathName();
                else
                {
                    // The output is drained before waiting, since a child blocked on a full pipe
                    // would never exit.
                    const auto output = process.readAllProcessOutput();
                    process.waitForProcessToFinish (-1);
                    if (process.getExitCode() != 0 || ! smset.existsAsFile())
                        problem = "encoding " + juce::String (recipe.name) + " failed:\n" + output;
                }
            }

            if (problem.isNotEmpty())
            {
                const std::lock_guard<std::mutex> guard (printing);
                std::cerr << problem << "\n";
                // A partly written result must not pass for a finished one.
                smset.deleteFile();
                failed = true;
            }
        }
    };

    std::vector<std::thread> threads;
    // A job count of zero, below zero or not a number still gives one worker.
    for (int j = 0; j < std::max (1, jobs); ++j)
        threads.emplace_back (work);
    // The workers use this function's locals by reference, so all must end before the scratch
    // folder goes and the result is read.
    for (auto& t : threads)
        t.join();

    scratch.deleteRecursively();
    return failed ? 1 : 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const juce::String command (argv[1]);

    if (command == "list" && argc == 2)
    {
        for (const auto& r : sourceRecipes())
            std::cout << r.name << "\n";
        return 0;
    }

    if (command == "wav" && argc == 4)
    {
        const auto* recipe = findRecipe (juce::String::fromUTF8 (argv[2]));
        if (recipe == nullptr)
        {
            std::cerr << "no source named " << argv[2] << "\n";
            return 1;
        }
        return writeWav (fileArgument (argv[3]), { renderSource (*recipe, sampleRate) }, 24) ? 0 : 1;
    }

    if (command == "loop" && argc == 3)
        return writeWav (fileArgument (argv[2]), renderTabla (sampleRate), 16) ? 0 : 1;

    if (command == "sources")
    {
        juce::File encoder, out;
        // hardware_concurrency may return 0, which becomes 1 job; 16 cores give 4. An explicit
        // --jobs may go higher.
        int jobs = (int) std::min (4u, std::max (1u, std::thread::hardware_concurrency()));
        for (int i = 2; i + 1 < argc; i += 2)
        {
            const juce::String option (argv[i]);
            if (option == "--encoder") encoder = fileArgument (argv[i + 1]);
            else if (option == "--out") out = fileArgument (argv[i + 1]);
            else if (option == "--jobs") jobs = juce::String (argv[i + 1]).getIntValue();
            else return usage();
        }
        // Options come in pairs after two leading arguments, so an odd count means a last option
        // without its value, which the loop passed over.
        if ((argc % 2) != 0 || encoder == juce::File() || out == juce::File())
            return usage();
        return encodeAll (encoder, out, jobs);
    }

    return usage();
}
