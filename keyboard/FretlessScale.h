#pragma once

#include <string>

class FretboardModel;

// The keyboard's scale: a named scale from the keyboard's table and a root note.
class FretlessScale
{
public:
    explicit FretlessScale (FretboardModel& m) : model (m) {}

    // The number of named scales in the keyboard's table (90).
    static int getScaleCount();
    // The name of scale index (0 .. getScaleCount() - 1); callers pass valid indexes only.
    static std::string getScaleName (int index);

    // Indexes outside the table are ignored.
    void setScaleIndex (int index)
    {
        if (index >= 0 && index < getScaleCount())
            scaleIndex = index;
        rebuild();
    }

    int getScaleIndex() const { return scaleIndex; }
    void setRootNote (int note) { rootNote = note; }
    int getRootNote() const { return rootNote; }

    void rebuild() {}

private:
    [[maybe_unused]] FretboardModel& model;
    int scaleIndex = 0;
    int rootNote = 0;
};
