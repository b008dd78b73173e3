/*
 * Tests the curve presets: the built-in shapes, and the user curves that are saved, loaded and
 * imported as XML files in the user curves folder. A curve is a list of segments, each with a
 * start level, an end level, a curvature and a length. Saving and importing go through the
 * fixture's manager, while loading and listing are static calls that look at the folder, so a test
 * can also plant files there by hand. A load that finds nothing usable answers the built-in
 * "Sine", which is why so many checks compare with it.
 */
#include "LibraryEditSupport.h"

#include "core/PresetDocument.h"

#include <cmath>
#include <limits>

using namespace lumivane::test;
using quarn::PresetManager;

namespace
{
using Segment = quarn::MultiSegmentEnvelopeGenerator::SegmentDescriptor;
using SegmentList = PresetManager::SegmentList;
using CurvePresets = LibraryTest;

juce::File curves() { return quarn::ContentFolders::getUserCurvesFolder(); }

// Hands out a reference into the list that getBuiltInCurves gives, so that list has to outlive the
// call. An unknown name throws and fails the test at once, where a fallback could let a wrong
// comparison pass.
const SegmentList& builtIn (const char* name)
{
    for (const auto& [curveName, segments] : PresetManager::getBuiltInCurves())
        if (curveName == name)
            return segments;
    throw std::runtime_error ("no built-in curve");
}

// Adds up the lengths as they stand: a negative length would be subtracted, not skipped. The tests
// pass built-in curves only.
float totalLength (const SegmentList& segments)
{
    float total = 0.0f;
    for (const auto& s : segments)
    {
        const auto& [start, end, curvature, length] = s;
        total += length;
    }
    return total;
}

// Takes text, not numbers, so that a test can write values such as "nan" or leave the number
// format to the reader.
juce::String segmentXml (const juce::String& start, const juce::String& end, const juce::String& curvature, const juce::String& length)
{
    return "<segment initialValue=\"" + start + "\" finalValue=\"" + end + "\" curvature=\"" + curvature + "\" lengthSamples=\"" + length
         + "\"/>";
}

// The size attribute stays "0" whatever the segments are, and such files still load, so the reader
// does not depend on it. rootAttributes is appended right after the tag name and must begin with a
// space.
juce::String curveFile (const juce::String& segments, const juce::String& rootAttributes = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lumivane2_curve_preset" + rootAttributes + "><curve size=\"0\">" + segments
         + "</curve></lumivane2_curve_preset>\n";
}

// The smallest valid curve; it loads as { 0, 1, 0, 64 } and differs from "Sine", so a fallback
// cannot be mistaken for it.
const juce::String oneSegment = segmentXml ("0", "1", "0", "64");
} // namespace

// CurvePresets is an alias of LibraryTest, which gives these tests that fixture under a suite name
// of their own.
TEST_F (CurvePresets, TheSixBuiltInShapes)
{
    juce::StringArray curveNames;
    for (const auto& curve : PresetManager::getBuiltInCurves())
        curveNames.add (curve.first);
    EXPECT_EQ (curveNames, names ({ "Sine", "Saw", "Triangle", "Square", "Linear", "Stepped" }));
    EXPECT_EQ (PresetManager::getCurveNames ("Defaults"), curveNames);
    EXPECT_EQ (PresetManager::getCurveCategories(), names ({ "Defaults", "User" }));
    EXPECT_TRUE (PresetManager::getCurveNames ("Other").isEmpty());

    // The four waveforms share one total length and the two others another; the comparison is
    // exact.
    for (const char* name : { "Sine", "Saw", "Triangle", "Square" })
        EXPECT_EQ (totalLength (builtIn (name)), 410.0f) << name;
    for (const char* name : { "Linear", "Stepped" })
        EXPECT_EQ (totalLength (builtIn (name)), 128.0f) << name;

    EXPECT_EQ (builtIn ("Square").size(), 8u);
    EXPECT_EQ (builtIn ("Sine")[1], (Segment { 1.0f, 0.5f, -2.0f, 110.0f }));
    EXPECT_EQ (builtIn ("Saw")[1], (Segment { 1.0f, 0.0f, -0.000008f, 215.0f }));

    // The exact lookup: another letter case or category falls back to "Sine".
    EXPECT_EQ (PresetManager::loadCurve ("Defaults", "Square"), builtIn ("Square"));
    EXPECT_EQ (PresetManager::loadCurve ("Defaults", "sine"), builtIn ("Sine"));
    EXPECT_EQ (PresetManager::loadCurve ("Defaults", "Nothing"), builtIn ("Sine"));
    // The category has to match too: a known name in an unknown category is not enough.
    EXPECT_EQ (PresetManager::loadCurve ("Elsewhere", "Square"), builtIn ("Sine"));
}

