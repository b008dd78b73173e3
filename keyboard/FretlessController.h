#pragma once

class FretboardModel;
struct Fretless_state;

// Joins the fretboard model and the per-finger MIDI engine: for each finger event the model
// computes the pitch, the note mode picks the finger's poly group, and the engine writes the MIDI.
// Message thread only.
class FretlessController
{
public:
    // Boots the engine on channels 1 to 15 (the second to the sixteenth MIDI channel).
    FretlessController (FretboardModel& model, Fretless_state& engine);

    // Ends every sounding note, clears the model's fingers and boots the engine again.
    void reset();

    void setLegato (int value) { legato = value; }
    int getLegato() const { return legato; }
    // 2: every finger sounds; 1: one finger per row; otherwise one finger at a time.
    void setNoteMode (int mode) { groupingMode = mode; }
    int getNoteMode() const { return groupingMode; }

    void touch (int finger, int moving, float x, float y);
    void touchUp (int finger);

    // Moves every held finger again, so resting fingers keep gliding towards the scale, then
    // drains the engine's ring.
    void refresh();
    void drainMidi();

private:
    FretboardModel& model;
    Fretless_state& engine;
    float velocity = 1.0f;
    int legato = 0;
    int groupingMode = 0;
};
