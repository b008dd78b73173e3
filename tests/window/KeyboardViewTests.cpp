#include "keyboard/FretlessKeyboard.h"
#include "keyboard/FretlessKeyboardGeometry.h"
#include "support/EditorHarness.h"
#include "support/KeyboardMidi.h"
#include "support/ToneAnalysis.h"
#include "support/UiSnapshot.h"
#include "ui/toolkit/AlertDialog.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumivane::test;
using namespace keyboard_test;
using namespace juce::gl;

namespace
{
constexpr juce::uint8 cream[] = { 222, 214, 150 };
constexpr juce::uint8 rootRed[] = { 113, 36, 51 };
constexpr juce::uint8 purple[] = { 108, 60, 140 };

bool near (juce::Colour c, const juce::uint8 (&rgb)[3], int tolerance = 6)
{
    return std::abs (c.getRed() - rgb[0]) <= tolerance && std::abs (c.getGreen() - rgb[1]) <= tolerance
        && std::abs (c.getBlue() - rgb[2]) <= tolerance;
}

bool isBlack (juce::Colour c) { return c.getRed() < 8 && c.getGreen() < 8 && c.getBlue() < 8; }

// The badges of the note names: violet, or the white of the letters.
bool isLabelPixel (juce::Colour c)
{
    const bool violet = c.getBlue() > 150 && c.getRed() > 90 && c.getRed() < 170 && c.getGreen() < 100;
    const bool white = c.getRed() > 220 && c.getGreen() > 220 && c.getBlue() > 220;
    return violet || white;
}

// The keyboard view with the real processor and editor, in a window of its own under the test
// program's X server, sized and told its size as the standalone layout does.
struct KeyboardWindow : ::testing::Test
{
    static constexpr int width = 650, height = 300;

    // The plug-in layout: the keyboard layout's own keyboard would drive the same engine.
    const ScopedStandaloneProgram program { { "--no-keyboard" } };
    EditorHarness h;
    juce::Component holder;
    std::unique_ptr<quarn::V2FretlessKeyboard> view;
    juce::DocumentWindow window { "Keyboard", juce::Colours::black, 0 };

    void SetUp() override
    {
        // Chromatic from C, octave 3: base note B (47), 13 wide, one row.
        set ("fretless scale", 0.0f);
        set ("fretless root note", 0.0f);
        set ("fretless octave", 3.0f);
        set ("fretless base note", 11.0f);
        set ("fretless width", 13.0f);
        set ("fretless height", 1.0f);
        ASSERT_EQ (model().getBaseNote(), 47);

        holder.setSize (width, height);
        openView();
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (&holder, true);
        window.setTopLeftPosition (40, 40);
        window.setVisible (true);
        ASSERT_TRUE (UiDriver::pumpUntil ([this] { return window.isShowing() && view->getCachedComponentImage() != nullptr; }));
        // The X server's own pointer waits outside the window: its events would reach the view
        // as the mouse's, with whatever buttons the synthetic pointers hold. Fingers that stay down
        // while the loop runs use the second pointer, which the server's events never reach.
        juce::Desktop::setMousePosition ({ 1590, 1190 });
        settle();
    }

    // Lets a refresh drain what the engine wrote (a new renderer's reset) and throws it away. On
    // a loaded machine the view's first refresh may come late: wait until the reset has arrived.
    void settle()
    {
        for (int tries = 0; tries < 50 && takeMidi().empty(); ++tries)
            UiDriver::pump (100);
        UiDriver::pump (150);
        takeMidi();
    }

    void TearDown() override
    {
        view.reset();
        window.clearContentComponent();
    }

    void set (const char* id, float plain) { setPlain (h.processor(), id, plain); }
    FretboardModel& model() { return h.processor().getSynth().getFretboardModel(); }

    void openView()
    {
        view = std::make_unique<quarn::V2FretlessKeyboard> (h.editor.get(), &h.processor());
        holder.addAndMakeVisible (*view);
        view->setBounds (holder.getLocalBounds());
        view->setViewSize ((float) width, (float) height);
    }

    bool renders() { return view->getCachedComponentImage() != nullptr && view->isRenderingActive(); }

