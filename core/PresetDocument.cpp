/*
 * Writes a processor's sound as an XML document and applies such a document to a processor. Host
 * state enters through fromBinary and files through parseFile; both end in parse, which checks
 * size, encoding and structure before JUCE's parser sees the text. load then works in a fixed
 * order: carried source files, the choice lists, curves and the modulation table, and last the
 * parameters, whose texts may name a source that has just been unpacked. Values are limited while
 * they are read, so the engine receives bounded lists and finite numbers. create writes the
 * elements that load reads, and the two have to be changed together.
 */
#include "core/PresetDocument.h"

#include "content/ContentFolders.h"
#include "content/SafePaths.h"
#include "content/ZipExtraction.h"
#include "core/ApproxEqual.h"
#include "core/NumberText.h"
#include "core/ParameterChoices.h"
#include "core/PluginProcessor.h"

#include <cmath>
#include <cstring>

namespace PresetDocument
{
namespace
{
    using Segment = quarn::MultiSegmentEnvelopeGenerator::SegmentDescriptor;
    using SegmentList = quarn::MultiSegmentEnvelopeGenerator::SegmentList;
    using SourceTable = quarn::ModulationMatrix::SourceTable;

    constexpr int numDestinations = quarn::ModulationMatrix::numDestinations;
    // The highest row load accepts, inclusive: row 22 is read and row 23 is skipped.
    constexpr int lastLoadedSourceRow = 22;

    // Maps one document id to two parameters that both receive its text.
    struct LegacyId
    {
        const char* id;
        const char* left;
        const char* right;
    };

    constexpr LegacyId legacyIds[] = {
        { "MFX_DLY delay", "MFX_DLY delay left", "MFX_DLY delay right" },
        { "MFX_DLY delay sync", "MFX_DLY delay left sync", "MFX_DLY delay right sync" },
        { "MFX_DLY sync", "MFX_DLY sync left", "MFX_DLY sync right" },
    };

    //==============================================================================
    // Checks that text is one complete element tree no deeper than the limit, without recursion
    // (JUCE's parser recurses per level and accepts a document cut short), with no processing
    // instruction but a leading XML declaration.
    bool isCompleteAndShallow (const char* p, const char* end)
    {
        // depth counts the elements still open, and rootSeen stays true once a root has begun. For
        // <a><b/></a> depth goes 1, 1, 0 and the text passes; <a><b> ends at 2 and fails; <a/><b/>
        // fails at its second root.
        int depth = 0;
        bool rootSeen = false;

        const char* firstNonBlank = p;
        while (firstNonBlank < end && (*firstNonBlank == ' ' || *firstNonBlank == '\t' || *firstNonBlank == '\r' || *firstNonBlank == '\n'))
            ++firstNonBlank;

        // The remaining length is compared first, so memcmp does not read past the end.
        const auto startsWith = [&] (const char* token) {
            const auto length = (std::ptrdiff_t) strlen (token);
            return end - p >= length && memcmp (p, token, (size_t) length) == 0;
        };

        // Moves p just behind the terminator. A false result means the terminator never came, so
        // the text was cut short.
        const auto skipPast = [&] (const char* terminator) {
            const auto length = (std::ptrdiff_t) strlen (terminator);
            for (; end - p >= length; ++p)
                if (memcmp (p, terminator, (size_t) length) == 0)
                {
                    p += length;
                    return true;
                }
            return false;
        };

        while (p < end)
        {
            if (*p != '<')
            {
                ++p;
                continue;
            }

            if (startsWith ("<?"))
            {
                // Only the XML declaration, and only first: JUCE's parser loops for ever on a
                // processing instruction inside an element, and no document the program writes
                // holds any other.
                const bool isDeclaration = p == firstNonBlank && startsWith ("<?xml") && end - p > 5
                                        && (p[5] == ' ' || p[5] == '\t' || p[5] == '\r' || p[5] == '\n');
                // The blank required after "<?xml" tells a declaration from a longer name such as
                // <?xml-stylesheet, whose sixth character is '-'.
                if (! isDeclaration || ! skipPast ("?>")) return false;
                continue;
            }
            if (startsWith ("<!--"))
            {
                if (! skipPast ("-->")) return false;
                continue;
            }
            if (startsWith ("<![CDATA["))
            {
                if (! skipPast ("]]>")) return false;
                continue;
            }
            // Has to come after the comment and CDATA tests: those also begin with "<!" but may
            // contain '>' in their content, where this branch would stop too early.
            if (startsWith ("<!"))
            {
                if (! skipPast (">")) return false;
                continue;
            }

            const bool closing = startsWith ("</");
            // Scan to the end of the tag, stepping over quoted attribute values.
            char quote = 0, previous = 0;
            // A '>' inside quotes does not end the tag, as in <a x="1>2"/>. When the loop stops,
            // previous holds the character just before the closing '>', and a '/' there marks an
            // empty element.
            for (++p; p < end; ++p)
            {
                const char c = *p;
                if (quote != 0)
                {
                    if (c == quote) quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '>')
                {
                    break;
                }
                previous = c;
            }

            // The text ran out inside a tag or an unclosed quote.
            if (p >= end)
                return false;
            ++p;

            if (closing)
            {
                // A closing tag with nothing open is refused at once, so depth cannot go negative
                // and be evened out by a later opening tag.
                if (--depth < 0)
                    return false;
            }
            else if (previous != '/')
            {
                if (rootSeen && depth == 0)
                    return false; // a second root
                rootSeen = true;
                // Exactly maxNestingDepth open elements are allowed. An empty element never raises
                // the depth.
                if (++depth > maxNestingDepth)
                    return false;
            }
            else if (depth == 0)
            {
                if (rootSeen)
                    return false;
                rootSeen = true; // an empty root element
            }
        }

        // Text without any element fails on rootSeen, and an element left open fails on depth.
        return rootSeen && depth == 0;
    }

