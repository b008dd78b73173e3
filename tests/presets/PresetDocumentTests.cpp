/*
 * Builds small XML documents and zip archives in memory, loads them into processors and checks
 * what comes back: parameter text, the modulation table, files on disk or the document written
 * again. The helpers at the top make the input and read the result, and the tests hand them to
 * PresetDocument or to the processor's loadStateFromXml. Each test makes its own processor, so
 * parameter state does not pass between tests. The user sources folder is on disk and outlives a
 * processor, so the test that uses it empties it first and removes it at the end.
 */
#include "content/ContentFolders.h"
#include "core/PresetDocument.h"
#include "core/Synth.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using lumivane::test::param;
using lumivane::test::ProcessorHarness;

namespace
{
// Gives the display text, the same form the documents' value attributes use, so the two can be
// compared directly.
juce::String text (TavorineAudioProcessor& p, const juce::String& id) { return param (p, id).getCurrentValueAsText(); }

// The name arguments are constant, so they add no difference of their own when two instances are
// compared.
juce::String documentText (TavorineAudioProcessor& p)
{
    return PresetDocument::create (p, "Test", "Synth")->toString();
}

// The fixture goes through PresetDocument::parse, so it must pass the same checks as a real
// document. Callers choose another version by replacing the whole attribute string.
std::unique_ptr<juce::XmlElement> doc (const juce::String& body, const juce::String& rootAttributes = "version=\"1.0\"")
{
    auto root = PresetDocument::parse ("<lumivane2_preset " + rootAttributes + ">" + body + "</lumivane2_preset>");
    // Callers dereference the result at once; throwing turns a badly written fixture into a test
    // failure instead of a null access.
    if (root == nullptr)
        throw std::runtime_error ("fixture does not parse");
    return root;
}

// Rows other than the given one stay value-initialised. The row must be a valid index, as it is
// not checked here.
quarn::ModulationMatrix::SourceTable tableWithRoutes (int row, std::vector<quarn::ModulationMatrix::ModRoute> routes)
{
    quarn::ModulationMatrix::SourceTable table {};
    table[(size_t) row].routes = std::move (routes);
    // The filled row also gets one segment, whose 127 is the total length a row's segments have in
    // a fresh instance.
    table[(size_t) row].segments = { { 0.0f, 1.0f, 0.0f, 127.0f } };
    return table;
}

// Entries are written in the order given, duplicates and odd paths included. symlinkEntry is a
// zero-based position in that order; -1 leaves all of them plain files.
juce::MemoryBlock zipOf (std::initializer_list<std::pair<juce::String, juce::String>> entries, int symlinkEntry = -1)
{
    juce::ZipFile::Builder builder;
    // The builder owns the streams and reads them only in writeToStream, so each stream keeps its
    // own copy (true) of a block that is gone by then. Compression level 0 stores the content as
    // it is.
    for (const auto& [name, content] : entries)
        builder.addEntry (new juce::MemoryInputStream (juce::MemoryBlock (content.toRawUTF8(), content.getNumBytesAsUTF8()), true),
                          0, name, juce::Time::getCurrentTime());

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    auto block = out.getMemoryBlock();

    if (symlinkEntry >= 0)
    {
        // Mark one central-directory entry as a symbolic link (Unix file type 0xA).
        auto* bytes = static_cast<juce::uint8*> (block.getData());
        int seen = 0;
        // A central-directory header has 46 fixed bytes, so this bound keeps the write at offsets
        // 38 to 41 inside the block. seen advances only when the signature matches, so it counts
        // headers and not bytes.
        for (size_t i = 0; i + 46 <= block.getSize(); ++i)
            if (juce::ByteOrder::littleEndianInt (bytes + i) == 0x02014b50 && seen++ == symlinkEntry)
            {
                // The upper 16 bits hold the Unix mode: 0xA1FF is file type 0xA with permissions
                // 0777.
                const juce::uint32 attributes = 0xA1FF0000u;
                // Zip fields are little-endian, so the bytes go out as 00, 00, FF, A1.
                for (int b = 0; b < 4; ++b)
                    bytes[i + 38 + (size_t) b] = (juce::uint8) (attributes >> (8 * b));
                break;
            }
    }
    return block;
}

// JUCE's toBase64Encoding puts the decimal byte count and a dot before the encoded data, so the
// element's text has the form "count.data".
juce::String userModelElement (const juce::MemoryBlock& archive, const juce::String& name = "carried")
{
    return "<models><user_model name=\"" + name + "\">" + archive.toBase64Encoding() + "</user_model></models>";
}

// Runs eight blocks of 512 samples, 4096 per channel, and stops at the first NaN or infinity.
bool outputIsFinite (ProcessorHarness& h)
{
    juce::AudioBuffer<float> buffer (h.numChannels(), 512);
    for (int block = 0; block < 8; ++block)
    {
        // The buffer holds the previous block's output, which would otherwise be fed back in as
        // input.
        buffer.clear();
        // A note starts in every block, so there are voices to render and a bad curve or level can
        // reach the output.
        h.process (buffer, lumivane::test::midiOf ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0 } }));
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    return false;
    }
    return true;
}
} // namespace

