/*
 * Turns an audio file into the edited sample and starts its encoding. A chosen file passes from
 * onAudioFileChosen through openAudio to loadAudio, which opens a reader, and readSample, which
 * fills a new sample from the audio, then the metadata, then the file name. The sample being
 * edited is replaced only after the audio has been read and the markers limited, so a failed load
 * leaves it in place.
 */
#include "sources/AnalysisEditor.h"

#include "content/PresetManager.h"
#include "content/SafePaths.h"
#include "core/AudioFileInput.h"
#include "core/PluginProcessor.h"
#include "ui/editor/PluginEditor.h"

#include <climits>
#include <cmath>
#include <optional>
#include <regex>

namespace quarn
{
namespace
{
// The note names that the file-name search looks for: a letter, a sharp, an octave of -2 to 9.
const std::regex& noteNamePattern()
{
    // Built once, on the first call, and shared afterwards. The octave is one digit, with a minus
    // only before 1 or 2: "A10" matches as "A1", and "C-3" does not match.
    static const std::regex pattern ("([CDEFGAB])(s|#)?((?:-[1-2])|[0-9])", std::regex::ECMAScript | std::regex::icase);
    return pattern;
}

// A decimal integer as atoi reads one (blanks and a sign first, up to the first non-digit, 0
// without digits), limited to the range of int.
int readInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    bool negative = false;
    // One sign is consumed at most, so "--5" stops at the second minus and reads as 0.
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    juce::int64 value = 0;
    while (p.isDigit())
    {
        // The cap keeps the product inside 64 bits however many digits follow. It lies one above
        // INT_MAX so that -2147483648 can still be reached.
        value = juce::jmin (value * 10 + (juce::int64) (p.getAndAdvance() - '0'), (juce::int64) INT_MAX + 1);
    }

    return (int) juce::jlimit ((juce::int64) INT_MIN, (juce::int64) INT_MAX, negative ? -value : value);
}

} // namespace

// Octave -2 begins at note 0: "C#3" gives 12 * (3 + 2) + 0 + 1 = 61 and "A-1" gives 12 * 1 + 9 =
// 21. Results outside 0 to 127 are limited, so "G#8", which comes to 128, gives 127. Empty text
// gives 0, and an unknown first letter counts as C.
int V2AnalysisEditor::noteNumberFromName (const juce::String& text)
{
    if (text.isEmpty())
        return 0;

    int semitone = 0;
    switch (juce::CharacterFunctions::toUpperCase (text[0]))
    {
        case 'C': semitone = 0; break;
        case 'D': semitone = 2; break;
        case 'E': semitone = 4; break;
        case 'F': semitone = 5; break;
        case 'G': semitone = 7; break;
        case 'A': semitone = 9; break;
        case 'B': semitone = 11; break;
        default: break;
    }

    // The pattern matches either case, so "S" raises as "s" does.
    const auto second = text[1];
    // For a single letter, index 1 is the terminating null, which means no accidental.
    const int accidental = second == 'b' ? -1 : (second == '#' || second == 's' || second == 'S') ? 1 : 0;

    // Accidental characters are left out wherever they stand, and the rest is read as the octave.
    // Without digits the octave is 0, so "C" gives 24.
    juce::String octaveText;
    for (int i = 1; i < text.length(); ++i)
        if (const auto c = text[i]; c != 'b' && c != '#' && c != 's' && c != 'S')
            octaveText += juce::String::charToString (c);

    // Calculated in 64 bits because an octave near INT_MAX times 12 would overflow an int before
    // the limit applies.
    const juce::int64 note = 12 * ((juce::int64) readInteger (octaveText) + 2) + semitone + accidental;
    return (int) juce::jlimit ((juce::int64) 0, (juce::int64) 127, note);
}

//==============================================================================
void V2AnalysisEditor::openFile()
{
    FileChooserRequest request;
    request.title = "Audio Files";
    request.initialFile = PresetManager::getCommonDataFolder();
    request.patterns = formatManager.getWildcardForAllFormats();
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    fileChooser.open (this, request, [this] (const juce::Array<juce::File>& chosen) { onAudioFileChosen (chosen); });
}

void V2AnalysisEditor::onAudioFileChosen (const juce::Array<juce::File>& chosen)
{
    if (chosen.isEmpty())
        return;

    // A listener may delete this editor during the call; after that no member may be touched.
    const juce::Component::SafePointer<V2AnalysisEditor> self (this);
    listeners.call ([] (Listener& l) { l.audioFileChosen(); });
    if (self == nullptr)
        return;

    zeroSnap = true;
    normalize = false;
    autoPitch = true;
    openAudio (juce::URL (chosen.getFirst()));
}

std::optional<int> V2AnalysisEditor::noteInFileName (const juce::String& name)
{
    std::optional<int> note;
    // The iterator keeps positions inside this string, so it needs a named copy that outlives the
    // loop. The last match wins: "C1_lead_A3" gives 69. Letters inside words count as well, so
    // "Take2" gives the note of "e2", 52.
    const auto text = name.toStdString();
    for (std::sregex_iterator match (text.begin(), text.end(), noteNamePattern()), end; match != end; ++match)
        note = noteNumberFromName (juce::String::fromUTF8 (match->str().c_str()));
    return note;
}

