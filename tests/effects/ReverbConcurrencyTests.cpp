#include "EffectTestSupport.h"
#include "effects/Reverb_processor.h"
#include "effects/Shimmer_processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace fxtest;

namespace
{
class BareProcessor final : public juce::AudioProcessor
{
public:
    BareProcessor() : juce::AudioProcessor (BusesProperties()) {}
    using juce::AudioProcessor::processBlock;
    const juce::String getName() const override { return "reverb concurrency"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace

// Both reverbs run on the audio thread while another thread changes their parameters through
// the tree, the plate's mirror writing on into the Vuzo reverb on that thread.
TEST (ReverbParameterConcurrency, ChangesFromAnotherThreadWhileProcessing)
{
    BareProcessor processor;
    juce::AudioProcessorValueTreeState tree (processor, nullptr);
    auto vuzo = std::make_unique<quarn::Shimmer_processor>();
    auto plate = std::make_unique<quarn::Reverb_processor>();
    vuzo->init_parameters (&tree, controllerMap(), "MFX_SHM");
    plate->init_parameters (&tree, controllerMap(), "MFX_RVB");
    vuzo->prepare (48000.0, 128);
    plate->prepare (48000.0, 128);

    auto set = [&] (const char* id, float plainValue) {
        auto* parameter = tree.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    };

    std::atomic<bool> done { false };
    std::thread listener ([&] {
        juce::Random random (5);
        for (int i = 0; i < 3000; ++i)
        {
            const float v = random.nextFloat();
            set ("MFX_RVB mix", v);
            set ("MFX_RVB decay", 1.0f - v);
            set ("MFX_RVB lowcut", 0.5f * v);
            set ("MFX_RVB enable", (float) (i % 5 != 0));
            set ("MFX_SHM pitch", (float) (i % 25) - 12.0f);
            set ("MFX_SHM size", v);
            set ("MFX_SHM density", 1.0f - v);
            set ("MFX_SHM texture", v);
        }
        done = true;
    });

    const auto in = noise (128);
    std::vector<float> l (128), r (128);
    bool finite = true;
    int blocks = 0;
    while (! done.load() || blocks < 100)
    {
        l = in;
        r = in;
        plate->processStereo (l.data(), r.data(), l.data(), r.data(), 128);
        vuzo->processStereo (l.data(), r.data(), l.data(), r.data(), 128);
        for (size_t i = 0; i < l.size(); ++i)
            finite = finite && std::isfinite (l[i]) && std::isfinite (r[i]);
        ++blocks;
    }
    listener.join();
    EXPECT_TRUE (finite);
}