// Passes state along a chain: first to loaded, whose text is written and loaded into second, whose
// text must match it.
TEST (PresetDocument, WriteLoadWriteGivesTheSameText)
{
    TavorineAudioProcessor first;
    // setValueNotifyingHost takes a value from 0 to 1; the scale is given in its own units and
    // converted, while 0 for polyphony is its "mono" end.
    first.getValueTreeState().getParameter ("MASTER level")->setValueNotifyingHost (0.25f);
    param (first, "polyphony").setValueNotifyingHost (0.0f);
    param (first, "fretless scale").setValueNotifyingHost (param (first, "fretless scale").convertTo0to1 (5.0f));
    first.setModulationSources (tableWithRoutes (10, { { 31, 0.5, true, true }, { 3, -0.25, false, false } }));

    // A fresh processor's envelopes run on start values that a load replaces: the text is
    // compared from the first load on.
    TavorineAudioProcessor loaded;
    loaded.loadStateFromXml (*PresetDocument::parse (documentText (first)));
    const auto written = documentText (loaded);

    TavorineAudioProcessor second;
    second.loadStateFromXml (*PresetDocument::parse (written));
    // Equal texts would also result if both loads dropped the same value, so the two checks after
    // this one confirm that settings made on the first instance got through.
    EXPECT_EQ (documentText (second), written);
    EXPECT_EQ (text (second, "polyphony"), "mono");
    EXPECT_EQ (second.getModulationSources()[10].routes.size(), 2u);
}

// One processor takes all the documents in turn, so each step starts from what the one before it
// left. Moving a step changes what the later ones prove.
TEST (PresetDocument, LoaderCases)
{
    TavorineAudioProcessor p;

    // A version this program does not write changes no parameter.
    p.loadStateFromXml (*doc ("<param id=\"MASTER pan\" value=\"0.50\"/>", "version=\"2\""));
    // "0.00" is the value the parameter started with. The same body under version 1.0 then takes
    // effect, so it was the version that held it back.
    EXPECT_EQ (text (p, "MASTER pan"), "0.00");
    p.loadStateFromXml (*doc ("<param id=\"MASTER pan\" value=\"0.50\"/>"));
    EXPECT_EQ (text (p, "MASTER pan"), "0.50");

    // Destinations by number or by name; unknown or out-of-range ones name none.
    struct Route { const char* index; int destination; };
    // The name "None" gives 0, but the number "0" gives -1 like any number out of range. -1 marks
    // a destination that was not recognised.
    const Route routes[] = { { "31", 31 }, { "Pitch", 31 }, { "None", 0 }, { "0", -1 }, { "999", -1 }, { "-3", -1 }, { "Nonsense", -1 } };
    juce::String rows;
    for (const auto& r : routes)
        rows += "<destination destination_index=\"" + juce::String (r.index) + "\" mod_intensity=\"1.0\" enabled=\"1\" editable=\"0\"/>";
    // Sources 23 and -1 carry a valid destination, so it is their source number that keeps the
    // route out. Row 0 is checked below because a -1 clamped to the range would land there.
    p.loadStateFromXml (*doc ("<mod_matrix><mod_source source=\"5\"><destinations>" + rows + "</destinations></mod_source>"
                              "<mod_source source=\"23\"><destinations><destination destination_index=\"31\"/></destinations></mod_source>"
                              "<mod_source source=\"-1\"><destinations><destination destination_index=\"31\"/></destinations></mod_source>"
                              "</mod_matrix>"));
    const auto table = p.getModulationSources();
    // Unrecognised destinations keep their place as routes with -1, so index i still matches entry
    // i of the list.
    ASSERT_EQ (table[5].routes.size(), std::size (routes));
    for (size_t i = 0; i < std::size (routes); ++i)
        EXPECT_EQ (table[5].routes[i].destination_index, routes[i].destination) << routes[i].index;
    EXPECT_TRUE (table[5].routes[0].enabled);
    EXPECT_FALSE (table[5].routes[0].editable);
    EXPECT_TRUE (table[23].routes.empty());
    EXPECT_TRUE (table[0].routes.empty());

    // Without a table the default table returns.
    p.loadStateFromXml (*doc ("<param id=\"MASTER pan\" value=\"0.00\"/>"));
    quarn::ModulationMatrix::SourceTable defaults;
    quarn::ModulationMatrix::makeDefaultSources (defaults);
    // Row 5 held seven routes from the previous table, so the default count shows that a document
    // without a matrix resets it.
    EXPECT_EQ (p.getModulationSources()[5].routes.size(), defaults[5].routes.size());

    // Unknown ids and elements are skipped.
    p.loadStateFromXml (*doc ("<param id=\"no such id\" value=\"1\"/><whatever/><param id=\"bpm\" value=\"90\"/>"));
    // bpm comes after the unknown items, which shows that skipping them does not end the load.
    EXPECT_EQ (text (p, "bpm"), "90");
}