    // One frame drawn by the view on the render thread, read back from the context, top row first.
    juce::Image frame (const juce::String& name)
    {
        juce::Image image (juce::Image::RGB, width, height, true);
        std::vector<juce::uint8> pixels ((size_t) (width * height * 4));
        view->getContext().executeOnGLThread (
            [&] (juce::OpenGLContext&) {
                glBindFramebuffer (GL_FRAMEBUFFER, 0);
                view->renderOpenGL();
                glFinish();
                glPixelStorei (GL_PACK_ALIGNMENT, 1);
                glReadPixels (0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            },
            true);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto* p = &pixels[(size_t) (((height - 1 - y) * width + x) * 4)];
                image.setPixelAt (x, y, juce::Colour (p[0], p[1], p[2]));
            }
        writeImage (image, name);
        return image;
    }

    // The keyboard MIDI the next block carries.
    Stream takeMidi() { return toStream (h.host.process (h.host.blockSize)); }

    // Pixel coordinates of a point of the surface (x right, y up, both 0..1).
    static int column (float x) { return juce::jlimit (0, width - 1, (int) (x * width)); }
    static int row (float y) { return juce::jlimit (0, height - 1, height - 1 - (int) (y * height)); }

    // A row of pixels just inside the bottom rim of the key boxes (boxes span 0.01 .. 0.99 of a
    // single row).
    static constexpr int bottomRimRow = height - 1 - 3;

    // The runs of coloured pixels along a row of the frame: where the key boxes are.
    static std::vector<juce::Range<int>> runsAlong (const juce::Image& image, int y)
    {
        std::vector<juce::Range<int>> runs;
        int start = -1;
        for (int x = 0; x <= width; ++x)
        {
            const bool lit = x < width && ! isBlack (image.getPixelAt (x, y));
            if (lit && start < 0)
                start = x;
            if (! lit && start >= 0)
            {
                runs.emplace_back (start, x);
                start = -1;
            }
        }
        return runs;
    }

    static int labelPixelsInCell (const juce::Image& image, int k, int cells = 13)
    {
        const int cx = column (((float) k + 0.5f) / (float) cells), cy = height / 2;
        int count = 0;
        for (int y = cy - 6; y <= cy + 6; ++y)
            for (int x = cx - 6; x <= cx + 6; ++x)
                count += isLabelPixel (image.getPixelAt (x, y)) ? 1 : 0;
        return count;
    }

    // What the renderer would draw now, from the same copy a frame takes.
    std::unique_ptr<quarn::FretlessKeyboardGeometry> drawing()
    {
        auto geometry = std::make_unique<quarn::FretlessKeyboardGeometry>();
        geometry->capture (model(), h.processor().getSynth().getFretlessScale());
        return geometry;
    }
};

float noteAt (int cell) { return 47.0f + (float) cell; }
} // namespace

TEST_F (KeyboardWindow, ChromaticKeyBoxesSitInTheirCellsWithRimsByPitchClassAndALabelInEveryCell)
{
    const auto image = frame ("keyboard-chromatic");

    const auto runs = runsAlong (image, bottomRimRow);
    ASSERT_EQ (runs.size(), 13u);
    for (int k = 0; k < 13; ++k)
    {
        SCOPED_TRACE (k);
        const float centre = ((float) k + 0.5f) / 13.0f * (float) width;
        EXPECT_NEAR ((float) (runs[(size_t) k].getStart() + runs[(size_t) k].getEnd()) / 2.0f, centre, 1.0f);

        // Beside the centre, away from a root's diamond.
        const auto rim = image.getPixelAt ((int) centre + 6, bottomRimRow);
        const int pitchClass = (47 + k) % 12;
        const bool black = pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
        EXPECT_TRUE (near (rim, pitchClass == 0 ? rootRed : (black ? purple : cream))) << rim.toDisplayString (false);

        EXPECT_GT (labelPixelsInCell (image, k), 40);
    }
    EXPECT_TRUE (near (image.getPixelAt (column (0.5f / 13.0f) + 6, bottomRimRow), cream));     // 47, B
    EXPECT_TRUE (near (image.getPixelAt (column (1.5f / 13.0f) + 6, bottomRimRow), rootRed));   // 48, C
    EXPECT_TRUE (near (image.getPixelAt (column (2.5f / 13.0f) + 6, bottomRimRow), purple));    // 49, C#

    // The string: grey at mid-height between two boxes, black above and below it.
    const auto string = image.getPixelAt (column (1.0f / 13.0f), height / 2);
    EXPECT_TRUE (string.getRed() > 80 && string.getRed() < 120 && string.getRed() == string.getBlue()) << string.toDisplayString (false);
    EXPECT_TRUE (isBlack (image.getPixelAt (column (1.0f / 13.0f), height / 4)));
    // The inside of a box: translucent dark grey.
    EXPECT_TRUE (near (image.getPixelAt (column (0.5f / 13.0f) + 6, height / 4), { 21, 21, 21 }, 3));
}

