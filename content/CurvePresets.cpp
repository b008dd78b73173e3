/*
 * Supplies envelope curves as lists of segments, from a fixed built-in table and from XML files in
 * the user's curves folder, and stores new ones there. Documents are turned into segments by
 * parseCurve, whether they are loaded, read directly or imported, and it shares its playability
 * check with saving. Loading falls back to the first built-in curve when a name leads nowhere.
 * Saving and importing both create the curves folder first and then write a file inside it, but
 * they choose the file name differently.
 */
#include "content/PresetManager.h"

#include "content/ContentFolders.h"
#include "content/FileSearch.h"
#include "content/SafePaths.h"
#include "core/NumberText.h"
#include "core/PresetDocument.h"

#include <cmath>
#include <limits>
#include <optional>

namespace quarn
{
namespace
{
    using Segment = MultiSegmentEnvelopeGenerator::SegmentDescriptor;
    using SegmentList = PresetManager::SegmentList;

    const juce::String curveExtension (ContentFolders::curveExtension);
    constexpr const char* curveRootTag = "lumivane2_curve_preset";

    // Built and read by position (start level, end level, curvature, length in samples).
    Segment segment (float start, float end, float curvature, float length) { return Segment { start, end, curvature, length }; }

    // A curve the engine can play: finite values, levels 0..1, a curvature within the generator's bound, lengths of
    // at least 0 (or -1 for a hold), at least one and not too many segments.
    bool isPlayable (const SegmentList& segments)
    {
        if (segments.empty() || (int) segments.size() > PresetDocument::maxSegmentsPerCurve)
            return false;

        for (const auto& s : segments)
        {
            const auto& [start, end, curvature, length] = s;
            // This has to come before the range checks: comparisons with NaN are false, so a NaN
            // level or curvature would pass the tests below unnoticed.
            for (const float v : { start, end, curvature, length })
                if (! std::isfinite (v))
                    return false;
            if (start < 0.0f || start > 1.0f || end < 0.0f || end > 1.0f)
                return false;
            if (std::abs (curvature) > MultiSegmentEnvelopeGenerator::maxCurvature)
                return false;
            // The hold marker is matched exactly: -1 and 0 pass, while -0.5 is refused as neither
            // a hold nor a length.
            if (! (length == -1.0f || (length >= 0.0f && (double) length <= PresetDocument::maxSegmentLength)))
                return false;
        }
        return true;
    }

    // The segments of a curve document: a list (empty for a version other than 1) or nothing for
    // a document that is not a valid curve preset.
    std::optional<SegmentList> parseCurve (const juce::XmlElement& document)
    {
        if (! document.getTagName().equalsIgnoreCase (curveRootTag))
            return std::nullopt;

        // The empty list is kept apart from nullopt because the callers differ. loadCurve stops at
        // such a file and returns the empty list, whereas nullopt makes it try the next file;
        // importCurve refuses both.
        if (! PresetDocument::hasVersionOne (document))
            return SegmentList {};

        const auto* curve = document.getChildByName ("curve");
        if (curve == nullptr)
            return std::nullopt;

        SegmentList segments;
        for (auto* s : curve->getChildWithTagNameIterator ("segment"))
        {
            // Tested before the append, so a document with exactly the maximum number of segments
            // is still read, and one with more is given up at the first extra segment instead of
            // being read to its end.
            if ((int) segments.size() >= PresetDocument::maxSegmentsPerCurve)
                return std::nullopt;
            // A value that is no finite number reads as NaN, which the check below refuses.
            const auto value = [s] (const char* name) {
                return (float) readNumberOr (s->getStringAttribute (name), std::numeric_limits<double>::quiet_NaN());
            };
            segments.push_back (segment (value ("initialValue"), value ("finalValue"), value ("curvature"), value ("lengthSamples")));
        }

        // This also refuses a curve element without segments, so an empty list from this function
        // can only mean the version case above.
        if (! isPlayable (segments))
            return std::nullopt;
        return segments;
    }