TEST (PresetDocument, LegacyDelayIdsSetBothSides)
{
    TavorineAudioProcessor p;
    // getParameter gives null for an id that is not registered, and text() below needs both sides
    // to exist.
    if (p.getValueTreeState().getParameter ("MFX_DLY delay left") == nullptr)
        GTEST_SKIP() << "the delay registers its parameters with the effects rack";

    p.loadStateFromXml (*doc ("<param id=\"MFX_DLY delay\" value=\"250\"/>"));
    // Comparing the two sides first leaves one check of the value, which looks only at the start
    // because the text may go on after the number.
    EXPECT_EQ (text (p, "MFX_DLY delay left"), text (p, "MFX_DLY delay right"));
    EXPECT_TRUE (text (p, "MFX_DLY delay left").startsWith ("250"));
}

// With the flag set, width and snap keep their starting values although the document names both;
// display frets is not covered by it and loads as usual.
TEST (PresetDocument, LockedKeyboardSettingsAreKept)
{
    TavorineAudioProcessor p;
    p.keepKeyboardSettings = true;
    p.loadStateFromXml (*doc ("<param id=\"fretless width\" value=\"40\"/><param id=\"fretless snap\" value=\"Off\"/>"
                              "<param id=\"display frets\" value=\"Off\"/>"));
    EXPECT_EQ (text (p, "fretless width"), "13");
    EXPECT_EQ (text (p, "fretless snap"), "On");
    EXPECT_EQ (text (p, "display frets"), "Off");
}

TEST (PresetDocument, LoadLeavesNothingToUndo)
{
    TavorineAudioProcessor p;
    p.loadStateFromXml (*doc ("<param id=\"MASTER pan\" value=\"0.50\"/><param id=\"bpm\" value=\"133\"/>"));
    // The parameter tree picks up parameter changes on a timer, so an undo step left by the load
    // would appear only after the message loop has run. Checking straight away could miss it.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
    EXPECT_FALSE (p.getUndoManager().canUndo());
}

