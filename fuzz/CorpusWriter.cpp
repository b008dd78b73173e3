// lumivane_fuzz_corpus <folder>: writes the fuzz targets' seed corpora, one sub-folder per target,
// with the program's own writers (documents, curve files, sample sets and models, archives as
// the library builds them, MIDI and JSON through the framework). The files are small on purpose:
// the fuzzer grows them.

#include "targets/FuzzTargets.h"

#include "content/PresetManager.h"
#include "core/PluginProcessor.h"
#include "core/PresetDocument.h"
#include "core/Tunings.h"
#include "spectral/GenericIO.h"
#include "support/SamplerChunkFiles.h"
#include "support/SampleSetFixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
using lumivane::fixtures::Wave;

juce::File root;

void write (const char* target, const char* name, const void* data, size_t size)
{
    const auto folder = root.getChildFile (target);
    folder.createDirectory();
    folder.getChildFile (name).replaceWithData (data, size);
}

void write (const char* target, const char* name, const juce::MemoryBlock& block) { write (target, name, block.getData(), block.getSize()); }

void write (const char* target, const char* name, const juce::String& text)
{
    write (target, name, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

Wave smallWave (int frames, bool looped)
{
    auto wave = lumivane::fixtures::harmonic_series (3, 0.5, 220.0f, 0.5);
    wave.frames = frames;
    wave.looped = looped;
    wave.loop_start = 1;
    wave.loop_end = frames - 1;
    wave.noise_values = 32;
    wave.midi_note = 57;
    return wave;
}

juce::MemoryBlock setBytes (const std::vector<Wave>& waves, bool shareFirstModel = false)
{
    VedudIzura::WavSet set;
    set.name = set.short_name = "Seed";
    lumivane::fixtures::add_waves (set, waves);
    if (shareFirstModel && set.waves.size() > 1)
    {
        delete set.waves[1].audio;
        set.waves[1].audio = set.waves[0].audio; // saved as a blob reference
    }
    const auto file = juce::File::createTempFile (".smset");
    set.save (file.getFullPathName().toStdString(), true);
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    file.deleteFile();
    return bytes;
}

juce::MemoryBlock zipOf (const std::vector<std::pair<juce::String, juce::MemoryBlock>>& entries, int compression)
{
    juce::ZipFile::Builder builder;
    for (const auto& [name, data] : entries)
        builder.addEntry (new juce::MemoryInputStream (data, true), compression, name, juce::Time());
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

juce::MemoryBlock textBlock (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

// A short document: a few parameters, one curve of each kind, one route and a carried model.
std::unique_ptr<juce::XmlElement> smallDocument (TavorineAudioProcessor& processor)
{
    const auto full = PresetDocument::create (processor, "Seed", "Leads");
    auto document = std::make_unique<juce::XmlElement> (*full);
    document->deleteAllChildElements();
    for (const char* id : { "MASTER level", "model1", "models", "vector x", "EG1 attack", "MFX_DLY delay", "ARP enabled" })
        for (auto* param : full->getChildWithTagNameIterator ("param"))
            if (param->getStringAttribute ("id") == id || (juce::String (id) == "MFX_DLY delay" && param->getStringAttribute ("id") == "MFX_DLY delay left"))
                document->addChildElement (new juce::XmlElement (*param));
    for (const char* tag : { "eg_curve", "lfo_curve" })
        if (auto* curve = full->getChildByName (tag))
            document->addChildElement (new juce::XmlElement (*curve));

    auto* matrix = document->createNewChildElement ("mod_matrix");
    if (auto* fullMatrix = full->getChildByName ("mod_matrix"))
        for (auto* row : fullMatrix->getChildWithTagNameIterator ("mod_source"))
            if (row->getIntAttribute ("source") == 10)
                matrix->addChildElement (new juce::XmlElement (*row));

    // The first source slot plays the source the document carries.
    for (auto* param : document->getChildWithTagNameIterator ("param"))
        if (param->getStringAttribute ("id") == "model1")
            param->setAttribute ("value", "/sources/Seed Voice");

    auto* userModel = document->createNewChildElement ("models")->createNewChildElement ("user_model");
    userModel->setAttribute ("name", "Seed Voice");
    userModel->addTextElement (zipOf ({ { "Seed Voice.smset", setBytes ({ smallWave (3, false) }) } }, 9).toBase64Encoding());
    return document;
}

void writePresetSeeds (TavorineAudioProcessor& processor)
{
    const auto small = smallDocument (processor);
    write ("preset_document", "small.xml", small->toString());
    write ("preset_document", "version2.xml", juce::String ("<lumivane2_preset version=\"2.0\" name=\"Later\"/>"));
    juce::MemoryBlock state;
    processor.copyXmlToBinary (*small, state);
    write ("preset_document", "state.bin", state);

    // A bank as the library exports one: category/name, stored.
    write ("bank_import", "bank.lumivane2bank",
           zipOf ({ { "Leads/Seed.lumivane2preset", textBlock (small->toString()) },
                    { "Pads/Empty.lumivane2preset", textBlock ("<lumivane2_preset version=\"1.0\" name=\"Empty\" category=\"Pads\"/>") } },
                  0));

    // The archives a preset carries: the library zips each source on its own.
    write ("user_model", "one.zip", zipOf ({ { "Seed Voice.smset", setBytes ({ smallWave (3, false) }) } }, 9));
    write ("user_model", "two.zip", zipOf ({ { "A.smset", setBytes ({ smallWave (2, false) }) }, { "B.smset", setBytes ({ smallWave (2, true) }) } }, 0));

    for (const auto& [name, segments] : quarn::PresetManager::getBuiltInCurves())
        if (name == "Sine" || name == "Stepped")
            write ("curve_file", (name + ".lumivane2curve").toRawUTF8(), quarn::PresetManager::writeCurveFile (name, segments)->toString());
}

void writeSpectralSeeds()
{
    write ("sample_set", "one.smset", setBytes ({ smallWave (4, true) }));
    write ("sample_set", "shared.smset", setBytes ({ smallWave (3, false), smallWave (3, false) }, true));
    auto padded = smallWave (3, false);
    padded.zero_values_at_start = 96;
    padded.frame_step_ms = 5.0f;
    write ("sample_set", "padded.smset", setBytes ({ padded }));

    for (const auto& [name, wave] : { std::pair { "looped.sm", smallWave (4, true) }, std::pair { "plain.sm", smallWave (2, false) } })
    {
        std::unique_ptr<VedudIzura::Audio> model (lumivane::fixtures::make_model (wave));
        std::vector<char> bytes;
        VedudIzura::MemOut out (&bytes);
        model->save_to (&out);
        write ("spectral_model", name, bytes.data(), bytes.size());
    }
}

void writeTextSeeds()
{
    write ("scala_text", "equal.scl", juce::String (Tunings::twelveToneEqualTemperamentText()));
    write ("scala_text", "ratios.scl", juce::String ("! seed.scl\n!\nFive ratios\n 5\n!\n 9/8\n 5/4\n 3/2\n 5/3\n 2/1\n"));

    auto reply = [] (const juce::var& value) { return juce::JSON::toString (value, true); };
    auto* newer = new juce::DynamicObject();
    newer->setProperty ("version", "1.2.0");
    write ("version_reply", "newer.json", reply (juce::var (newer)));
    auto* same = new juce::DynamicObject();
    same->setProperty ("version", "1.1.4");
    same->setProperty ("notes", juce::Array<juce::var> { 1, 2.5, "fixes" });
    write ("version_reply", "same.json", reply (juce::var (same)));
}

void writeMidiSeeds()
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (96);
    juce::MidiMessageSequence tempo, notes;
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (250000), 96);
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    notes.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 24);
    notes.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 30);
    notes.addEvent (juce::MidiMessage::noteOff (1, 60), 48);
    notes.addEvent (juce::MidiMessage::noteOn (2, 67, (juce::uint8) 80), 48);
    notes.addEvent (juce::MidiMessage::noteOff (2, 67), 96);
    file.addTrack (tempo);
    file.addTrack (notes);
    juce::MemoryOutputStream out;
    file.writeTo (out, 1);
    write ("midi_file", "two-tracks.mid", out.getMemoryBlock());

    juce::MidiFile smpte;
    smpte.setSmpteTimeFormat (25, 40);
    smpte.addTrack (notes);
    juce::MemoryOutputStream smpteOut;
    smpte.writeTo (smpteOut, 0);
    write ("midi_file", "smpte.mid", smpteOut.getMemoryBlock());
}

