#pragma once

#include <string>

class ScaleQuantizer;

// The keyboard's scale: one of 90 named scales and a root note, turned into the pitch classes of
// the quantiser it is bound to (the fretboard model). A rebuild holds the quantiser's drawing lock
// throughout, so the renderer copies the pitch classes here and the quantiser's degrees as one.
class FretlessScale
{
public:
    explicit FretlessScale (ScaleQuantizer& quantizer);

    // The number of named scales in the keyboard's table (90).
    static int getScaleCount();
    // The name of scale index; empty for an index outside the table.
    static std::string getScaleName (int index);

    // Indexes outside the table are ignored.
    void setScale (int index);
    void setRootNote (int root);
    void rebuild();

    int getScaleIndex() const { return scaleIndex; }
    int getRootNote() const { return rootNote; }
    const int* getPitchClasses() const { return pitchClasses; }
    int getPitchClassCount() const { return pitchClassCount; }

private:
    ScaleQuantizer& model;
    int pitchClasses[12] {};
    int pitchClassCount = 0;
    int scaleIndex = 0;
    int rootNote = 0;
};