    //==============================================================================
    // A number as a float attribute holds it: nothing when it is not finite in single precision.
    std::optional<double> readFloat (const juce::String& text)
    {
        // The finite test is made after narrowing: 1e39 is a finite double but becomes infinity as
        // a float, so it is refused. The result is the rounded float value, which means later
        // limits are applied to what will really be stored.
        const auto value = quarn::readNumber (text);
        if (! value || ! std::isfinite ((float) *value))
            return std::nullopt;
        return (double) (float) *value;
    }

    // Segments of one curve element, or nothing when a value is not a finite number; lengths
    // and curvatures are held to what the engine can use, and very long lists are cut.
    std::optional<SegmentList> readSegments (const juce::XmlElement& curve)
    {
        SegmentList segments;
        for (auto* s : curve.getChildWithTagNameIterator ("segment"))
        {
            // Stopping before the segment is read means that a bad value beyond the limit does not
            // spoil the curve.
            if ((int) segments.size() >= maxSegmentsPerCurve)
                break;

            const auto start = readFloat (s->getStringAttribute ("initialValue"));
            const auto end = readFloat (s->getStringAttribute ("finalValue"));
            const auto curvature = readFloat (s->getStringAttribute ("curvature"));
            const auto length = readFloat (s->getStringAttribute ("lengthSamples"));

            // One bad value rejects the whole curve, not just its segment. That differs from a
            // curve without segments, which returns an empty list that callers do apply.
            if (! (start && end && curvature && length))
                return std::nullopt;

            // Curvature is limited evenly on both sides and length may go down to -1, while start
            // and end values pass through as read.
            segments.push_back ({ (float) *start, (float) *end,
                                  (float) juce::jlimit (-maxCurvature, maxCurvature, *curvature),
                                  (float) juce::jlimit (-1.0, maxSegmentLength, *length) });
        }
        return segments;
    }

    // The size attribute is informative only: readSegments counts the segment elements themselves.
    void writeSegments (juce::XmlElement& curve, const SegmentList& segments)
    {
        curve.setAttribute ("size", (int) segments.size());
        for (const auto& s : segments)
        {
            auto* e = curve.createNewChildElement ("segment");
            e->setAttribute ("initialValue", (double) s.initialValue);
            e->setAttribute ("finalValue", (double) s.finalValue);
            e->setAttribute ("curvature", (double) s.curvature);
            e->setAttribute ("lengthSamples", (double) s.lengthSamples);
        }
    }

    // Accepts a number or a destination name and returns -1 for anything out of range. getIntValue
    // gives 0 for text that does not start with a number, so names, and "0" itself, go on to the
    // lookup, while "5" is taken directly as index 5.
    int destinationIndexFor (const juce::String& text)
    {
        const int number = text.getIntValue();
        if (number != 0)
            return juce::isPositiveAndBelow (number, numDestinations) ? number : -1;

        const auto index = quarn::ParameterChoices::indexOfChoice (quarn::ParameterChoices::modDestinationChoices, text.toStdString());
        return juce::isPositiveAndBelow (index, (std::int64_t) numDestinations) ? (int) index : -1;
    }