// True means that the sample was loaded; the encoding started here can still fail later.
bool V2AnalysisEditor::openAudio (const juce::URL& url)
{
    if (! loadAudio (url))
        return false;
    startEncoding();
    return true;
}

bool V2AnalysisEditor::loadAudio (const juce::URL& url)
{
    // Only files on this machine: a remote address would be fetched by the framework.
    const auto file = SafePaths::localFileOf (url);
    juce::String error;
    const auto reader = AudioFileInput::open (file, formatManager, error);

    if (reader == nullptr || ! readSample (*reader, file))
    {
        if (error.isNotEmpty())
            juce::Logger::writeToLog ("Sample editor: " + error);
        showError ("Failed to load");
        return false;
    }
    return true;
}

bool V2AnalysisEditor::readSample (juce::AudioFormatReader& reader, const juce::File& file)
{
    const auto rate = reader.sampleRate;
    // The rate later divides marker positions to get seconds, so zero, infinity and NaN are
    // refused here.
    if (! std::isfinite (rate) || rate <= 0.0)
        return false;

    juce::String error;
    auto s = std::make_unique<AnalysisSample>();
    if (! AudioFileInput::readMono (reader, file, s->buffer, error))
    {
        juce::Logger::writeToLog ("Sample editor: " + error);
        return false;
    }
    s->length = s->buffer.getNumSamples();

    s->id = juce::Uuid().toString();
    s->filePath = file.getFullPathName();
    s->category = "Synth";
    s->sampleRate = (float) rate;
    s->bitsPerSample = (int) reader.bitsPerSample;
    s->numChannels = 1;
    s->rootNote = 69;
    s->loopType = 2;

    const auto& metadata = reader.metadataValues;
    // A missing key leaves the default in place, while a key whose text has no digits yields 0.
    const auto value = [&metadata] (const char* key) -> std::optional<int> {
        if (! metadata.containsKey (key))
            return std::nullopt;
        return readInteger (metadata[key]);
    };

    const auto unityNote = value ("MidiUnityNote");
    if (unityNote)
        s->rootNote = juce::jlimit (0, 127, *unityNote);
    if (const auto v = value ("LowNote"))
        s->lowNote = *v;
    if (const auto v = value ("HighNote"))
        s->highNote = *v;
    if (const auto v = value ("Start"))
        s->startPosition = *v;
    if (const auto v = value ("End"))
        s->endPosition = *v;

    // The first pair with both keys present wins and ends the search; half a pair is passed over.
    // Cue points come last, as a substitute for real loop entries.
    static const char* const loopPairs[][2] = { { "LoopStart", "LoopEnd" },
                                                { "Loop0Start", "Loop0End" },
                                                { "Loop1Start", "Loop1End" },
                                                { "Cue0Offset", "Cue1Offset" },
                                                { "Cue1Offset", "Cue2Offset" } };
    for (const auto& pair : loopPairs)
    {
        const auto first = value (pair[0]), second = value (pair[1]);
        if (first && second)
        {
            s->loopStart = *first;
            s->loopEnd = *second;
            s->loopType = 2;
            break;
        }
    }

    if (const auto v = value ("Gain"))
        s->gain = (float) *v;

    // The file name is consulted only without a unity note in the metadata; even a note of 0 there
    // takes precedence.
    if (! unityNote)
        if (const auto note = noteInFileName (file.getFileNameWithoutExtension()))
            s->rootNote = *note;

    // Markers from a file are kept inside the sample, the start before the end.
    const int last = s->length - 1;
    // An end of 0 stands for the whole length. It has to be replaced before the limits below,
    // which would otherwise turn it into one sample after the start.
    if (s->endPosition == 0)
        s->endPosition = s->length;
    // The start is limited first because the end's lower bound depends on it. With 1000 samples, a
    // start of 1200 and an end of 300 become 999 and 1000.
    s->startPosition = juce::jlimit (0, last, s->startPosition);
    s->endPosition = juce::jlimit (s->startPosition + 1, s->length, s->endPosition);
    s->loopStart = juce::jlimit (0, last, s->loopStart);
    s->loopEnd = juce::jlimit (0, last, s->loopEnd);
    // The loop end is an index of a sample, so it stops at length - 1. A reversed loop of 500 to
    // 200 collapses to 200 to 200.
    s->loopStart = juce::jmin (s->loopStart, s->loopEnd);

    // Loops found earlier belong to the previous sample, so both lists are emptied once the new
    // one is in place.
    setSample (std::move (s));
    foundLoops.clear();
    existingLoops.clear();

    if (editor != nullptr)
        editor->resetProcessor();

    zeroSnap = true;
    normalize = false;
    autoPitch = true;
    return true;
}
} // namespace quarn
