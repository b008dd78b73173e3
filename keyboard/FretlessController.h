#pragma once

class FretboardModel;
struct Fretless_state;

// Interim form: the per-finger note logic arrives with the keyboard; the hub sets its modes.
class FretlessController
{
public:
    FretlessController (FretboardModel& m, Fretless_state& e) : model (m), engine (e) {}

    void setLegato (int value) { legato = value; }
    int getLegato() const { return legato; }
    void setNoteMode (int mode) { noteMode = mode; }
    int getNoteMode() const { return noteMode; }

private:
    [[maybe_unused]] FretboardModel& model;
    [[maybe_unused]] Fretless_state& engine;
    int legato = 0;
    int noteMode = 0;
};
