// lumivane_encode: encodes an audio file into a one-wave sample set.
//
//   lumivane_encode [--auto-pitch] [--normalize] [--note N] [--start S] [--end E]
//                   [--loop-type T --loop-start S --loop-end E] [--name NAME] INPUT OUTPUT.smset
//
// Positions are in samples; the set is named after OUTPUT unless --name says otherwise. Prints
// the wave's note and volume; exits 0 only when the set was written.

#include "EncodeInput.h"

#include "sources/encoder/EncodeSample.h"

#include <juce_core/juce_core.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Returns the exit code for a wrong command line, 2, so that main can return the call itself;
// failures to read or write exit with 1. It prints to stderr, which keeps stdout for the result.
int usage (const std::string& problem = {})
{
    if (! problem.empty())
        std::cerr << "lumivane_encode: " << problem << "\n";
    std::cerr << "usage: lumivane_encode [--auto-pitch] [--normalize] [--note N] [--start S] [--end E]\n"
                 "                       [--loop-type T --loop-start S --loop-end E] [--name NAME] INPUT OUTPUT.smset\n"
                 "  N: MIDI note 0-127 (the root note without --auto-pitch); T: 0 none, 1 forward, 2 ping-pong;\n"
                 "  positions in samples (default: the whole file)\n";
    return 2;
}

// A whole decimal integer within int32, or nothing.
std::optional<int> parseInt (const std::string& text)
{
    int value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // std::from_chars takes a minus sign but no plus, so a leading plus is stepped over: "+5"
    // gives 5.
    if (begin != end && *begin == '+')
        ++begin;
    const auto [ptr, ec] = std::from_chars (begin, end, value);
    // Refuses a number beyond int (3000000000), trailing text ("12x"), and an empty text or a lone
    // "+".
    if (ec != std::errc() || ptr != end || begin == end)
        return std::nullopt;
    return value;
}

juce::File fileArgument (const std::string& text)
{
    // An absolute path stays as it is; a relative one starts from the working directory, since
    // juce::File holds absolute paths only.
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (text.c_str()));
}
} // namespace

int main (int argc, char** argv)
{
    bool autoPitch = false, normalize = false;
    // Empty means not given, which differs from 0: the checks and defaults below depend on it.
    std::optional<int> note, start, end, loopType, loopStart, loopEnd;
    std::optional<std::string> name;
    std::vector<std::string> files;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg (argv[i]);
        if (arg == "--")
        {
            // After a bare "--" the rest are file names, even those that begin with two dashes.
            for (++i; i < argc; ++i)
                files.emplace_back (argv[i]);
            break;
        }
        // Only two dashes mark an option, so a name like "-take.wav" counts as a file.
        if (arg.rfind ("--", 0) != 0)
        {
            files.push_back (arg);
            continue;
        }
        if (arg == "--auto-pitch") { autoPitch = true; continue; }
        if (arg == "--normalize") { normalize = true; continue; }

        if (i + 1 >= argc)
            return usage (arg + " needs a value");
        // The next argument is taken whatever it looks like, so "--start -5" gets as far as the
        // range check and its clearer message. An option given twice keeps its last value.
        const std::string value (argv[++i]);
        if (arg == "--name")
        {
            name = value;
            continue;
        }

        // Points at the variable that the option fills, so parsing and its error message are
        // written once for all six.
        std::optional<int>* target = nullptr;
        if (arg == "--note") target = &note;
        else if (arg == "--start") target = &start;
        else if (arg == "--end") target = &end;
        else if (arg == "--loop-type") target = &loopType;
        else if (arg == "--loop-start") target = &loopStart;
        else if (arg == "--loop-end") target = &loopEnd;
        else
            return usage ("unknown option " + arg);

        *target = parseInt (value);
        if (! *target)
            return usage (arg + " takes a whole number, not '" + value + "'");
    }

    if (files.size() != 2)
        return usage ("expected INPUT and OUTPUT");
    if (note && (*note < 0 || *note > 127))
        return usage ("--note must lie in 0-127");
    if (loopType && (*loopType < 0 || *loopType > 2))
        return usage ("--loop-type must be 0, 1 or 2");
    // Comparing both positions with the type lets through just all three or none: a type and a
    // start without an end are refused, and so are two positions without a type.
    if (loopType.has_value() != loopStart.has_value() || loopType.has_value() != loopEnd.has_value())
        return usage ("--loop-type, --loop-start and --loop-end go together");
    const std::pair<const char*, std::optional<int>> positions[] = { { "--start", start }, { "--end", end },
                                                                      { "--loop-start", loopStart }, { "--loop-end", loopEnd } };
    // The note and the loop type have had their own range checks, so just the four positions
    // remain.
    for (const auto& [option, position] : positions)
        if (position && *position < 0)
            return usage (std::string (option) + " must not be negative");
    // Equal positions pass here, as does a start given alone, which can't be judged before the
    // input's length is known.
    if (start && end && *end < *start)
        return usage ("--end lies before --start");
    if (loopStart && loopEnd && *loopEnd < *loopStart)
        return usage ("--loop-end lies before --loop-start");

    const juce::File inputFile = fileArgument (files[0]);
    const juce::File outputFile = fileArgument (files[1]);

    lumivane::EncodeInput input;
    juce::String error;
    if (! lumivane::readEncodeInput (inputFile, input, error))
    {
        std::cerr << "lumivane_encode: " << error << "\n";
        return 1;
    }

    const int length = (int) input.samples.size();
    const int startMarker = start.value_or (0);
    const int endMarker = end.value_or (length);
    // Catches a start given alone: with 4000 samples and --start 5000 the end defaults to 4000 and
    // lies before it.
    if (endMarker < startMarker)
        return usage ("--start lies after the end of the input");

    // Also succeeds when the folder already exists; done before the encoding so that a folder that
    // can't be made costs no work.
    if (! outputFile.getParentDirectory().createDirectory())
    {
        std::cerr << "lumivane_encode: can't create the folder of " << outputFile.getFullPathName() << "\n";
        return 1;
    }

    // Without --name, "out/pad.smset" gives a set named "pad".
    const std::string setName = name.value_or (outputFile.getFileNameWithoutExtension().toStdString());
    const std::string path = outputFile.getFullPathName().toStdString();
    // -1 stands for a note that was not given, since 0 is a valid MIDI note.
    int midiNote = note.value_or (-1);
    float volume = 0;

    // Without a loop the type is 0 and both loop positions are -1. The note and volume variables
    // are passed along and printed after the call.
    const auto result = VedudIzura::encode_sample (input.samples, 1, input.sampleRate, input.bitsPerSample,
                                                   startMarker, endMarker, loopType.value_or (0), loopStart.value_or (-1),
                                                   loopEnd.value_or (-1), normalize, volume, autoPitch, setName, path,
                                                   midiNote, {});
    // Any result other than Written counts as failure, so exit code 0 means that the set was
    // written.
    if (result != VedudIzura::EncodeResult::Written)
    {
        std::cerr << "lumivane_encode: no set written to " << path << "\n";
        return 1;
    }

    std::printf ("note %d\nvolume %.2f\n", midiNote, (double) volume);
    return 0;
}