    // The counterpart of destinationIndexFor. An index with no name is written as its number, so
    // -1 becomes "-1" and reads back as -1.
    juce::String destinationName (int index)
    {
        const auto& names = quarn::ParameterChoices::modDestinationChoices;
        if (juce::isPositiveAndBelow (index, (int) names.size()))
            return juce::String::fromUTF8 (names[(size_t) index].c_str());
        return juce::String (index);
    }

    // A route with an unreadable intensity or destination is kept, with intensity 0 or index -1,
    // so the routes after it keep their positions. The flags are read as integers: "1" is on, but
    // "true" reads as 0 and is off.
    quarn::ModulationMatrix::ModRoute readRoute (const juce::XmlElement& e)
    {
        quarn::ModulationMatrix::ModRoute route { 0, 0.0, false, false };
        route.destination_index = destinationIndexFor (e.getStringAttribute ("destination_index"));
        const auto intensity = readFloat (e.getStringAttribute ("mod_intensity"));
        route.mod_intensity = intensity ? juce::jlimit (-maxIntensity, maxIntensity, *intensity) : 0.0;
        route.enabled = e.getStringAttribute ("enabled").getIntValue() != 0;
        route.editable = e.getStringAttribute ("editable").getIntValue() != 0;
        return route;
    }

    //==============================================================================
    // The size written before the '.' of the framework's base64 text, bounded; the payload must
    // hold exactly that many bytes.
    bool decodeBase64 (const juce::String& text, juce::MemoryBlock& out)
    {
        const auto trimmed = text.trim();
        const int dot = trimmed.indexOfChar ('.');
        // At least one and at most twelve digits may stand before the dot, which keeps the size
        // well inside 64 bits.
        if (dot <= 0 || dot > 12)
            return false;

        const auto prefix = trimmed.substring (0, dot);
        if (! prefix.containsOnly ("0123456789"))
            return false;

        const auto size = prefix.getLargeIntValue();
        if (size <= 0 || size > maxUserModelBytes)
            return false;

        const auto payload = trimmed.substring (dot + 1);
        // Each character carries 6 bits, so the expected length is size * 8 / 6 rounded up: 10
        // bytes need (80 + 5) / 6 = 14 characters. Checking this first avoids allocating the
        // stated size for a payload that cannot fill it.
        if ((juce::int64) payload.length() != ((size << 3) + 5) / 6)
            return false;

        return out.fromBase64Encoding (trimmed) && (juce::int64) out.getSize() == size;
    }

    // Accepts only a bare file name. Separators, colons and a leading dot are refused, so neither
    // a path nor ".." gets through, and outer blanks and line breaks are refused too. ".smset" has
    // six characters, so "a.smset" is the shortest kind of name that passes.
    bool isPlainSourceName (const juce::String& name)
    {
        return name.isNotEmpty() && ! name.containsAnyOf ("/\\:") && ! name.startsWithChar ('.')
            && name.endsWithIgnoreCase (".smset") && name.length() > 6 && ! name.containsAnyOf ("\r\n\t")
            && name.trim() == name;
    }
} // namespace

//==============================================================================
bool hasVersionOne (const juce::XmlElement& document)
{
    // A document without a version counts as version 1. Numbers are compared, so "1" and "1.0" are
    // equal, and a version that cannot be read as a number does not match.
    return ! document.hasAttribute ("version") || quarn::readNumber (document.getStringAttribute ("version")) == 1.0;
}

// Drops control characters, line breaks included, so that text taken from a document cannot start
// a new log line: "a", newline, "b" is logged as "ab".
juce::String forLog (const juce::String& text)
{
    juce::String result;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p >= 0x20 && *p != 0x7f)
            result += *p;
    return result;
}

