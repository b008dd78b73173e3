#include "sources/MonoWavFile.h"

namespace quarn
{
bool writeMonoWav (std::unique_ptr<juce::AudioFormatWriter>& writer, const juce::File& file, double sampleRate, int bitsPerSample,
                   const float* samples, int count)
{
    bool written = false;
    auto stream = std::make_unique<juce::FileOutputStream> (file, 32768);
    if (stream->openedOk())
    {
        juce::WavAudioFormat wav;
        writer.reset (wav.createWriterFor (stream.get(), sampleRate, 1, bitsPerSample, {}, 0));
        if (writer != nullptr)
        {
            stream.release(); // the writer owns it now
            const float* channels[] = { samples };
            written = writer->writeFromFloatArrays (channels, 1, count) && writer->flush();
        }
    }
    stream.reset();
    writer.reset(); // completes and closes the file
    // The stream reports no failure of its last buffered write: the file's size tells.
    return written && file.getSize() >= (juce::int64) (bitsPerSample / 8) * count;
}
} // namespace quarn