TEST_F (KeyboardWindow, DisplayParametersRemoveTheNamesOrTheFretsButNeverTheFingers)
{
    const auto all = frame ("keyboard-display-all");

    set ("display note names", 0.0f);
    UiDriver::pump (30);
    const auto noNames = frame ("keyboard-display-no-names");
    for (int k = 0; k < 13; ++k)
        EXPECT_LT (labelPixelsInCell (noNames, k), 3) << k;
    // Only the names went: the boxes and the string are where they were.
    EXPECT_EQ (runsAlong (noNames, bottomRimRow), runsAlong (all, bottomRimRow));
    EXPECT_EQ (noNames.getPixelAt (column (1.0f / 13.0f), height / 2), all.getPixelAt (column (1.0f / 13.0f), height / 2));

    set ("display note names", 1.0f);
    set ("display frets", 0.0f);
    UiDriver::pump (30);
    // A finger in cell 5, a quarter up.
    UiDriver ui (*view);
    ui.secondDown ({ 5.5f / 13.0f * width, 0.75f * height });
    const auto noFrets = frame ("keyboard-display-no-frets");
    ui.secondUp();

    for (int k = 0; k < 13; ++k)
        if (k != 5)
            EXPECT_TRUE (isBlack (noFrets.getPixelAt (column (((float) k + 0.5f) / 13.0f) + 6, bottomRimRow))) << k;
    EXPECT_TRUE (isBlack (noFrets.getPixelAt (column (1.0f / 13.0f), height / 2))); // no string
    EXPECT_TRUE (isBlack (noFrets.getPixelAt (column (1.5f / 13.0f), row (0.3f)))); // no root diamond
    EXPECT_GT (labelPixelsInCell (noFrets, 3), 40);

    // The finger's diamond (violet) and its blob are drawn where it touches.
    int fingerPixels = 0;
    for (int y = row (0.25f) - 20; y <= row (0.25f) + 20; ++y)
        for (int x = column (5.5f / 13.0f) - 30; x <= column (5.5f / 13.0f) + 30; ++x)
            fingerPixels += isBlack (noFrets.getPixelAt (x, y)) ? 0 : 1;
    EXPECT_GT (fingerPixels, 400);
    EXPECT_TRUE (runsAlong (noFrets, row (0.25f)).size() >= 1);
}

TEST_F (KeyboardWindow, AMajorScaleHasSevenBoxesPerOctaveAndNamesOnlyItsNotes)
{
    set ("fretless width", 12.0f);
    EXPECT_EQ (runsAlong (frame ("keyboard-chromatic-octave"), bottomRimRow).size(), 12u);

    set ("fretless scale", 2.0f); // "major"
    ASSERT_EQ (h.processor().getSynth().getFretlessScale().getScaleIndex(), 2);
    const auto image = frame ("keyboard-major");
    EXPECT_EQ (runsAlong (image, bottomRimRow).size(), 7u);

    // B C D E F G A are named; C# D# F# G# A# are not (cells 2, 4, 7, 9, 11 from B).
    for (int k = 0; k < 12; ++k)
    {
        const bool named = k != 2 && k != 4 && k != 7 && k != 9 && k != 11;
        EXPECT_EQ (labelPixelsInCell (image, k, 12) > 40, named) << k;
    }
}