// The checks build on one another: the size limit makes the cast to int harmless, and the
// structure scan runs before JUCE's recursive parser. Every refusal is logged and returns null.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    const auto refuse = [] (const juce::String& why) -> std::unique_ptr<juce::XmlElement> {
        juce::Logger::writeToLog ("document not read: " + why);
        return nullptr;
    };

    const char* utf8 = text.toRawUTF8();
    // Bytes are counted, not characters, because the limit is in bytes and accented letters take
    // more than one.
    const auto bytes = std::strlen (utf8);
    if (bytes > (size_t) maxDocumentBytes)
        return refuse ("too large");
    if (! juce::CharPointer_UTF8::isValidString (utf8, (int) bytes))
        return refuse ("not UTF-8 text");
    if (! isCompleteAndShallow (utf8, utf8 + bytes))
        return refuse ("not one complete element tree of at most " + juce::String (maxNestingDepth)
                       + " levels without processing instructions");

    juce::XmlDocument document (text);
    auto root = document.getDocumentElement();
    // A recorded parse error refuses the document even when a root element came back with it.
    if (root == nullptr || document.getLastParseError().isNotEmpty())
        return refuse ("not XML");
    return root;
}

// The size limit is handed to the file reader as well. A file that cannot be read or converted to
// text gives null, just like one that parse refuses.
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! quarn::SafePaths::readLocalFile (file, maxDocumentBytes, bytes))
        return nullptr;
    const auto text = quarn::SafePaths::utf8Text (bytes);
    return text.has_value() ? parse (*text) : nullptr;
}

// Reads the form copyXmlToBinary writes: four bytes of magic, a four-byte little-endian length,
// then the text from byte 8. The size test comes first, so both header reads stay inside the data.
std::unique_ptr<juce::XmlElement> fromBinary (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!"

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return nullptr;

    // Widening the unsigned value to 64 bits keeps a huge length positive, so the test below
    // catches it. Of 100 bytes, at most 92 can be text.
    const auto length = (juce::int64) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0 || length > sizeInBytes - 8 || length > maxDocumentBytes)
        return nullptr; // cut short or implausible

    return parse (juce::String::fromUTF8 (static_cast<const char*> (data) + 8, (int) length));
}

