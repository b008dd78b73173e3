#include "keyboard/FretlessScale.h"

#include <iterator>

namespace
{
// The keyboard's named scales in table order. The names double as the entries of the
// "fretless scale" choice list, which presets store as text: spelling and order are fixed.
const char* const scaleNames[] = {
    "chromatic",
    "lydian",
    "major",
    "mixolydian",
    "dorian",
    "aeolian",
    "phrygian",
    "locrian",
    "melodic minor",
    "melodic minor second mode",
    "lydian augmented",
    "lydian dominant",
    "melodic minor fifth mode",
    "locrian #2",
    "locrian major",
    "altered",
    "major pentatonic",
    "lydian pentatonic",
    "mixolydian pentatonic",
    "locrian pentatonic",
    "minor pentatonic",
    "minor six pentatonic",
    "minor hexatonic",
    "flat three pentatonic",
    "flat six pentatonic",
    "major flat two pentatonic",
    "whole tone pentatonic",
    "ionian pentatonic",
    "lydian #5 pentatonic",
    "lydian dominant pentatonic",
    "minor #7 pentatonic",
    "super locrian pentatonic",
    "in-sen",
    "iwato",
    "hirajoshi",
    "kumoijoshi",
    "pelog",
    "vietnamese 1",
    "vietnamese 2",
    "prometheus",
    "prometheus neopolitan",
    "ritusen",
    "scriabin",
    "piongio",
    "major blues",
    "minor blues",
    "composite blues",
    "augmented",
    "augmented heptatonic",
    "dorian #4",
    "lydian diminished",
    "whole tone",
    "leading whole tone",
    "harmonic minor",
    "lydian minor",
    "neopolitan",
    "neopolitan minor",
    "neopolitan major",
    "neopolitan major pentatonic",
    "romanian minor",
    "double harmonic lydian",
    "diminished",
    "harmonic major",
    "double harmonic major",
    "egyptian",
    "hungarian minor",
    "hungarian major",
    "oriental",
    "spanish",
    "spanish heptatonic",
    "flamenco",
    "balinese",
    "todi raga",
    "malkos raga",
    "kafi raga",
    "purvi raga",
    "persian",
    "bebop",
    "bebop dominant",
    "bebop minor",
    "bebop major",
    "bebop locrian",
    "minor bebop",
    "mystery #1",
    "enigmatic",
    "minor six diminished",
    "ionian augmented",
    "lydian #9",
    "ichikosucho",
    "six tone symmetric",
};

constexpr int scaleCount = static_cast<int> (std::size (scaleNames));
static_assert (scaleCount == 90, "the keyboard's scale table holds 90 named scales");
} // namespace

int FretlessScale::getScaleCount()
{
    return scaleCount;
}

std::string FretlessScale::getScaleName (int index)
{
    return scaleNames[index];
}
