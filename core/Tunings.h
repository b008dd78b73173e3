#pragma once

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

// Scala scales and keyboard mappings turned into a per-note frequency ratio table. Numbers are read
// independently of the process locale: hosts may set one whose decimal point is not '.'.
namespace Tunings
{
// Frequency of MIDI note 0; every ratio of the table is relative to it.
inline constexpr double midiZeroFrequency = 8.17579891564371;

class TuningError : public std::exception
{
public:
    explicit TuningError (std::string text) : message (std::move (text)) {}
    const char* what() const noexcept override { return message.c_str(); }

private:
    std::string message;
};

struct ScaleTone
{
    static constexpr int kindCents = 0;
    static constexpr int kindRatio = 1;

    int kind = kindRatio;
    double cents = 0.0;
    std::int64_t denominator = 1;
    std::int64_t numerator = 1;
    std::string text = "1/1";
    double value = 1.0; // octaves above the root, plus one
    int line = 0;
};

struct ScaleDefinition
{
    std::string name = "empty scale";
    std::string description;
    std::string rawText;
    int count = 0;
    std::vector<ScaleTone> tones;
};

struct KeyMapping
{
    KeyMapping();

    int size = 0;
    int firstNote = 0;
    int lastNote = 127;
    int middleNote = 60;
    int referenceNote = 60;
    double referenceFrequency = 261.62556530059874;
    double referenceRatio = 32.0;
    int octaveDegree = 0;
    std::vector<int> keys;
    std::string rawText;
    std::string name;
};

ScaleDefinition readScala (std::istream& input);
ScaleDefinition parseScalaText (const std::string& text);
ScaleTone parseTone (const std::string& line, int lineNumber);
double parseCents (const std::string& text);

// The built-in 12-tone equal temperament scale text.
const std::string& twelveToneEqualTemperamentText();
} // namespace Tunings

// Ratio to MIDI note 0 for 512 positions; position i stands for MIDI note i - 256.
class TuningTable
{
public:
    static constexpr int numPositions = 512;
    static constexpr int positionOffset = 256;

    TuningTable (const Tunings::ScaleDefinition& scale, const Tunings::KeyMapping& mapping);

    double ratio (int midiNote) const noexcept { return ratios[clampPosition (midiNote)]; }
    double log2Ratio (int midiNote) const noexcept { return log2Ratios[clampPosition (midiNote)]; }
    int scalePosition (int midiNote) const noexcept { return scalePositions[clampPosition (midiNote)]; }

    Tunings::ScaleDefinition scale;
    Tunings::KeyMapping mapping;
    double ratios[numPositions] {};
    double log2Ratios[numPositions] {};
    int scalePositions[numPositions] {};

private:
    static int clampPosition (int midiNote) noexcept
    {
        const int position = midiNote + positionOffset;
        return position < 0 ? 0 : (position >= numPositions ? numPositions - 1 : position);
    }
};