//==============================================================================
int extractUserModel (const juce::XmlElement& userModel, const juce::File& folder)
{
    // Unpacks the archive held in the element's text and returns how many files were written. An
    // unsuitable entry is skipped, while one that breaks a size limit ends the extraction and
    // leaves the files already written in place.
    juce::MemoryBlock archive;
    if (! decodeBase64 (userModel.getAllSubText(), archive))
    {
        juce::Logger::writeToLog ("user model not extracted: bad archive text");
        return 0;
    }

    // The stream reads archive without copying it and the zip reads through the stream, so archive
    // and input must both outlive zip.
    juce::MemoryInputStream input (archive, false);
    juce::ZipFile zip (input);

    if (zip.getNumEntries() > maxUserModelEntries)
    {
        juce::Logger::writeToLog ("user model not extracted: too many entries");
        return 0;
    }

    if (! folder.isDirectory() && ! folder.createDirectory())
        return 0;

    int written = 0;
    juce::int64 total = 0;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        if (entry != nullptr && ! quarn::ZipExtraction::hasValidName (*entry))
        {
            juce::Logger::writeToLog ("user model entry " + juce::String (i + 1) + " skipped: its name is not valid UTF-8");
            continue;
        }
        if (entry == nullptr || entry->isSymbolicLink || ! isPlainSourceName (entry->filename))
        {
            if (entry != nullptr)
                juce::Logger::writeToLog ("user model entry skipped: " + forLog (entry->filename));
            continue;
        }

        // Files already present are left as they are, and skipping them here keeps them from using
        // up the extraction total.
        const auto target = folder.getChildFile (entry->filename);
        if (target.getParentDirectory() != folder || target.exists() || target.isSymbolicLink())
            continue;

        // This adds up the sizes the archive declares; the copy below checks that the data really
        // matches them.
        total += entry->uncompressedSize;
        if (entry->uncompressedSize > maxUserModelBytes || total > maxExtractedBytes)
        {
            juce::Logger::writeToLog ("user model entry too large: " + forLog (entry->filename));
            break;
        }

        std::unique_ptr<juce::InputStream> source (zip.createStreamForEntry (i));
        if (source == nullptr)
            continue;

        // The data goes to a temporary name in the same folder first, so an interrupted copy never
        // appears under a source file's name.
        const auto temporary = folder.getNonexistentChildFile (".extract", ".tmp", false);
        bool ok = false;
        {
            // The inner scope closes the file before it is moved or deleted below.
            juce::FileOutputStream out (temporary);
            if (out.openedOk())
            {
                // Asks for one byte more than declared, to notice entries that hold too much: for
                // a declared 100, longer data returns 101 and shorter data less than 100, and both
                // fail the comparison.
                const auto copied = out.writeFromInputStream (*source, entry->uncompressedSize + 1);
                out.flush();
                ok = copied == entry->uncompressedSize && out.getStatus().wasOk();
            }
        }

        // Looks again just before the move, because JUCE's moveFileTo replaces an existing target
        // and the file may have appeared during the copy.
        if (ok && ! target.exists() && temporary.moveFileTo (target))
            ++written;
        else
        {
            temporary.deleteFile();
            juce::Logger::writeToLog ("user model entry not written: " + forLog (entry->filename));
        }
    }

    return written;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> create (TavorineAudioProcessor& processor, const juce::String& name,
                                          const juce::String& category)
{
    // Collects the current sound from the processor into a new tree that the caller owns. Element
    // and attribute names here must match those that load looks for.
    auto root = std::make_unique<juce::XmlElement> (rootTag);
    root->setAttribute ("version", 1.0);
    root->setAttribute ("name", name);
    root->setAttribute ("category", category);

    for (auto* p : processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            auto* param = root->createNewChildElement ("param");
            param->setAttribute ("id", ranged->getParameterID());
            // Stored as display text, which load hands to getValueForText. A parameter's two text
            // conversions therefore have to agree for its value to survive a save.
            param->setAttribute ("value", ranged->getCurrentValueAsText());
        }
    }

    for (int eg = 0; eg < 4; ++eg)
    {
        auto* curve = root->createNewChildElement ("eg_curve");
        curve->setAttribute ("eg", eg);
        const auto segments = processor.getEnvelopeCurve (eg);
        curve->setAttribute ("size", (int) segments.size());
        // Saved with the curve because segment lengths are in samples; load passes it to
        // setEnvelopeCurve together with the segments.
        curve->setAttribute ("sample_rate", processor.getCurrentSampleRate());
        writeSegments (*curve, segments);
    }

    for (int lfo = 0; lfo < 4; ++lfo)
    {
        auto* curve = root->createNewChildElement ("lfo_curve");
        curve->setAttribute ("lfo", lfo);
        writeSegments (*curve, processor.getLfoCurve (lfo));
    }

    auto* matrix = root->createNewChildElement ("mod_matrix");
    const auto table = processor.getModulationSources();
    for (int row = 0; row < (int) table.size(); ++row)
    {
        auto* source = matrix->createNewChildElement ("mod_source");
        source->setAttribute ("source", row);
        auto* destinations = source->createNewChildElement ("destinations");
        for (const auto& route : table[(size_t) row].routes)
        {
            auto* d = destinations->createNewChildElement ("destination");
            // Writing the name lets a route find its destination again even if the list's order
            // changes.
            d->setAttribute ("destination_index", destinationName (route.destination_index));
            d->setAttribute ("mod_intensity", route.mod_intensity);
            d->setAttribute ("enabled", route.enabled ? 1 : 0);
            d->setAttribute ("editable", route.editable ? 1 : 0);
        }
        writeSegments (*source->createNewChildElement ("transform_curve"), table[(size_t) row].segments);
    }

    // Even when empty, this element makes load rebuild the source lists before it sets parameters.
    root->createNewChildElement ("models");
    return root;
}

