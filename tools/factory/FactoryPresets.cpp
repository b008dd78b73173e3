/*
 * Turns JSON preset descriptions into preset document text in three stages: readDescriptions
 * collects and checks the files, applyDescription brings a processor to the described state, and
 * presetText writes that state out. Nothing passes between the last two except the processor, so
 * presetText has to follow applyDescription for the same description, with no other load in
 * between. Bad values are gathered as lines of text instead of stopping the work, so one run
 * reports the faults of many files.
 */
#include "FactoryPresets.h"

#include "content/ContentFolders.h"
#include "content/PresetManager.h"
#include "core/ParameterChoices.h"
#include "core/PluginProcessor.h"
#include "core/PresetDocument.h"

namespace lumivane::factory
{
namespace
{
    using SegmentList = quarn::MultiSegmentEnvelopeGenerator::SegmentList;
    namespace Choices = quarn::ParameterChoices;

    // Segment lengths are counted at this rate, whatever rate the processor runs at: 4410 samples
    // are 0.1 s.
    constexpr double curveSampleRate = 44100.0;

    // The match is exact, including case, and gives -1 when the text is not in the list. Callers
    // use the result as a table row, so they must test it first.
    int indexIn (const quarn::ChoiceList& list, const juce::String& text)
    {
        const auto found = std::find (list.begin(), list.end(), text.toStdString());
        return found == list.end() ? -1 : (int) (found - list.begin());
    }

    // A segment list written out, or the name of a built-in curve.
    std::optional<SegmentList> readCurve (const juce::var& value, const juce::String& what, juce::StringArray& errors)
    {
        if (value.isString())
        {
            // The name is checked before loading, so an unknown one is reported here with the key
            // it came from.
            if (! quarn::PresetManager::getCurveNames ("Defaults").contains (value.toString()))
            {
                errors.add (what + ": no built-in curve named '" + value.toString() + "'");
                return std::nullopt;
            }
            return quarn::PresetManager::loadCurve ("Defaults", value.toString());
        }

        // Entries that are not arrays of exactly four values are skipped in this loop; the size
        // comparison after it then notices the gap.
        SegmentList segments;
        if (auto* list = value.getArray())
            for (const auto& segment : *list)
                if (auto* numbers = segment.getArray(); numbers != nullptr && numbers->size() == 4)
                    segments.push_back ({ (float) (double) (*numbers)[0], (float) (double) (*numbers)[1], (float) (double) (*numbers)[2],
                                          (float) (double) (*numbers)[3] });

        // One malformed segment rejects the whole curve: three entries with one of them short
        // leave two segments, and 2 differs from 3. A value that is neither text nor an array
        // leaves the list empty and fails here too.
        if (segments.empty() || (value.getArray() != nullptr && (int) segments.size() != value.getArray()->size()))
        {
            errors.add (what + ": a curve is a built-in name or a list of [start, end, curvature, length] segments");
            return std::nullopt;
        }
        return segments;
    }

    // "EG1" .. "EG4", "LFO1" .. "LFO4": the module number 0..3 after the prefix.
    int moduleIndex (const juce::String& key, const juce::String& prefix)
    {
        // Exactly one character may follow the prefix, so "EG10" is refused instead of being read
        // by its last digit.
        if (! key.startsWith (prefix) || key.length() != prefix.length() + 1)
            return -1;
        // "LFO2" gives 2 and so index 1. A last character that is not a digit reads as 0 and falls
        // outside 1 to 4.
        const int n = key.getLastCharacters (1).getIntValue();
        return n >= 1 && n <= 4 ? n - 1 : -1;
    }

    void setParameter (TavorineAudioProcessor& processor, const juce::String& id, const juce::String& text, juce::StringArray& errors)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        if (parameter == nullptr)
        {
            errors.add ("no parameter '" + id + "'");
            return;
        }
        // getValueForText gives the normalised 0 to 1 value that setValueNotifyingHost expects, so
        // the text goes through the parameter's own parsing.
        parameter->setValueNotifyingHost (parameter->getValueForText (text));
        // Reading the text back catches values that were clamped, rounded or not understood. The
        // comparison is literal, so a description must spell a value just as the parameter prints
        // it. The parameter keeps its new value even when a difference is reported.
        if (const auto now = parameter->getCurrentValueAsText(); now != text)
            errors.add ("'" + id + "' set to '" + text + "' reads '" + now + "'");
    }
} // namespace

juce::Array<PresetDescription> readDescriptions (const juce::File& folder, juce::StringArray& errors)
{
    juce::Array<PresetDescription> descriptions;
    auto files = folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, true, "*.json");
    // A folder scan has no guaranteed order; sorting keeps the presets and the error lines in the
    // same order on each run.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) { return a.getFullPathName() < b.getFullPathName(); });

    const auto& banks = quarn::ContentFolders::factoryBankNames;
    for (const auto& file : files)
    {
        PresetDescription d;
        d.file = file;
        d.name = file.getFileNameWithoutExtension();
        d.category = file.getParentDirectory().getFileName();
        d.bank = file.getParentDirectory().getParentDirectory().getFileName();
        const auto where = file.getRelativePathFrom (folder);

        // The search is recursive, so the depth is tested here: only files exactly two folders
        // below the root pass. The chain stops at the first failure, giving at most one error per
        // file, and its last condition also fills d.content, which is why the description is added
        // only after it.
        if (file.getParentDirectory().getParentDirectory().getParentDirectory() != folder
            || std::find (std::begin (banks), std::end (banks), d.bank) == std::end (banks))
            errors.add (where + ": not in a factory bank folder");
        else if (! quarn::PresetManager::getNewBankCategories().contains (d.category))
            errors.add (where + ": '" + d.category + "' is not a preset category");
        else if (const auto parsed = juce::JSON::parse (file.loadFileAsString(), d.content); parsed.failed() || ! d.content.isObject())
            errors.add (where + ": " + (parsed.failed() ? parsed.getErrorMessage() : juce::String ("not a JSON object")));
        else
            descriptions.add (d);
    }
    return descriptions;
}