TEST (PresetDocument, ParseRefusesTruncatedDeepAndHugeText)
{
    // The valid document contains what would mislead a simple count of tags: an escaped bracket, a
    // slash inside a value, a bracket inside a comment and a self-closing element.
    const juce::String good = "<?xml version=\"1.0\"?><lumivane2_preset version=\"1.0\"><param id=\"a&gt;\" value=\"x/y\"/>"
                              "<!-- a > b --><eg_curve><segment/></eg_curve></lumivane2_preset>";
    ASSERT_NE (PresetDocument::parse (good), nullptr);

    // The tags balance, so this text is well formed and only its depth of 100000 can be the reason
    // to refuse it.
    juce::String deep;
    for (int i = 0; i < 100000; ++i)
        deep << "<a>";
    for (int i = 0; i < 100000; ++i)
        deep << "</a>";

    // In order: cut inside the closing tag, cut inside an opening tag ("<eg_c"), too deep, empty,
    // no markup, two roots, crossed tags, and ten elements that never close.
    const juce::String cases[] = {
        good.substring (0, good.length() - 5),
        good.substring (0, good.indexOf ("<eg_curve>") + 5),
        deep,
        "",
        "not xml",
        "<a></a><b></b>",
        "<a><b></a>",
        juce::String::repeatedString ("<lumivane2_preset>", 10),
    };

    // The message shows only the first 60 characters, since the deep case is several hundred
    // thousand long.
    for (const auto& text : cases)
        EXPECT_EQ (PresetDocument::parse (text), nullptr) << text.substring (0, 60);

    // Bytes that are not UTF-8 (a lead byte with nothing after it once ran past the end).
    const char invalid[] = "<lumivane2_preset version=\"2\"><par\xff\xff\xff\xff";
    // sizeof counts the literal's terminator, so 1 is taken off to end the input right after the
    // last 0xff byte.
    EXPECT_EQ (PresetDocument::parse (juce::String::fromUTF8 (invalid, (int) sizeof (invalid) - 1)), nullptr);

    juce::String huge = "<lumivane2_preset>";
    huge.preallocateBytes ((size_t) PresetDocument::maxDocumentBytes + 64);
    const juce::String filler = juce::String::repeatedString ("x", 1 << 20);
    // Grows by 1 MiB a turn until it passes the limit. The root is then closed, so size is the
    // only thing wrong with the text.
    while (huge.length() <= PresetDocument::maxDocumentBytes)
        huge << filler;
    huge << "</lumivane2_preset>";
    EXPECT_EQ (PresetDocument::parse (huge), nullptr);
}

TEST (PresetDocument, BinaryBlocksAreCheckedBeforeParsing)
{
    TavorineAudioProcessor p;
    juce::MemoryBlock block;
    p.getStateInformation (block);
    // The untouched block has to parse first; otherwise the refusals below would prove nothing.
    ASSERT_NE (PresetDocument::fromBinary (block.getData(), (int) block.getSize()), nullptr);

    // The cuts run from nothing at all to two bytes short of the end. The pointer is to the full
    // block each time, so only the size passed in tells the reader where to stop.
    for (size_t cut : { (size_t) 0, (size_t) 4, (size_t) 9, block.getSize() / 2, block.getSize() - 2 })
        EXPECT_EQ (PresetDocument::fromBinary (block.getData(), (int) cut), nullptr) << cut;

    auto lying = block;
    // The data stays complete and only the stated length changes, so the refusal has to come from
    // comparing that length with the block's size.
    static_cast<juce::uint8*> (lying.getData())[7] = 0x7f; // length far beyond the data
    EXPECT_EQ (PresetDocument::fromBinary (lying.getData(), (int) lying.getSize()), nullptr);
}

TEST (PresetDocument, HostileDocumentsCrashNothingAndLeaveNoNaN)
{
    ProcessorHarness h;
    auto& p = *h.processor;

    // The bodies cover, in order, parameter values that are not finite or overflow a double, a
    // curve with NaN in it, curve numbers out of range, model data with a negative, huge or absent
    // byte count, and a matrix with extreme numbers.
    const juce::String hostile[] = {
        "<param id=\"MASTER level\" value=\"nan\"/><param id=\"MASTER pan\" value=\"inf\"/><param id=\"bpm\" value=\"1e999\"/>",
        "<eg_curve eg=\"0\" sample_rate=\"nan\"><segment initialValue=\"nan\" finalValue=\"1\" curvature=\"0\" lengthSamples=\"10\"/></eg_curve>",
        "<lfo_curve lfo=\"9\"><segment/></lfo_curve><eg_curve eg=\"-1\"/>",
        "<models><user_model name=\"a\">-1.AAAA</user_model><user_model name=\"b\">2000000000.AAAA</user_model>"
        "<user_model name=\"c\">12</user_model><user_model name=\"d\"></user_model></models>",
        "<mod_matrix><mod_source source=\"1\"><destinations><destination destination_index=\"999\" mod_intensity=\"nan\"/>"
        "<destination destination_index=\"31\" mod_intensity=\"1e300\" enabled=\"1\"/></destinations>"
        "<transform_curve><segment initialValue=\"0\" finalValue=\"1\" curvature=\"1e30\" lengthSamples=\"-1e30\"/></transform_curve>"
        "</mod_source></mod_matrix>",
    };

    // The table is checked after the last document, which is the one that carries it.
    for (const auto& body : hostile)
        p.loadStateFromXml (*doc (body));

    const auto table = p.getModulationSources();
    // Both routes survive with their values corrected; a bad number does not remove the route.
    ASSERT_EQ (table[1].routes.size(), 2u);
    EXPECT_EQ (table[1].routes[0].destination_index, -1);
    // NaN becomes exactly 0. Clamping alone would not ensure that, since every comparison with NaN
    // is false.
    EXPECT_EQ (table[1].routes[0].mod_intensity, 0.0);
    EXPECT_LE (std::abs (table[1].routes[1].mod_intensity), PresetDocument::maxIntensity);
    ASSERT_EQ (table[1].segments.size(), 1u);
    EXPECT_TRUE (std::isfinite (table[1].segments[0].curvature));
    // -1 is the lowest length a segment may come out with, whatever the document says; here it
    // says -1e30.
    EXPECT_GE (table[1].segments[0].lengthSamples, -1.0f);

    for (auto* parameter : p.getParameters())
        EXPECT_TRUE (std::isfinite (parameter->getValue())) << parameter->getName (64);

    // Comes last so that the audio runs on the state all the documents left behind.
    EXPECT_TRUE (outputIsFinite (h));
}

