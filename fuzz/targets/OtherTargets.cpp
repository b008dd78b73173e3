// Scala text, MIDI files of the render tool, MP3 loops and the update server's reply.

#include "FuzzSupport.h"

#include "RenderSession.h"
#include "content/VersionCheck.h"
#include "core/LoopPlayer.h"
#include "core/Mp3AudioFormat.h"
#include "core/PluginProcessor.h"
#include "core/PresetDocument.h"
#include "core/Tunings.h"

#include <cmath>

namespace lumivane::fuzz
{
Verdict scalaText (const std::uint8_t* data, std::size_t size)
{
    Verdict verdict;
    try
    {
        // The length is passed along, so zero bytes inside the input reach the parser instead of
        // ending the text.
        const TuningTable table (Tunings::parseScalaText (std::string (reinterpret_cast<const char*> (data), size)), Tunings::KeyMapping());
        // Covers the 512 notes from -256 to 255, negative ones included. A later bad note replaces
        // the message of an earlier one.
        for (int n = -256; n < 256; ++n)
            if (! (std::isfinite (table.ratio (n)) && table.ratio (n) > 0.0 && std::isfinite (table.log2Ratio (n))))
                verdict.fault = "note " + std::to_string (n) + " has no finite positive ratio";
    }
    catch (const Tunings::TuningError&)
    {
        // Only a TuningError counts as a refusal; another kind of exception leaves the function
        // and reaches the caller.
        verdict.refused = true;
    }
    return verdict;
}

Verdict midiFile (const std::uint8_t* data, std::size_t size)
{
    // Built on the first call and never deleted, so later inputs share one session and whatever an
    // input leaves in it has to be cleared below.
    static RenderSession* session = [] {
        RenderSettings settings;
        settings.sampleRate = 48000.0;
        settings.blockSize = 256;
        settings.seconds = 0.25;
        return new RenderSession (settings);
    }();

    Verdict verdict;
    const auto file = scratchFolder().getChildFile ("Fuzz.mid");
    file.replaceWithData (data, size);

    juce::MidiMessageSequence sequence;
    verdict.refused = ! RenderSession::readMidiFile (file, sequence);
    if (verdict.refused)
        return verdict;

    // Preset, playing state and events are all put back before the new sequence goes in, so that a
    // result depends on this input and not on the ones before it.
    if (auto init = PresetDocument::parse (PresetDocument::initDocumentText()))
        session->getProcessor().loadStateFromXml (*init);
    session->getProcessor().reset();
    session->clearEvents();
    session->addMidi (sequence);
    verdict.fault = nonFiniteSample (session->render(), "from the render tool");
    return verdict;
}

Verdict mp3Loop (const std::uint8_t* data, std::size_t size)
{
    Verdict verdict;
    const auto file = scratchFolder().getChildFile ("Fuzz.mp3");
    file.replaceWithData (data, size);

    const auto loop = LoopPlayer::decodeLoopFile (file);
    verdict.refused = ! loop.has_value();
    if (loop.has_value())
    {
        // The product is formed in 64 bits, because the input size times the per-byte limit may
        // not fit an int.
        if ((juce::int64) loop->buffer->getNumSamples() > (juce::int64) size * Mp3AudioFormat::maxSamplesPerByte)
            verdict.fault = "more samples than the file can hold: " + std::to_string (loop->buffer->getNumSamples());
        if (verdict.fault.empty())
            verdict.fault = nonFiniteSample (*loop->buffer, "in the decoded loop");

        LoopPlayer player;
        const juce::CriticalSection callbackLock;
        player.prepare (48000.0);
        player.setLoopBuffer (loop->buffer, loop->sampleRate, callbackLock);
        player.start();
        juce::AudioBuffer<float> out (2, 256);
        for (int block = 0; block < 4 && verdict.fault.empty(); ++block)
        {
            out.clear();
            player.render (out);
            verdict.fault = nonFiniteSample (out, "from the loop player");
        }
    }

    // Reads at a position of their own make the decoder seek.
    Mp3AudioFormat format;
    // The stream reads the input in place without copying it, so the reader must not outlive this
    // call. The reader owns the stream, and createReaderFor deletes it when opening fails.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (data, size, false), true));
    if (reader != nullptr && verdict.fault.empty())
    {
        juce::AudioBuffer<float> part (2, 512);
        // Jumps forward to the middle and then back to the start, so the position moves both ways.
        reader->read (&part, 0, 512, reader->lengthInSamples / 2, true, true);
        reader->read (&part, 0, 512, 0, true, true);
        verdict.fault = nonFiniteSample (part, "from a seeking read");
    }
    return verdict;
}

Verdict versionReply (const std::uint8_t* data, std::size_t size)
{
    Verdict verdict;
    // Capped at 2^30 bytes so that the length fits an int.
    const auto reply = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) std::min<std::size_t> (size, 1 << 30));
    const auto version = quarn::VersionCheck::versionOfReply (reply);
    verdict.refused = version.isEmpty();
    // Both calls run even when the version is empty, and their results are dropped: they only have
    // to get through whatever text arrived.
    quarn::compareVersionStrings (version, quarn::VersionCheck::ownVersion);
    quarn::VersionCheck::makeDialog (quarn::VersionCheck::DialogKind::updateAvailable, version);
    return verdict;
}
} // namespace lumivane::fuzz
