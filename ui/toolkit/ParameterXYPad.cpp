/*
 * Shows and edits two parameters as one handle on a square grid, with the vertical axis flipped so
 * that larger values sit higher. The handle position is the shared state: mouse handlers change it
 * and push it to the parameters, while parameter changes reach it through the hand-off and
 * handleMessage(). Incoming MIDI also moves it, for display only, when an enabled modulation route
 * aims at either axis. The morph mode decides whether the handle roams the whole pad or is tied to
 * a centre column, and which map is painted beneath it.
 */
#include "ui/toolkit/ParameterXYPad.h"

#include "core/LinearMorph.h"
#include "core/PluginProcessor.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/LookAndFeel.h"

#include <optional>
#include <tuple>

namespace quarn
{
namespace
{
    // The order has to match the indices vectorX, vectorY, models and morphLinear, because the
    // constructor fills the parameters array from this list by position.
    constexpr const char* boundIds[] = { "vector x", "vector y", "models", "morph linear" };

    // The value "vector y" takes at the top edge: one grid step below 1.
    constexpr float topRow = 126.0f / 127.0f;
} // namespace

V2ParameterXYPad::V2ParameterXYPad (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p)
    : editor (e), processor (p), handOff ([this] (int index, float value) { handleMessage (AsyncCreateMessage (index, value)); })
{
    auto& tree = processor->getValueTreeState();
    for (int i = 0; i < numBound; ++i)
    {
        auto* parameter = tree.getParameter (boundIds[i]);
        jassert (parameter != nullptr);
        parameters[(size_t) i] = parameter;
        handOff.watch (parameter->getParameterIndex());
        parameter->addListener (this);
    }
    // These lookups may yield null, which midiMessagesReceived() checks before using an entry.
    for (int k = 0; k < (int) controllerIds.size(); ++k)
        controllerIds[(size_t) k] = tree.getParameter ("MM" + juce::String (k) + " cc");

    handleX = parameters[vectorX]->getValue() * gridSize;
    // Screen coordinates grow downwards, so the value is flipped: a "vector y" of 0.25 puts the
    // handle three quarters of the way down.
    handleY = gridSize - parameters[vectorY]->getValue() * gridSize;
    auto* mode = parameters[morphLinear];
    // Runs after the handle is read from the parameters, so a column mode can replace the
    // horizontal position with the centre column.
    setMorphMode ((float) (int) mode->convertFrom0to1 (mode->getValue()));

    // The editor may be null; the pad then gets no editor callbacks, and the destructor makes the
    // same check.
    if (editor != nullptr)
        editor->addListener (this);
}

V2ParameterXYPad::~V2ParameterXYPad()
{
    if (editor != nullptr)
        editor->removeListener (this);
    for (auto* parameter : parameters)
        parameter->removeListener (this);
}

void V2ParameterXYPad::setMorphMode (float mode)
{
    // Any mode but 0 pins the handle to the centre column. Returning to 0 leaves it there until a
    // new horizontal position arrives.
    morphMode = mode;
    if (morphMode != 0.0f)
        handleX = centreColumn;
}

void V2ParameterXYPad::pushToParameters()
{
    // Callers must hold a change gesture open on both axes. In a column mode the centre value is
    // written whatever column the mouse is in.
    const float x = morphMode == 0.0f ? handleX / gridSize : centreColumn / gridSize;
    // At handleY 0 the flip would give exactly 1, so the top edge writes topRow instead. Halfway
    // down, the result is 0.5.
    const float y = handleY > 0.0f ? (gridSize - handleY) / gridSize : topRow;
    parameters[vectorX]->setValueNotifyingHost (x);
    parameters[vectorY]->setValueNotifyingHost (y);
}

//==============================================================================
void V2ParameterXYPad::mouseDown (const juce::MouseEvent& event)
{
    processor->beginUndoStep();

    const bool wasDragging = dragging;
    dragging = false;

    // The handle is scaled from grid units to pixels, as the mouse position is in pixels.
    const int hx = (int) ((float) getWidth() / gridSize * handleX);
    const int hy = (int) ((float) getHeight() / gridSize * handleY);
    const auto e = event.getPosition();
    // The grab area is a square that includes its left and top edges but not its right and bottom
    // ones. A press outside it opens no gesture, so the handle never jumps to the mouse.
    if (hx - grabDistance <= e.x && e.x < hx + grabDistance && hy - grabDistance <= e.y && e.y < hy + grabDistance)
    {
        dragging = true;
        parameters[vectorX]->beginChangeGesture();
        parameters[vectorY]->beginChangeGesture();
    }

    if (dragging != wasDragging)
        repaint();
}

void V2ParameterXYPad::mouseDrag (const juce::MouseEvent& event)
{
    if (! dragging)
        return;

    const int w = getWidth(), h = getHeight();
    const auto e = event.getPosition();
    // The mouse may leave the pad during a drag, so its position is limited first: on a pad 200
    // pixels wide, x = 260 counts as 200 and gives the full gridSize. The cast then drops
    // fractions, leaving whole grid units.
    handleX = (float) (int) (gridSize / (float) w * (float) juce::jlimit (0, w, e.x));
    handleY = (float) (int) (gridSize / (float) h * (float) juce::jlimit (0, h, e.y));
    pushToParameters();
    repaint();
}

void V2ParameterXYPad::mouseUp (const juce::MouseEvent&)
{
    // A press that missed the handle began no gesture, so there is none to end here.
    if (! dragging)
        return;

    // The final position is written while the gestures are still open, so it belongs to the same
    // drag for the host.
    pushToParameters();
    dragging = false;
    parameters[vectorX]->endChangeGesture();
    parameters[vectorY]->endChangeGesture();
    repaint();
}

void V2ParameterXYPad::mouseDoubleClick (const juce::MouseEvent&)
{
    handleX = parameters[vectorX]->getDefaultValue() * gridSize;
    handleY = gridSize - parameters[vectorY]->getDefaultValue() * gridSize;

    // JUCE calls this after the second click's mouseUp(), when a drag's gestures are already
    // closed, so the reset needs its own pair. The undo step comes from that click's mouseDown().
    parameters[vectorX]->beginChangeGesture();
    parameters[vectorY]->beginChangeGesture();
    pushToParameters();
    parameters[vectorX]->endChangeGesture();
    parameters[vectorY]->endChangeGesture();
    repaint();
}

//==============================================================================
void V2ParameterXYPad::parameterValueChanged (int parameterIndex, float newValue) { handOff.parameterChanged (parameterIndex, newValue); }

void V2ParameterXYPad::handleMessage (const juce::Message& message)
{
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    if (change == nullptr)
        return;

    // The new values are normalised and only update the handle; nothing is written back, so a
    // change from the host cannot loop. The horizontal value is ignored while a column mode pins
    // the handle.
    if (change->parameterIndex == parameters[vectorX]->getParameterIndex())
        handleX = morphMode != 0.0f ? centreColumn : change->newValue * gridSize;
    else if (change->parameterIndex == parameters[vectorY]->getParameterIndex())
        handleY = gridSize - change->newValue * gridSize;
    else if (change->parameterIndex == parameters[morphLinear]->getParameterIndex())
        setMorphMode (parameters[morphLinear]->convertFrom0to1 (change->newValue));

    // A change of "models" alters no handle state but still needs this repaint, because
    // getHandleColour() reads that parameter.
    repaint();
}

//==============================================================================
void V2ParameterXYPad::midiMessagesReceived (std::vector<juce::MidiMessage> messages)
{
    // The routes are read once per tick, and only when something played could move the handle.
    std::optional<ModulationMatrix::SourceTable> table;
    const auto show = [&] (int source, int value) {
        if (! table.has_value())
            table = processor->getModulationSources();
        showModulation (*table, source, value);
    };

    for (const auto& m : messages)
    {
        // JUCE treats a note-on with velocity 0 as a note-off, so such a message takes the next
        // branch and shows a release velocity of 0.
        if (m.isNoteOn())
        {
            show (Sources::midiNote, m.getNoteNumber());
            show (Sources::velocity, m.getVelocity());
        }
        else if (m.isNoteOff())
            show (Sources::releaseVelocity, m.getVelocity());
        else if (m.isAftertouch())
            show (Sources::aftertouch, m.getAfterTouchValue());
        else if (m.isChannelPressure())
            show (Sources::channelPressure, m.getChannelPressureValue());
        else if (m.isController())
        {
            const int number = m.getControllerNumber(), value = m.getControllerValue();
            switch (number)
            {
                case 1: show (Sources::modWheel, value); break;
                case 7: show (Sources::volume, value); break;
                case 11: show (Sources::expression, value); break;
                case 74: show (Sources::slide, value); break;
                default:
                    // Reached only by controllers without a fixed source above. If "MM2 cc" is set
                    // to 20, controller 20 shows source cc1 + 2; several entries with the same
                    // number are each shown, the last one winning.
                    for (int k = 0; k < (int) controllerIds.size(); ++k)
                        if (auto* id = controllerIds[(size_t) k]; id != nullptr && (int) id->convertFrom0to1 (id->getValue()) == number)
                            show (Sources::cc1 + k, value);
                    break;
            }
        }
    }
}

void V2ParameterXYPad::showModulation (const ModulationMatrix::SourceTable& table, int source, int value)
{
    const auto& row = table[(size_t) source];
    // The source's lookup table maps the 7-bit MIDI value to a position along the axis; the index
    // is limited to 0 to 127 before the read.
    const float t = row.generator.lookup[(size_t) juce::jlimit (0, 127, value)];
    for (const auto& route : row.routes)
    {
        if (! route.enabled)
            continue;
        // One source may have routes to both axes and then moves both. The parameters stay
        // untouched, and routes to other destinations skip the repaint.
        if (route.destination_index == Destinations::morphVectorX)
            handleX = t * gridSize;
        else if (route.destination_index == Destinations::morphVectorY)
            handleY = gridSize - t * gridSize;
        else
            continue;
        repaint();
    }
}

//==============================================================================
juce::Point<int> V2ParameterXYPad::getHandleCentre() const
{
    const int w = getWidth(), h = getHeight();
    const int px = (int) (handleX * (float) w / gridSize);
    const int py = (int) (handleY * (float) h / gridSize);
    // The handle has a radius of 8 and the frame a thickness of 2, so the centre stays 10 pixels
    // from the edges: on a width of 200, a position of 200 becomes 190. The lower limit is tested
    // first because on pads under 20 pixels the two limits cross, which jlimit does not allow.
    return { px < 10 ? 10 : juce::jmin (px, w - 10), py < 10 ? 10 : juce::jmin (py, h - 10) };
}

juce::Colour V2ParameterXYPad::getHandleColour() const
{
    const auto centre = getHandleCentre();
    const float w = (float) getWidth(), h = (float) getHeight();

    // A pad of 10 pixels or less would divide by zero or less: the proportions stay within 0..1.
    const auto proportion = [] (float position, float extent) {
        return extent > 0.0f ? juce::jlimit (0.0f, 1.0f, position / extent) : 0.0f;
    };
    // The centre reaches at most h - 10, so dividing by that gives 1 at the bottom. With a height
    // of 210 the values run from 10 / 200 = 0.05 to 200 / 200 = 1.
    float ry = proportion ((float) centre.y, h - 10.0f);
    float rx = 0.0f;

    if (morphMode == 0.0f)
        rx = proportion ((float) centre.x, w - 10.0f);
    else if ((int) parameters[models]->convertFrom0to1 (parameters[models]->getValue()) == 4)
    {
        // Down the column the colour runs A, B, C, D.
        std::tie (rx, ry) = linearMorphPosition (ry);
    }

    // Blends the four corner colours, first along the top and bottom edges, then between them. In
    // a column mode without four models rx stays 0, so the colour runs straight from source1 to
    // source4.
    const auto top = getThemeColour ("source1").interpolatedWith (getThemeColour ("source2"), rx);
    const auto bottom = getThemeColour ("source4").interpolatedWith (getThemeColour ("source3"), rx);
    return top.interpolatedWith (bottom, ry);
}

void V2ParameterXYPad::drawMap (juce::Graphics& g) const
{
    const int w = getWidth(), h = getHeight();
    const int hw = w / 2, hh = h / 2;
    const auto line = [&g] (int x0, int y0, int x1, int y1) { g.drawLine ((float) x0, (float) y0, (float) x1, (float) y1, 2.0f); };
    const auto letter = [&g] (const char* text, const char* colour, int x, int y) {
        g.setColour (getThemeColour (colour));
        g.drawText (text, x, y, 20, 20, juce::Justification::centred, false);
    };

    g.setColour (getThemeColour ("separator"));
    if (morphMode == 0.0f)
    {
        // The tick length follows the width and is truncated before the multiplication: a width of
        // 250 gives 8 * 2 = 16 pixels, and below 100 pixels it is 0.
        const int o = 8 * (int) (0.01 * w);
        line (hw - o, hh, hw + o, hh);
        line (hw, hh - o, hw, hh + o);
        line (hw, 0, hw, o);
        line (hw, h, hw, h - o);
        line (0, hh, o, hh);
        line (w, hh, w - o, hh);
    }
    else
        line (hw - 1, 0, hw - 1, h);

    g.setFont (getSharedFont (16.0f));
    if (morphMode == 0.0f)
    {
        letter ("A", "source1", 0, 0);
        letter ("B", "source2", w - 20, 0);
        letter ("C", "source3", w - 20, h - 20);
        letter ("D", "source4", 0, h - 20);
    }
    else if (morphMode == 1.0f)
    {
        letter ("A", "source1", hw, 0);
        // The letter boxes are 20 pixels high, so the lower two are shifted up by that much: at a
        // height of 200 the letters start at 0, 50, 130 and 180.
        letter ("B", "source2", hw, (int) (0.25 * h));
        letter ("C", "source3", hw, (int) (h - 0.25 * h) - 20);
        letter ("D", "source4", hw, h - 20);
    }
    else
    {
        letter ("A", "source1", hw, 0);
        letter ("D", "source4", hw, h - 20);
    }
}

void V2ParameterXYPad::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.setColour (getThemeColour ("waveBackground"));
    // Tiny pads would give a negative size here, so it is held at 0 or more.
    g.fillRect (10, 10, juce::jmax (0, w - 20), juce::jmax (0, h - 20));

    g.setOpacity (1.0f);
    g.setColour (getThemeColour ("black"));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h), 2.0f);

    // From mode 3 upwards only the background and frame appear, with neither map nor handle.
    if (morphMode >= 3.0f)
        return;

    drawMap (g);

    const auto centre = getHandleCentre().toFloat();
    g.setColour (getHandleColour());
    g.fillEllipse (centre.x - 8.0f, centre.y - 8.0f, 16.0f, 16.0f);
}
} // namespace quarn