// A curve over the limit is shortened to exactly maxSegmentsPerCurve; neither the curve nor the
// document is refused for it.
TEST (PresetDocument, VeryLongCurvesAreCut)
{
    juce::String segments;
    for (int i = 0; i < 20000; ++i)
        segments << "<segment initialValue=\"0\" finalValue=\"1\" curvature=\"0\" lengthSamples=\"1\"/>";

    TavorineAudioProcessor p;
    p.loadStateFromXml (*doc ("<mod_matrix><mod_source source=\"2\"><transform_curve>" + segments + "</transform_curve></mod_source></mod_matrix>"));
    EXPECT_EQ ((int) p.getModulationSources()[2].segments.size(), PresetDocument::maxSegmentsPerCurve);
}

TEST (PresetDocument, CarriedSourcesStayInTheUserSourcesFolder)
{
    const auto folder = quarn::ContentFolders::getUserSourcesFolder();
    const auto root = quarn::ContentFolders::getUserRoot().getParentDirectory();
    // Leftovers from an earlier run would upset the count of files further down.
    folder.deleteRecursively();
    folder.createDirectory();
    folder.getChildFile ("Existing.smset").replaceWithText ("mine");

    // Only the first entry may be written. The others leave the folder, name a subfolder, use an
    // absolute path, have another extension, are a link (entry 5, counting from 0) or take a name
    // already in use.
    const auto archive = zipOf ({ { "Good.smset", "good" },
                                  { "../Escaped.smset", "bad" },
                                  { "sub/Nested.smset", "bad" },
                                  { "/abs.smset", "bad" },
                                  { "notes.txt", "bad" },
                                  { "Link.smset", "../../outside" },
                                  { "Existing.smset", "theirs" } },
                                5);

    TavorineAudioProcessor p;
    p.loadStateFromXml (*doc (userModelElement (archive)));

    EXPECT_EQ (folder.getChildFile ("Good.smset").loadFileAsString(), "good");
    // A carried file never replaces one the user has under the same name.
    EXPECT_EQ (folder.getChildFile ("Existing.smset").loadFileAsString(), "mine");
    EXPECT_FALSE (folder.getChildFile ("Link.smset").exists());
    EXPECT_FALSE (folder.getChildFile ("notes.txt").exists());
    EXPECT_FALSE (folder.getChildFile ("sub").exists());
    EXPECT_FALSE (folder.getParentDirectory().getChildFile ("Escaped.smset").exists());
    // The two are Good and Existing. Listing without following links also finds a link whose
    // target is missing, which exists() can report as absent.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size(), 2);
    EXPECT_FALSE (root.getChildFile ("abs.smset").exists());

    // The carried source is in the list before the parameters are applied.
    p.loadStateFromXml (*doc (userModelElement (zipOf ({ { "Fresh.smset", "x" } }))
                              + "<param id=\"model2\" value=\"/sources/Fresh\"/>"));
    // The parameter can take this text only if the archive was unpacked and listed first. The
    // value is the file name without its extension, under "/sources/".
    EXPECT_EQ (text (p, "model2"), "/sources/Fresh");
    folder.deleteRecursively();
}

