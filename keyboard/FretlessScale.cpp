/*
 * Parses a table of scale spellings into pitch classes and weights for the chosen scale and root.
 * The constructor and both setters lead to rebuild(), which works from the stored scale index and
 * root note, so either can change without the other being given again. It refills the pitchClasses
 * list and the model together under the model's drawing lock, so a reader holding that lock finds
 * the two in step.
 */
#include "keyboard/FretlessScale.h"

#include "keyboard/ScaleQuantizer.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace
{
struct NamedScale
{
    const char* name;
    const char* spelling; // degree tokens 1..7, each with an optional "b", "#" or "A"
};

// The names double as the entries of the "fretless scale" choice list, which presets store as
// text: spelling and order are fixed.
const NamedScale scales[] = {
    { "chromatic", "1 1# 2 2# 3 4 4# 5 5# 6 6# 7" },
    { "lydian", "1 2 3 4# 5 6 7" },
    { "major", "1 2 3 4 5 6 7" },
    { "mixolydian", "1 2 3 4 5 6 7b" },
    { "dorian", "1 2 3b 4 5 6 7b" },
    { "aeolian", "1 2 3b 4 5 6b 7b" },
    { "phrygian", "1 2b 3b 4 5 6b 7b" },
    { "locrian", "1 2b 3b 4 5b 6b 7b" },
    { "melodic minor", "1 2 3b 4 5 6 7" },
    { "melodic minor second mode", "1 2b 3b 4 5 6 7b" },
    { "lydian augmented", "1 2 3 4# 5A 6 7" },
    { "lydian dominant", "1 2 3 4# 5 6 7b" },
    { "melodic minor fifth mode", "1 2 3 4 5 6b 7b" },
    { "locrian #2", "1 2 3b 4 5b 6b 7b" },
    { "locrian major", "1 2 3 4 5b 6b 7b" },
    { "altered", "1 2b 3b 3 5b 6b 7b" },
    { "major pentatonic", "1 2 3 5 6" },
    { "lydian pentatonic", "1 3 4# 5 7" },
    { "mixolydian pentatonic", "1 3 4 5 7b" },
    { "locrian pentatonic", "1 3b 4 5b 7b" },
    { "minor pentatonic", "1 3b 4 5 7b" },
    { "minor six pentatonic", "1 3b 4 5 6" },
    { "minor hexatonic", "1 2 3b 4 5 7" },
    { "flat three pentatonic", "1 2 3b 5 6" },
    { "flat six pentatonic", "1 2 3 5 6b" },
    { "major flat two pentatonic", "1 2b 3 5 6" },
    { "whole tone pentatonic", "1 3 5b 6b 7b" },
    { "ionian pentatonic", "1 3 4 5 7" },
    { "lydian #5 pentatonic", "1 3 4# 5A 7" },
    { "lydian dominant pentatonic", "1 3 4# 5 7b" },
    { "minor #7 pentatonic", "1 3b 4 5 7" },
    { "super locrian pentatonic", "1 3b 4d 5b 7b" },
    { "in-sen", "1 2b 4 5 7b" },
    { "iwato", "1 2b 4 5b 7b" },
    { "hirajoshi", "1 2 3b 5 6b" },
    { "kumoijoshi", "1 2b 4 5 6b" },
    { "pelog", "1 2b 3b 5 6b" },
    { "vietnamese 1", "1 3b 4 5 6b" },
    { "vietnamese 2", "1 3b 4 5 7b" },
    { "prometheus", "1 2 3 4# 6 7b" },
    { "prometheus neopolitan", "1 2b 3 4# 6 7b" },
    { "ritusen", "1 2 4 5 6" },
    { "scriabin", "1 2b 3 5 6" },
    { "piongio", "1 2 4 5 6 7b" },
    { "major blues", "1 2 3b 3 5 6" },
    { "minor blues", "1 3b 4 5b 5 7b" },
    { "composite blues", "1 2 3b 3 4 5b 5 6 7b" },
    { "augmented", "1 2A 3 5 5A 7" },
    { "augmented heptatonic", "1 2A 3 4 5 5A 7" },
    { "dorian #4", "1 2 3b 4# 5 6 7b" },
    { "lydian diminished", "1 2 3b 4# 5 6 7" },
    { "whole tone", "1 2 3 4# 5A 7b" },
    { "leading whole tone", "1 2 3 4# 5A 7b 7" },
    { "harmonic minor", "1 2 3b 4 5 6b 7" },
    { "lydian minor", "1 2 3 4# 5 6b 7b" },
    { "neopolitan", "1 2b 3b 4 5 6b 7" },
    { "neopolitan minor", "1 2b 3b 4 5 6b 7b" },
    { "neopolitan major", "1 2b 3b 4 5 6 7" },
    { "neopolitan major pentatonic", "1 3 4 5b 7b" },
    { "romanian minor", "1 2 3b 5b 5 6 7b" },
    { "double harmonic lydian", "1 2b 3 4# 5 6b 7" },
    { "diminished", "1 2 3b 4 5b 6b 6 7" },
    { "harmonic major", "1 2 3 4 5 6b 7" },
    { "double harmonic major", "1 2b 3 4 5 6b 7" },
    { "egyptian", "1 2 4 5 7b" },
    { "hungarian minor", "1 2 3b 4# 5 6b 7" },
    { "hungarian major", "1 2A 3 4# 5 6 7b" },
    { "oriental", "1 2b 3 4 5b 6 7b" },
    { "spanish", "1 2b 3 4 5 6b 7b" },
    { "spanish heptatonic", "1 2b 3b 3 4 5 6b 7b" },
    { "flamenco", "1 2b 3b 3 4# 5 7b" },
    { "balinese", "1 2b 3b 4 5 6b 7" },
    { "todi raga", "1 2b 3b 4# 5 6b 7" },
    { "malkos raga", "1 3b 4 6b 7b" },
    { "kafi raga", "1 3b 3 4 5 6 7b 7" },
    { "purvi raga", "1 2b 3 4 4# 5 6b 7" },
    { "persian", "1 2b 3 4 5b 6b 7" },
    { "bebop", "1 2 3 4 5 6 7b 7" },
    { "bebop dominant", "1 2 3 4 5 6 7b 7" },
    { "bebop minor", "1 2 3b 3 4 5 6 7b" },
    { "bebop major", "1 2 3 4 5 5A 6 7" },
    { "bebop locrian", "1 2b 3b 4 5b 5 6b 7b" },
    { "minor bebop", "1 2 3b 4 5 6b 7b 7" },
    { "mystery #1", "1 2b 3 5b 6b 7b" },
    { "enigmatic", "1 2b 3 5b 6b 7b 7" },
    { "minor six diminished", "1 2 3b 4 5 6b 6 7" },
    { "ionian augmented", "1 2 3 4 5A 6 7" },
    { "lydian #9", "1 2b 3 4# 5 6 7" },
    { "ichikosucho", "1 2 3 4 5b 5 6 7" },
    { "six tone symmetric", "1 2b 3 4 5A 6" },
};

// The index checks below rely on this count, so valid indices run from 0 to 89. Adding or removing
// a scale means changing the assertion too.
constexpr int scaleCount = static_cast<int> (std::size (scales));
static_assert (scaleCount == 90, "the keyboard's scale table holds 90 named scales");

// Black keys weigh more than white ones; the root weighs most.
constexpr int pitchClassWeights[12] = { 2, 3, 2, 3, 2, 2, 3, 2, 3, 2, 3, 2 };
// FretlessKeyboardGeometry recognises roots by this same 4 and black keys by the 3 in the table
// above, so the numbers have to change in both places.
constexpr int rootWeight = 4;
} // namespace