// Mouse and pen through the view's own event path give the MIDI that the touch dispatcher gives
// for the same positions normalised (y up from the bottom, outside the view on its edge), one
// finger per pointer source.
TEST_F (KeyboardWindow, PointerEventsBecomeThePerFingerMidiOfTheirPositions)
{
    // Two rows, no snapping: what a position plays shows in its note and bend.
    set ("fretless height", 2.0f);
    set ("fretless snap", 0.0f);
    takeMidi();

    UiDriver ui (*view);
    ui.press ({ 130.0f, 220.0f });
    ui.moveTo ({ 170.0f, 200.0f });
    ui.secondDown ({ 420.0f, 60.0f });
    ui.secondMove ({ width + 80.0f, -40.0f });
    ui.moveTo ({ -30.0f, height + 25.0f });
    ui.secondUp();
    ui.release();
    UiDriver::pump (20);
    const auto throughView = takeMidi();

    // A second processor with the same keyboard settings, played through a dispatcher directly.
    ProcessorHarness reference;
    for (const char* id : { "fretless octave", "fretless snap", "fretless pitch lock", "fretless auto octave", "fretless scale",
                            "fretless root note", "fretless base note", "fretless speed", "fretless width", "fretless height",
                            "polyphony" })
    {
        auto& source = param (h.processor(), id);
        setPlain (*reference.processor, id, source.convertFrom0to1 (source.getValue()));
    }
    TouchDispatcher dispatcher (reference.processor->getSynth().getFretlessController());
    dispatcher.drainMidi();
    reference.process (512);
    int mouse = 0, pen = 0;
    const auto touch = [&] (int& pointer, int moving, float x, float y) {
        dispatcher.touchesDown (&pointer, moving, x, y);
        dispatcher.drainMidi();
    };
    const auto lift = [&] (int& pointer) {
        dispatcher.touchesUp (&pointer);
        dispatcher.drainMidi();
    };
    touch (mouse, 0, 130.0f / width, 1.0f - 220.0f / height);
    touch (mouse, 1, 170.0f / width, 1.0f - 200.0f / height);
    touch (pen, 0, 420.0f / width, 1.0f - 60.0f / height);
    touch (pen, 1, 1.0f, 1.0f);
    touch (mouse, 1, 0.0f, 0.0f);
    lift (pen);
    lift (mouse);
    const auto expected = toStream (reference.process (512));

    EXPECT_EQ (throughView, expected);
    // The mouse plays on the first finger channel, the pen on the second; the pen's upper row
    // lies a fourth above.
    ASSERT_GE (throughView.size(), 4u);
    EXPECT_EQ (throughView[2][0], 0x91);
    const auto penDown = std::find_if (throughView.begin(), throughView.end(), [] (const Message& m) { return m[0] == 0x92; });
    ASSERT_NE (penDown, throughView.end());
    EXPECT_EQ ((*penDown)[1], (int) std::lround (47.0 + 13.0 * 420.0 / width + 5.0 - 0.5));
}

TEST_F (KeyboardWindow, AHeldFingerSoundsItsNoteAndAFingerAtTheTopHasBlobTime19)
{
    takeMidi();
    UiDriver ui (*view);
    ui.secondDown ({ 3.5f / 13.0f * width, 0.0f }); // cell 3 (D, 50), at the very top
    UiDriver::pump (20);
    EXPECT_EQ (takeMidi(), bend (1, 8192) + expression (1, 127) + noteOn (1, 50, 127));

    const auto geometry = drawing();
    EXPECT_FLOAT_EQ (geometry->blobTime (0), 19.0f);
    EXPECT_TRUE (geometry->buildBlob (0, (float) width / height));

    // The blob shows at the top edge, over the finger.
    const auto image = frame ("keyboard-top-finger");
    int blobPixels = 0;
    for (int x = column (3.5f / 13.0f) - 30; x <= column (3.5f / 13.0f) + 30; ++x)
        blobPixels += isBlack (image.getPixelAt (x, 2)) ? 0 : 1;
    EXPECT_GT (blobPixels, 10);

    std::vector<float> audio;
    for (int block = 0; block < 86; ++block)
    {
        juce::AudioBuffer<float> buffer (h.host.numChannels(), 512);
        buffer.clear();
        h.host.process (buffer);
        audio.insert (audio.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    }
    ui.secondUp();

    const auto frequency = [] (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); };
    const int from = 44100 / 4, to = (int) audio.size();
    const double played = amplitude_at (audio, from, to, frequency (50.0), 44100.0);
    EXPECT_GT (played, 0.005);
    EXPECT_GT (played, 5.0 * amplitude_at (audio, from, to, frequency (49.0), 44100.0));
    EXPECT_GT (played, 5.0 * amplitude_at (audio, from, to, frequency (51.0), 44100.0));
}