TEST (PresetDocument, EmptySourceSlotsRestoreAsNoSourceSilently)
{
    TavorineAudioProcessor p;
    // The slots start on a source; "empty" takes them off it without a word on the error stream.
    ASSERT_NE (text (p, "model2"), "empty");
    // Capture surrounds the load alone, so messages from constructing the processor do not count.
    testing::internal::CaptureStderr();
    p.loadStateFromXml (*doc ("<param id=\"model1\" value=\"/Synth/Sine\"/><param id=\"model2\" value=\"empty\"/>"
                              "<param id=\"model3\" value=\"empty\"/><param id=\"model4\" value=\"empty\"/>"));
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");

    EXPECT_EQ (text (p, "model1"), "/Synth/Sine");
    for (const auto* id : { "model2", "model3", "model4" })
    {
        EXPECT_EQ (text (p, id), "empty") << id;
        // The slot number is the id's last character, so "model2" asks for slot 2. An empty path
        // shows that the synth let go of the source, not just that the parameter's text changed.
        EXPECT_TRUE (p.getSynth().getSourcePath (juce::String (id).getLastCharacters (1).getIntValue()).empty()) << id;
    }

    // Written again, the slots still read "empty".
    auto again = PresetDocument::create (p, "Test", "Synth");
    for (auto* e : again->getChildWithTagNameIterator ("param"))
    {
        if (e->getStringAttribute ("id") == "model3")
            EXPECT_EQ (e->getStringAttribute ("value"), "empty");
    }
}

TEST (PresetDocument, LogTextHasNoControlCharacters)
{
    // Newline, return, escape and delete are dropped, while "[31m" stays because its characters
    // are printable. Without the escape it cannot colour a terminal, and the text stays on one
    // line.
    EXPECT_EQ (PresetDocument::forLog ("a\nb\rc\x1b[31md\x7f"), "abc[31md");
}

// Solos and loop level are moved off their starting values first, so a load that reset them would
// show.
TEST (PresetDocument, InitLoadsItsTableAndLeavesSolosAndLoopLevel)
{
    TavorineAudioProcessor p;
    param (p, "model2_solo").setValueNotifyingHost (1.0f);
    param (p, "loop level").setValueNotifyingHost (0.9f);
    // Kept as text because 0.9 is a position in the range and not the value shown.
    const auto loopLevelBefore = text (p, "loop level");

    auto init = PresetDocument::parse (PresetDocument::initDocumentText());
    ASSERT_NE (init, nullptr);
    EXPECT_EQ (init->getStringAttribute ("name"), "INIT");
    p.loadStateFromXml (*init);

    // Every parameter the document names and the tree holds reads back as the document's text,
    // except where a source the library does not have yet cannot be chosen.
    int checked = 0;
    for (auto* e : init->getChildWithTagNameIterator ("param"))
    {
        const auto id = e->getStringAttribute ("id");
        // Matches six-character ids such as "model1". "model2_solo" is too long and "models" is
        // ruled out by name.
        const bool sourceSlot = id.length() == 6 && id.startsWith ("model") && id != "models";
        if (p.getValueTreeState().getParameter (id) == nullptr || sourceSlot)
            continue;
        EXPECT_EQ (text (p, id), e->getStringAttribute ("value")) << id;
        ++checked;
    }
    // Without a minimum the test would pass even if the loop skipped every parameter.
    EXPECT_GE (checked, 35); // the core's own, at least
    EXPECT_EQ (text (p, "model2_solo"), "On");
    EXPECT_EQ (text (p, "loop level"), loopLevelBefore);

    // INIT names the parameters in the host's order.
    juce::StringArray live;
    for (auto* parameter : p.getParameters())
        live.add (dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID);
    juce::StringArray named;
    for (auto* e : init->getChildWithTagNameIterator ("param"))
        if (live.contains (e->getStringAttribute ("id")))
            named.add (e->getStringAttribute ("id"));
    juce::StringArray expected;
    // Solos and loop level are left out because INIT does not name them, which is why the load
    // leaves them alone.
    for (const auto& id : live)
        if (! id.endsWith ("_solo") && id != "loop level")
            expected.add (id);
    // Comparing whole lists catches a missing id, a repeated one and a change of order alike.
    EXPECT_EQ (named, expected);
}