void applyDescription (TavorineAudioProcessor& processor, const PresetDescription& description, juce::StringArray& errors)
{
    // Collected separately so that the file name can be put before each line at the end.
    juce::StringArray problems;
    const auto& d = description.content;

    auto init = PresetDocument::parse (PresetDocument::initDocumentText());
    // The same processor may be used for many descriptions, so it is reset first; otherwise
    // settings of the previous preset would remain wherever this description is silent.
    processor.loadStateFromXml (*init);

    // "EG1": [...] or "LFO1": [...]: each curve to the module of that number.
    const auto forEachCurve = [&problems] (const juce::var& curves, const juce::String& prefix, const auto& apply) {
        // A missing section is a void var, which has no dynamic object, so it leaves the INIT
        // curves as they are.
        if (auto* object = curves.getDynamicObject())
            for (const auto& [key, value] : object->getProperties())
            {
                const int index = moduleIndex (key.toString(), prefix);
                if (index < 0)
                    problems.add ("no " + prefix + " '" + key.toString() + "'");
                else if (auto curve = readCurve (value, key.toString(), problems))
                    apply (index, *curve);
            }
    };
    forEachCurve (d["envelopes"], "EG", [&] (int index, const SegmentList& curve) { processor.setEnvelopeCurve (index, curve, 0, curveSampleRate); });
    forEachCurve (d["lfos"], "LFO", [&] (int index, const SegmentList& curve) { processor.setLfoCurve (index, curve); });

    // This is a copy that starts with the INIT rows. Clears, transforms and routes all edit it,
    // and the processor sees none of them until setModulationSources below. Rows are indexed by
    // position in modSourceNames, so both must keep the same order.
    auto table = processor.getModulationSources();
    // Clearing comes before adding routes, so a description can drop a row's INIT routes and give
    // the same row new ones.
    if (auto* rows = d["clear"].getArray())
        for (const auto& row : *rows)
        {
            if (const int index = indexIn (Choices::modSourceNames, row.toString()); index >= 0)
                table[(size_t) index].routes.clear();
            else
                problems.add ("no modulation source '" + row.toString() + "'");
        }

    if (auto* transforms = d["transforms"].getDynamicObject())
        for (const auto& [key, value] : transforms->getProperties())
        {
            const int index = indexIn (Choices::modSourceNames, key.toString());
            if (index < 0)
                problems.add ("no modulation source '" + key.toString() + "'");
            else if (auto curve = readCurve (value, key.toString(), problems))
                table[(size_t) index].segments = *curve;
        }

    if (auto* routes = d["routes"].getArray())
        for (const auto& route : *routes)
        {
            const auto* parts = route.getArray();
            // The size test comes first in both lookups, so parts is not dereferenced when the
            // entry is no array or has the wrong length.
            const int source = parts != nullptr && parts->size() == 3 ? indexIn (Choices::modSourceNames, (*parts)[0].toString()) : -1;
            const int destination = parts != nullptr && parts->size() == 3 ? indexIn (Choices::modDestinationChoices, (*parts)[1].toString()) : -1;
            // Destination index 0 is refused along with -1, so the first entry of
            // modDestinationChoices cannot be a target, whereas source index 0 is valid.
            if (source < 0 || destination <= 0)
                problems.add ("a route is [source, destination, intensity] by name: " + juce::JSON::toString (route, true));
            else
            {
                // Intensities are read back in single precision: store what a load gives.
                table[(size_t) source].routes.push_back ({ destination, (double) (float) (double) (*parts)[2], true, true });
            }
        }
    processor.setModulationSources (table);

    // toString lets a JSON number stand for its text, so 250 and "250" act alike. A JSON true
    // becomes "1", so a switch that prints "On" needs the text "On".
    if (auto* params = d["params"].getDynamicObject())
        for (const auto& [key, value] : params->getProperties())
            setParameter (processor, key.toString(), value.toString(), problems);

    const auto* sources = d["sources"].getArray();
    if (sources == nullptr || sources->isEmpty() || sources->size() > 4)
        problems.add ("\"sources\" lists one to four sources");
    // All four slots are written each time: two listed sources set model1 and model2, and model3
    // and model4 become "empty". Entries past the fourth are not used.
    for (int slot = 0; slot < 4; ++slot)
        setParameter (processor, "model" + juce::String (slot + 1),
                      sources != nullptr && slot < sources->size() ? (*sources)[slot].toString() : juce::String ("empty"), problems);

    for (const auto& p : problems)
        errors.add (description.file.getFileName() + ": " + p);
}

juce::String presetText (TavorineAudioProcessor& processor, const PresetDescription& description)
{
    // The bank is not passed to the document; it matters only for the folder the caller writes to.
    return PresetDocument::create (processor, description.name, description.category)->toString();
}
} // namespace lumivane::factory