TEST_F (CurvePresets, SavedCurvesLoadBackWithTheSameSegments)
{
    // Values that suffer when written with too few digits. 4409.99951171875 is the float just
    // below 4410, so six significant digits would turn it into 4410. The length -1 must survive as
    // well, although other negative lengths are refused.
    const SegmentList drawn { { 0.0f, 1.0f, 3.25f, 12.5f }, { 1.0f, 0.3333333f, -0.75f, 100.0f }, { 0.3333333f, 0.3333333f, 0.0f, -1.0f },
                              { 0.3333333f, 0.0f, 0.0f, 4409.99951171875f } };

    ASSERT_TRUE (manager().saveCurvePreset ("Mine", drawn));
    EXPECT_TRUE (curves().getChildFile ("Mine.lumivane2curve").existsAsFile());
    // Equality is exact, so the text in the file has to give back the same floats.
    EXPECT_EQ (PresetManager::loadCurve ("User", "Mine"), drawn);
    EXPECT_TRUE (PresetManager::curveExists ("Mine"));
    EXPECT_FALSE (PresetManager::curveExists ("mine"));

    // Saving again replaces the file.
    ASSERT_TRUE (manager().saveCurvePreset ("Mine", builtIn ("Stepped")));
    EXPECT_EQ (PresetManager::loadCurve ("User", "Mine"), builtIn ("Stepped"));

    // The file format: no version or name written, one curve with its size.
    const auto document = PresetManager::writeCurveFile ("Mine", drawn);
    EXPECT_EQ (document->getTagName(), "lumivane2_curve_preset");
    EXPECT_FALSE (document->hasAttribute ("version"));
    EXPECT_FALSE (document->hasAttribute ("name"));
    ASSERT_NE (document->getChildByName ("curve"), nullptr);
    EXPECT_EQ (document->getChildByName ("curve")->getIntAttribute ("size"), 4);
    // The same round trip without the disk, which separates the format from the file handling.
    EXPECT_EQ (PresetManager::readCurveFile (*document), drawn);

    // A name from a prompt becomes one file name; nothing legal left refuses the save.
    ASSERT_TRUE (manager().saveCurvePreset ("Up/Down", drawn));
    EXPECT_TRUE (curves().getChildFile ("UpDown.lumivane2curve").existsAsFile());
    // "../x" is refused outright, while "Up/Down" above only loses its slash.
    for (const char* name : { "", ".", "..", "../x", "*" })
        EXPECT_FALSE (manager().saveCurvePreset (name, drawn)) << name;
    // This is where "../x" would have landed if it had been taken as a path.
    EXPECT_FALSE (curves().getSiblingFile ("x.lumivane2curve").exists());

    // A curve the engine cannot play is not written.
    EXPECT_FALSE (manager().saveCurvePreset ("Broken", { { std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f, 10.0f } }));
    EXPECT_FALSE (manager().saveCurvePreset ("Empty", {}));
}