// The glide and glow step runs from a message-thread timer: 15 times a second, vsynced or not.
// Each step fades every degree's glow by (n - 1) / n, which counts the steps from outside.
TEST_F (KeyboardWindow, TheKeyboardRefreshesFifteenTimesASecondWhateverTheFrameRate)
{
    for (const int swapInterval : { 1, 0 })
    {
        SCOPED_TRACE (swapInterval == 1 ? "vsynced" : "unthrottled");
        view->getContext().executeOnGLThread ([swapInterval] (juce::OpenGLContext& c) { c.setSwapInterval (swapInterval); }, true);

        // A new scale starts every glow at 1 / weight: 1/4 for the root.
        set ("fretless scale", 1.0f);
        set ("fretless scale", 0.0f);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        ASSERT_FLOAT_EQ (model().getDegreeGlow (0), 0.25f);
        UiDriver::pump (3000);
        const double seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

        const double steps = std::log (model().getDegreeGlow (0) / 0.25) / std::log (11.0 / 12.0);
        EXPECT_NEAR (steps / seconds, 15.0, 1.0) << steps << " steps in " << seconds << " s";
    }
}

// Frames are drawn only when they show something new, and never more than 60 a second, even
// where the swap interval does not wait for the display (as here, with the software driver told
// not to wait at all).
TEST_F (KeyboardWindow, DrawsUpToSixtyFramesASecondWhileAFingerIsHeldAndNoneWhileNothingChanges)
{
    view->getContext().executeOnGLThread ([] (juce::OpenGLContext& c) { c.setSwapInterval (0); }, true);
    const auto framesIn = [this] (int milliseconds) {
        const int before = view->getFramesDrawn();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        UiDriver::pump (milliseconds);
        return std::pair (view->getFramesDrawn() - before, (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
    };
    // The scale set up starts every glow, which fades for a while; then nothing changes.
    const auto quiet = [&] {
        for (int tries = 0; tries < 20; ++tries)
            if (framesIn (1500).first == 0)
                return true;
        return false;
    };
    ASSERT_TRUE (quiet()) << "frames are drawn without end while nothing changes";
    EXPECT_EQ (framesIn (1500).first, 0);

    UiDriver ui (*view);
    ui.secondDown ({ 3.5f / 13.0f * width, 150.0f });
    const auto [held, seconds] = framesIn (2000);
    // Besides the paced frames, the touch itself asks for one at once, and the window holds one
    // more frame than periods at each end.
    EXPECT_LE (held, 60.0 * seconds + 4.0) << held << " frames in " << seconds << " s";
    EXPECT_GE (held, 40.0 * seconds) << held << " frames in " << seconds << " s";

    // A moving finger is drawn where it is.
    ui.secondMove ({ 5.5f / 13.0f * width, 150.0f });
    UiDriver::pump (100);
    const auto moved = frame ("keyboard-finger-moved");
    int fingerPixels = 0;
    for (int x = column (5.5f / 13.0f) - 10; x <= column (5.5f / 13.0f) + 10; ++x)
        fingerPixels += isBlack (moved.getPixelAt (x, 150)) ? 0 : 1;
    EXPECT_GT (fingerPixels, 10);

    ui.secondUp();
    EXPECT_TRUE (quiet()) << "frames go on after the finger has lifted";
}

TEST_F (KeyboardWindow, AFingerHeldWhileADialogOpensIsSilencedBeforeTheNewSetUp)
{
    quarn::V2AlertDialog dialog;
    h.editor->addChildComponent (dialog);

    UiDriver ui (*view);
    ui.secondDown ({ 3.5f / 13.0f * width, 150.0f }); // D, 50
    UiDriver::pump (20);
    EXPECT_EQ (takeMidi(), bend (1, 8192) + expression (1, 63) + noteOn (1, 50, 127));

    dialog.setMessage ("Confirm?", false);
    dialog.show ("Question", h.editor.get());
    EXPECT_FALSE (view->isRenderingActive());
    ui.secondMove ({ 200.0f, 150.0f }); // no renderer: dropped
    UiDriver::pump (100);
    EXPECT_TRUE (takeMidi().empty());

    dialog.getOkButton().triggerClick();
    ASSERT_TRUE (UiDriver::pumpUntil ([&] { return ! dialog.isVisible(); }));
    EXPECT_TRUE (view->isRenderingActive());
    UiDriver::pump (150); // a refresh drains what the new renderer's reset wrote
    EXPECT_EQ (takeMidi(), noteOff (1, 50) + bendRangeSetup());

    // The finger from before stays silent until it is pressed again.
    ui.secondMove ({ 260.0f, 150.0f });
    ui.secondUp();
    UiDriver::pump (100);
    EXPECT_TRUE (takeMidi().empty());
    ui.secondDown ({ 3.5f / 13.0f * width, 150.0f });
    ui.secondUp();
    EXPECT_EQ (takeMidi(), bend (1, 8192) + expression (1, 63) + noteOn (1, 50, 127) + noteOff (1, 50));

    h.editor->removeChildComponent (&dialog);
}

TEST_F (KeyboardWindow, HiddenFretsStayHiddenThroughADialogAndInANewView)
{
    set ("display frets", 0.0f);
    UiDriver::pump (30);
    EXPECT_TRUE (runsAlong (frame ("keyboard-frets-off"), bottomRimRow).empty());

    h.editor->setKeyboardRenderingActive (false);
    h.editor->setKeyboardRenderingActive (true);
    ASSERT_TRUE (UiDriver::pumpUntil ([this] { return renders(); }));
    EXPECT_TRUE (runsAlong (frame ("keyboard-frets-off-after-dialog"), bottomRimRow).empty());
    EXPECT_FALSE (view->getShowFrets());

    view.reset();
    openView();
    ASSERT_TRUE (UiDriver::pumpUntil ([this] { return renders(); }));
    EXPECT_FALSE (view->getShowFrets());
    EXPECT_TRUE (view->getShowNoteNames());
    const auto image = frame ("keyboard-frets-off-new-view");
    EXPECT_TRUE (runsAlong (image, bottomRimRow).empty());
    EXPECT_GT (labelPixelsInCell (image, 0), 40);
}

TEST_F (KeyboardWindow, DetachingAndAttachingFiftyTimesAmongPointerEventsLeavesAWorkingKeyboard)
{
    UiDriver ui (*view);
    for (int cycle = 0; cycle < 50; ++cycle)
    {
        ui.press ({ 40.0f + (float) cycle * 10.0f, 100.0f });
        ui.moveTo ({ 50.0f + (float) cycle * 10.0f, 120.0f });
        h.editor->setKeyboardRenderingActive (false);
        ui.moveTo ({ 60.0f + (float) cycle * 10.0f, 140.0f });
        if (cycle % 2 == 0)
            ui.release();
        h.editor->setKeyboardRenderingActive (true);
        ui.moveTo ({ 70.0f + (float) cycle * 10.0f, 160.0f });
        if (cycle % 2 != 0)
            ui.release();
        ui.secondDown ({ 300.0f, 50.0f });
        if (cycle % 5 == 0)
            UiDriver::pump (40); // let the render thread make its context now and then
        ui.secondUp();
        takeMidi();
    }

    ASSERT_TRUE (UiDriver::pumpUntil ([this] { return renders(); }));
    EXPECT_EQ (runsAlong (frame ("keyboard-after-cycles"), bottomRimRow).size(), 13u);
    UiDriver::pump (100);
    takeMidi();
    ui.secondDown ({ 3.5f / 13.0f * width, 150.0f });
    ui.secondUp();
    const auto played = takeMidi();
    ASSERT_EQ (played.size(), 4u);
    const int channel = played[2][0] & 0x0f;
    EXPECT_EQ (played, bend (channel, 8192) + expression (channel, 63) + noteOn (channel, 50, 127) + noteOff (channel, 50));
}

TEST_F (KeyboardWindow, AProgramThatFailsToBuildReportsItsLogAndIsNotUsed)
{
    const juce::String vertex = "attribute vec4 Position;\nvoid main() { gl_Position = Position; }\n";
    bool good = false, bad = true;
    testing::internal::CaptureStderr();
    view->getContext().executeOnGLThread (
        [&] (juce::OpenGLContext& c) {
            juce::OpenGLShaderProgram working (c), broken (c);
            good = quarn::V2FretlessKeyboard3D::buildProgram (working, "working", vertex, "void main() { gl_FragColor = vec4 (1.0); }\n");
            bad = quarn::V2FretlessKeyboard3D::buildProgram (broken, "broken", vertex, "void main() { gl_FragColor = undeclared; }\n");
        },
        true);
    const auto log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE (good);
    EXPECT_FALSE (bad);
    EXPECT_NE (log.find ("keyboard: the broken shader program failed: "), std::string::npos) << log;
    EXPECT_NE (log.find ("undeclared"), std::string::npos) << log;
    EXPECT_EQ (log.find ("working"), std::string::npos) << log;
}