    juce::Array<juce::File> userCurveFiles()
    {
        auto files = FileSearch::findChildFiles (ContentFolders::getUserCurvesFolder(), juce::File::findFiles | juce::File::ignoreHiddenFiles,
                                                 true, "*" + curveExtension);
        // The search itself has no order; by path, so that the same folder always loads the same file.
        struct ByPath
        {
            static int compareElements (const juce::File& a, const juce::File& b) { return PresetManager::compareSourcePaths (a, b); }
        } byPath;
        // The second argument keeps files that compare as equal in the order in which the search
        // gave them.
        files.sort (byPath, true);
        return files;
    }

    // Relies on "Sine" being the first entry of the table. The reference stays valid because the
    // table is static and never changes.
    const SegmentList& sine() { return PresetManager::getBuiltInCurves().front().second; }
} // namespace

const std::vector<PresetManager::NamedCurve>& PresetManager::getBuiltInCurves()
{
    // Built once, on the first call. Within a curve each segment starts at the level where the one
    // before it ended, so there are no jumps; Square uses ramps of 1 or 2 samples for its edges.
    // The four waveforms also end at their starting level, so they can repeat without a step, and
    // each totals 410 samples (Sine: 97 + 110 + 106 + 97). Linear and Stepped run once from 0 to 1
    // over 128 samples.
    static const std::vector<NamedCurve> curves {
        { "Sine", { segment (0.5f, 1.0f, 2.0f, 97.0f), segment (1.0f, 0.5f, -2.0f, 110.0f), segment (0.5f, 0.0f, 2.0f, 106.0f),
                    segment (0.0f, 0.5f, -2.0f, 97.0f) } },
        { "Saw", { segment (0.5f, 1.0f, 0.0f, 96.0f), segment (1.0f, 0.0f, -0.000008f, 215.0f), segment (0.0f, 0.5f, 0.0f, 99.0f) } },
        { "Triangle", { segment (0.0f, 1.0f, 0.0f, 205.0f), segment (1.0f, 0.0f, -0.000008f, 205.0f) } },
        { "Square", { segment (0.0f, 1.0f, 0.0f, 1.0f), segment (1.0f, 1.0f, 0.0f, 95.0f), segment (1.0f, 0.0f, 0.0f, 2.0f),
                      segment (0.0f, 0.0f, 0.0f, 109.0f), segment (0.0f, 1.0f, 0.0f, 2.0f), segment (1.0f, 1.0f, 0.0f, 102.0f),
                      segment (1.0f, 0.0f, 0.0f, 2.0f), segment (0.0f, 0.0f, 0.0f, 97.0f) } },
        { "Linear", { segment (0.0f, 1.0f, 0.0f, 128.0f) } },
        { "Stepped", { segment (0.0f, 0.0f, 0.0f, 20.0f), segment (0.0f, 1.0f, 0.0f, 88.0f), segment (1.0f, 1.0f, 0.0f, 20.0f) } },
    };
    return curves;
}

// getCurveNames and loadCurve compare against these exact texts, so a renamed category must change
// in all three places. For any other category the name list is empty and loadCurve returns "Sine".
juce::StringArray PresetManager::getCurveCategories() { return { "Defaults", "User" }; }

juce::StringArray PresetManager::getCurveNames (const juce::String& category)
{
    juce::StringArray names;

    if (category == "Defaults")
    {
        for (const auto& curve : getBuiltInCurves())
            names.add (curve.first);
    }
    else if (category == "User")
    {
        auto files = FileSearch::findChildFiles (ContentFolders::getUserCurvesFolder(), juce::File::findFiles | juce::File::ignoreHiddenFiles,
                                                 true, "*" + curveExtension);
        struct ByName
        {
            static int compareElements (const juce::File& a, const juce::File& b) { return PresetManager::comparePresetFileNames (a, b); }
        } byName;
        // Sorted by file name for display, unlike userCurveFiles, which sorts by path for loading.
        // Nothing removes duplicates, so files that share a name are listed once each.
        files.sort (byName, true);
        for (const auto& file : files)
            names.add (file.getFileNameWithoutExtension());
    }

    return names;
}

// The false makes the comparison case-sensitive: "bass" is not found when only "Bass" exists.
bool PresetManager::curveExists (const juce::String& name) { return getCurveNames ("User").contains (name, false); }

PresetManager::SegmentList PresetManager::loadCurve (const juce::String& category, const juce::String& name)
{
    if (category == "Defaults")
    {
        for (const auto& curve : getBuiltInCurves())
            if (curve.first == name)
                return curve.second;
    }
    else if (category == "User")
    {
        // When several files carry the name, the first by path that parses wins, and a broken one
        // does not hide a good one behind it. The name must match in case too.
        for (const auto& file : userCurveFiles())
        {
            if (file.getFileNameWithoutExtension() != name)
                continue;

            // A file that does not parse or is not a valid curve is passed over like a missing one.
            if (const auto document = PresetDocument::parseFile (file))
                if (auto segments = parseCurve (*document))
                    return *segments;
        }
    }

    return sine();
}

// Both kinds of failure, an invalid document and another version, come back as an empty list, so a
// caller cannot tell them apart here.
PresetManager::SegmentList PresetManager::readCurveFile (const juce::XmlElement& document)
{
    return parseCurve (document).value_or (SegmentList {});
}

// The name parameter is unused, since a curve is known by its file name alone. The segments are
// not checked here; saveCurvePreset does that before it calls this.
std::unique_ptr<juce::XmlElement> PresetManager::writeCurveFile (const juce::String&, const SegmentList& segments)
{
    auto root = std::make_unique<juce::XmlElement> (curveRootTag);
    auto* curve = root->createNewChildElement ("curve");
    // Written for the record only: parseCurve counts the segment elements itself and does not read
    // this value.
    curve->setAttribute ("size", (int) segments.size());

    for (const auto& s : segments)
    {
        const auto& [start, end, curvature, length] = s;
        auto* e = curve->createNewChildElement ("segment");
        // These four attribute names must match the ones parseCurve looks up, or saved curves
        // would no longer load. A hold is written as its plain length of -1.
        e->setAttribute ("initialValue", (double) start);
        e->setAttribute ("finalValue", (double) end);
        e->setAttribute ("curvature", (double) curvature);
        e->setAttribute ("lengthSamples", (double) length);
    }
    return root;
}

bool PresetManager::saveCurvePreset (const juce::String& name, const SegmentList& segments)
{
    const auto curveName = SafePaths::reduceToComponent (name);
    // Refused before any folder is created, so a bad name or an unplayable curve leaves nothing
    // behind on disk.
    if (curveName.isEmpty() || ! isPlayable (segments))
        return false;

    const auto curves = ContentFolders::getUserCurvesFolder();
    if (! SafePaths::createFolderWithin (curves, ContentFolders::getUserRoot()))
        return false;

    // The name is used as it is, without numbering, so saving under an existing name aims at that
    // same file. importCurve looks for a free name instead.
    const auto target = curves.getChildFile (curveName + curveExtension);
    if (! SafePaths::liesWithin (target, curves))
        return false;

    return SafePaths::writeAtomically (target, writeCurveFile (curveName, segments)->toString(), true);
}

bool PresetManager::importCurve (const juce::URL& source, juce::String* importedName)
{
    const auto file = SafePaths::localFileOf (source);
    const auto document = PresetDocument::parseFile (file);
    const auto baseName = SafePaths::reduceToComponent (file.getFileNameWithoutExtension());
    if (document == nullptr || baseName.isEmpty())
        return false;

    // A file that loads as no curve would only ever give "Sine".
    const auto segments = parseCurve (*document);
    // The segments serve only as a test here. What gets written is the document itself, so
    // attributes and elements that parseCurve does not read survive the import.
    if (! segments.has_value() || segments->empty())
        return false;

    const auto curves = ContentFolders::getUserCurvesFolder();
    if (! SafePaths::createFolderWithin (curves, ContentFolders::getUserRoot()))
        return false;

    const auto target = SafePaths::firstFreeNumbered (curves, baseName, curveExtension);
    if (! SafePaths::liesWithin (target, curves) || ! SafePaths::writeAtomically (target, document->toString(), false))
        return false;

    // Set only on success. The name can differ from the source file's, because it may have been
    // reduced to a path component or numbered to avoid an existing curve.
    if (importedName != nullptr)
        *importedName = target.getFileNameWithoutExtension();
    return true;
}
} // namespace quarn