//==============================================================================
void load (TavorineAudioProcessor& processor, const juce::XmlElement& document)
{
    // Stays set until the last line, so parameter listeners can tell changes made by a load from
    // other ones.
    processor.loadingPreset = true;

    // A refused document skips the block below but not the steps after it: the modulation table
    // still goes back to its default and the undo history is cleared, while curves and other
    // parameters stay as they were.
    const bool accepted = document.hasTagName (rootTag) && hasVersionOne (document);
    bool tablePresent = false;

    if (accepted)
    {
        // Models: user sources carried with the sound, then the source list again so the
        // parameter pass can choose them.
        const auto userSources = quarn::ContentFolders::getUserSourcesFolder();
        for (auto* models : document.getChildWithTagNameIterator ("models"))
        {
            for (auto* userModel : models->getChildWithTagNameIterator ("user_model"))
            {
                juce::Logger::writeToLog ("Extracting user model: " + forLog (userModel->getStringAttribute ("name"))
                                          + " (will NOT overwrite if existing)");
                extractUserModel (*userModel, userSources);
            }
            quarn::ParameterChoices::rebuildDynamicChoiceLists();
        }

        // Curves and the modulation table, in document order.
        for (auto* child : document.getChildIterator())
        {
            if (child->hasTagName ("eg_curve"))
            {
                const int index = child->getStringAttribute ("eg").getIntValue();
                // A rate that is unreadable, negative, zero or nearly zero is replaced by the
                // processor's current one.
                double rate = readFloat (child->getStringAttribute ("sample_rate")).value_or (0.0);
                if (rate <= 0.0 || quarn::approximatelyEqual (rate, 0.0))
                    rate = processor.getCurrentSampleRate();

                // An index outside 0 to 3 or an unreadable curve leaves the envelope's present
                // curve in place.
                if (juce::isPositiveAndBelow (index, 4))
                    if (auto segments = readSegments (*child))
                        processor.setEnvelopeCurve (index, *segments, 0, rate);
            }
            else if (child->hasTagName ("lfo_curve"))
            {
                const int index = child->getStringAttribute ("lfo").getIntValue();
                if (juce::isPositiveAndBelow (index, 4))
                    if (auto segments = readSegments (*child))
                        processor.setLfoCurve (index, *segments);
            }
            else if (child->hasTagName ("mod_matrix"))
            {
                // Starts from an empty table, so rows the document does not mention lose their
                // routes instead of keeping old ones.
                SourceTable table {};
                for (auto* source : child->getChildWithTagNameIterator ("mod_source"))
                {
                    const int row = source->getStringAttribute ("source").getIntValue();
                    // The row indexes the table directly below, so this bound must not exceed the
                    // table's size.
                    if (row < 0 || row > lastLoadedSourceRow)
                        continue;

                    // If a row occurs twice, its routes and segments are appended to the same
                    // entry; the caps below apply to the combined lists.
                    auto& entry = table[(size_t) row];
                    for (auto* part : source->getChildIterator())
                    {
                        if (part->hasTagName ("destinations"))
                        {
                            for (auto* route : part->getChildIterator())
                                if ((int) entry.routes.size() < numDestinations)
                                    entry.routes.push_back (readRoute (*route));
                        }
                        else if (part->hasTagName ("transform_curve"))
                        {
                            // Unlike the envelope and LFO curves, an unreadable transform curve
                            // adds nothing, and the row is then set with whatever segments it has,
                            // possibly none.
                            if (auto segments = readSegments (*part))
                                for (const auto& s : *segments)
                                    if ((int) entry.segments.size() < maxSegmentsPerCurve)
                                        entry.segments.push_back (s);
                        }
                    }

                    processor.setTransformCurve (row, entry.segments);
                }

                processor.setModulationSources (table);
                tablePresent = true;
            }
        }

        // Parameters, each through its own text conversion.
        auto& tree = processor.getValueTreeState();
        // getValueForText returns the normalised 0..1 value that setValueNotifyingHost takes. Null
        // is accepted, so the two-parameter ids need no check of their own.
        const auto setFromText = [] (juce::RangedAudioParameter* parameter, const juce::String& text) {
            if (parameter != nullptr)
                parameter->setValueNotifyingHost (parameter->getValueForText (text));
        };

        for (auto* param : document.getChildWithTagNameIterator ("param"))
        {
            const auto id = param->getStringAttribute ("id");
            const auto text = param->getStringAttribute ("value");

            const auto legacy = std::find_if (std::begin (legacyIds), std::end (legacyIds),
                                              [&id] (const LegacyId& l) { return id == l.id; });
            // Handled before the ordinary lookup: "MFX_DLY delay" sets both the left and the right
            // delay from the same text.
            if (legacy != std::end (legacyIds))
            {
                setFromText (tree.getParameter (legacy->left), text);
                setFromText (tree.getParameter (legacy->right), text);
                continue;
            }

            auto* parameter = tree.getParameter (id);
            if (parameter == nullptr)
                continue;

            // With keepKeyboardSettings on, parameters whose id starts with "fretless" keep their
            // present values, whatever the document says.
            if (processor.keepKeyboardSettings && id.startsWith ("fretless"))
            {
                juce::Logger::writeToLog ("ignore: " + forLog (id));
                continue;
            }

            setFromText (parameter, text);
        }
    }

    if (! tablePresent)
        processor.resetModulationMatrix();

    // The tree writes parameter values into its undo-managed state later, on its timer: flush
    // them now so the load leaves nothing to undo.
    processor.getValueTreeState().copyState();
    processor.getUndoManager().clearUndoHistory();
    // Cleared last, so the table reset and the flush above still count as part of the load.
    processor.loadingPreset = false;
}
} // namespace PresetDocument