FretlessScale::FretlessScale (ScaleQuantizer& quantizer) : model (quantizer)
{
    rebuild();
}

int FretlessScale::getScaleCount()
{
    return scaleCount;
}

std::string FretlessScale::getScaleName (int index)
{
    return index >= 0 && index < scaleCount ? scales[index].name : std::string();
}

void FretlessScale::setScale (int index)
{
    // A bad index leaves the current scale and the model as they were, which lets rebuild() index
    // the table without a check of its own.
    if (index < 0 || index >= scaleCount)
        return;

    scaleIndex = index;
    rebuild();
}

void FretlessScale::setRootNote (int root)
{
    rootNote = root;
    rebuild();
}

void FretlessScale::rebuild()
{
    // One lock for the whole rebuild: a drawing copy sees the old scale or the new one.
    const std::lock_guard<std::mutex> guard (model.getDrawingLock());
    // A C++ remainder keeps the sign of the dividend, so -1 % 12 is -1; adding 12 and taking the
    // remainder again gives 11. A root of 62 becomes 2.
    const int root = ((rootNote % 12) + 12) % 12;
    int weights[12];
    std::copy (std::begin (pitchClassWeights), std::end (pitchClassWeights), std::begin (weights));
    // Only the local copy changes, so the next rebuild starts from the plain weights again. With
    // root 1, pitch class 1 gets 4 in place of its usual 3.
    weights[root] = rootWeight;

    const std::string_view spelling = std::string_view (scales[scaleIndex].spelling).substr (0, 128);

    // The list and the model restart together, or degrees of the previous scale would remain.
    // std::mutex is not recursive, so clear() and addDegree() must not take the drawing lock
    // themselves.
    pitchClassCount = 0;
    model.clear();

    // The limit of 12 keeps the writes inside pitchClasses; the chromatic spelling fills it
    // exactly.
    for (size_t start = 0; start < spelling.size() && pitchClassCount < 12;)
    {
        // For the last token find() returns npos, the largest size_t, so min() picks the end of
        // the text; start then moves past it and the loop ends.
        const size_t end = std::min (spelling.find (' ', start), spelling.size());
        const auto token = spelling.substr (start, end - start);
        start = end + 1;
        // Two spaces in a row would give an empty token, on which back() is undefined.
        if (token.empty())
            continue;

        const char last = token.back();
        const int accidental = last == 'b' ? -1 : (last == '#' || last == 'A') ? 1 : 0;
        int degree = 0;
        for (size_t i = 0; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
            degree = degree * 10 + (token[i] - '0');

        // Degrees 1..7 land on 0, 2, 4, 5, 7, 9, 11 above the root: the major scale.
        const int semitones = (degree * 12) / 7 + root + accidental - 1;
        // Token "7" on root 7 gives 12 + 7 + 0 - 1 = 18, which wraps to 6; "3b" on root 2 gives 5
        // + 2 - 1 - 1 = 5.
        const int pitchClass = ((semitones % 12) + 12) % 12;

        // Stored in spelling order from the root, not sorted: major on root 7 gives 7, 9, 11, 0,
        // 2, 4, 6. Repeated pitch classes would not be merged.
        pitchClasses[pitchClassCount++] = pitchClass;
        model.addDegree ((float) pitchClass, weights[pitchClass]);
    }
}