void writeMp3Seeds()
{
    // Silent frames: MPEG-1 layer III, 128 kbit/s, 44.1 kHz, stereo and mono.
    for (const bool stereo : { true, false })
    {
        juce::MemoryBlock data;
        for (int f = 0; f < 4; ++f)
        {
            juce::uint8 frame[417] = { 0xff, 0xfb, 0x90, (juce::uint8) (stereo ? 0x00 : 0xc0) };
            data.append (frame, sizeof (frame));
        }
        write ("mp3_loop", stereo ? "silent-stereo.mp3" : "silent-mono.mp3", data);
    }

    // A short tone through the system's MP3 encoder, where one is installed.
    const auto wav = juce::File::createTempFile (".wav"), mp3 = wav.withFileExtension (".mp3");
    {
        juce::AudioBuffer<float> tone (1, 6615);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f * (float) i / 22050.0f));
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (wav), 22050.0, 1, 16, {}, 0));
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }
    juce::ChildProcess lame;
    if (lame.start (juce::StringArray { "lame", "--quiet", "-b", "16", wav.getFullPathName(), mp3.getFullPathName() }) && lame.waitForProcessToFinish (20000)
        && mp3.existsAsFile())
    {
        juce::MemoryBlock data;
        mp3.loadFileAsData (data);
        write ("mp3_loop", "tone.mp3", data);
    }
    else
    {
        std::cerr << "lame not found: no encoded MP3 seed\n";
    }
    wav.deleteFile();
    mp3.deleteFile();
}
// The import tests' files in every format, carrying each sampler chunk.
void writeAudioSeeds()
{
    const auto file = juce::File::createTempFile (".audio");
    for (const auto& seed : lumivane::test::samplerChunkFiles())
    {
        juce::MemoryBlock data;
        if (lumivane::test::writeSamplerChunkFile (seed, file) && file.loadFileAsData (data))
            write ("audio_file", juce::File::createLegalFileName (juce::String (seed.name).replaceCharacter (' ', '-')).toRawUTF8(), data);
        else
            std::cerr << "no audio seed " << seed.name << "\n";
    }
    file.deleteFile();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: lumivane_fuzz_corpus <corpus folder>\n";
        return 2;
    }

    root = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    lumivane::fuzz::setUpProcess();
    {
        TavorineAudioProcessor processor;
        processor.prepareToPlay (48000.0, 256);
        writePresetSeeds (processor);
    }
    writeSpectralSeeds();
    writeTextSeeds();
    writeMidiSeeds();
    writeMp3Seeds();
    writeAudioSeeds();
    return 0;
}