TEST_F (CurvePresets, UserFilesDecideOrFallBackToSine)
{
    // The segment itself is valid, so the version alone decides the result.
    writeFile (curves(), "Old.lumivane2curve", curveFile (oneSegment, " version=\"2\""));
    // A missing curvature reads as 0. The name attribute has no effect: the curve is found by its
    // file name.
    writeFile (curves(), "NoCurvature.lumivane2curve",
               curveFile ("<segment initialValue=\"0.25\" finalValue=\"0.75\" lengthSamples=\"32\"/>", " name=\"ignored\""));

    EXPECT_TRUE (PresetManager::loadCurve ("User", "Old").empty()); // version 2: empty, not "Sine"
    EXPECT_EQ (PresetManager::loadCurve ("User", "NoCurvature"), (SegmentList { { 0.25f, 0.75f, 0.0f, 32.0f } }));
    EXPECT_EQ (PresetManager::loadCurve ("User", "Missing"), builtIn ("Sine"));

    // Refused files load like missing ones.
    const std::pair<const char*, juce::String> refused[] = {
        { "NaN", curveFile (segmentXml ("nan", "1", "0", "10")) },
        { "Infinite", curveFile (segmentXml ("0", "1", "inf", "10")) },
        { "NoSegments", curveFile ({}) },
        { "NoCurve", "<lumivane2_curve_preset/>" },
        { "HighLevel", curveFile (segmentXml ("0", "1.5", "0", "10")) },
        { "NegativeLevel", curveFile (segmentXml ("-0.1", "1", "0", "10")) },
        { "HalfHold", curveFile (segmentXml ("0", "1", "0", "-0.5")) },
        { "Bent", curveFile (segmentXml ("0", "1", "1000", "10")) },
        { "TooMany", curveFile (juce::String::repeatedString (oneSegment, PresetDocument::maxSegmentsPerCurve + 1)) },
        { "OtherRoot", "<lumivane2_preset version=\"1.0\"><curve>" + oneSegment + "</curve></lumivane2_preset>" },
        { "NotXml", "segments, honestly" },
        { "Deep", juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000) },
    };

    for (const auto& [name, text] : refused)
    {
        writeFile (curves(), juce::String (name) + ".lumivane2curve", text);
        EXPECT_EQ (PresetManager::loadCurve ("User", name), builtIn ("Sine")) << name;
        // Text that does not parse has no document to read and skips this check. For the rest the
        // reader itself must answer an empty list, so the refusal does not rest on loadCurve
        // alone.
        if (auto document = PresetDocument::parse (text))
            EXPECT_TRUE (PresetManager::readCurveFile (*document).empty()) << name;
    }

    // A refused file is passed over for a valid one of the same name in another folder.
    writeFile (curves(), "a/Twice.lumivane2curve", curveFile (segmentXml ("nan", "1", "0", "10")));
    // Curves are found in subfolders as well, by file name without the folder.
    writeFile (curves(), "b/Twice.lumivane2curve", curveFile (oneSegment));
    EXPECT_EQ (PresetManager::loadCurve ("User", "Twice"), (SegmentList { { 0.0f, 1.0f, 0.0f, 64.0f } }));

    const auto listed = PresetManager::getCurveNames ("User");
    const int first = listed.indexOf ("Twice");
    // Stops here on -1, because first + 1 would then be 0 and the next check would look at an
    // unrelated entry.
    ASSERT_GE (first, 0);
    // The refused file is listed too, so a listed name is no promise that its file can be played.
    EXPECT_EQ (listed[first + 1], "Twice"); // listed twice, side by side
}

TEST_F (CurvePresets, ImportedCurvesGetFreeNames)
{
    const auto wave = writeFile (scratch(), "Wave.lumivane2curve", curveFile (oneSegment));
    const auto shape = writeFile (scratch(), "Shape.xml", curveFile (oneSegment));

    ASSERT_TRUE (manager().importCurve (urlOf (wave)));
    // The same file again: the name "Wave" is taken by now, so this copy is stored as "Wave-1" and
    // the first one stays.
    ASSERT_TRUE (manager().importCurve (urlOf (wave)));
    ASSERT_TRUE (manager().importCurve (urlOf (shape)));
    // The names come back sorted, not in the order of the imports, and the .xml file is listed
    // like the others.
    EXPECT_EQ (PresetManager::getCurveNames ("User"), names ({ "Shape", "Wave", "Wave-1" }));
    EXPECT_EQ (PresetManager::loadCurve ("User", "Wave-1"), (SegmentList { { 0.0f, 1.0f, 0.0f, 64.0f } }));
    EXPECT_TRUE (curves().getChildFile ("Wave.lumivane2curve").loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    const auto notXml = writeFile (scratch(), "Bad.lumivane2curve", "not xml");
    // Opening tags only, so this text is both very deep and malformed.
    const auto deep = writeFile (scratch(), "Deep.lumivane2curve", juce::String::repeatedString ("<a>", 100000));
    EXPECT_FALSE (manager().importCurve (urlOf (notXml)));
    EXPECT_FALSE (manager().importCurve (urlOf (deep)));
    // A web address is refused even though it ends in the right extension.
    EXPECT_FALSE (manager().importCurve (juce::URL ("https://example.com/Wave.lumivane2curve")));
    // Documents that parse but hold no curve the engine could play.
    for (const auto& text : { juce::String ("<lumivane2_preset/>"), curveFile ({}), curveFile (oneSegment, " version=\"2\""),
                              curveFile (segmentXml ("nan", "1", "0", "10")) })
        EXPECT_FALSE (manager().importCurve (urlOf (writeFile (scratch(), "Other.lumivane2curve", text)))) << text;
    // Still Shape, Wave and Wave-1: none of the refused imports left a file behind. That includes
    // the version 2 curve, which loads as an empty list when it already lies in the folder but is
    // not accepted as an import.
    EXPECT_EQ (PresetManager::getCurveNames ("User").size(), 3);

    juce::String name;
    // The optional second argument receives the name actually used. "Wave" and "Wave-1" are taken,
    // so the next free number is 2.
    ASSERT_TRUE (manager().importCurve (urlOf (wave), &name));
    EXPECT_EQ (name, "Wave-2");
}
