#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "modulation/MultiSegmentEnvelopeGenerator.h"

#include <atomic>
#include <utility>
#include <vector>

class TavorineAudioProcessor;

namespace quarn
{
// The content library of one processor: the preset banks, categories and presets on disk, the
// source library, loading presets into the processor and the host's program calls.
//
// A bank is a folder directly inside a presets folder (factory or user); a category is a folder
// inside a bank; a preset is a ".lumivane2preset" file in a category. The same bank may exist in
// both presets folders; lists merge both. The category "All" stands for every preset of a bank.
//
// Everything runs on the message thread except setCurrentProgram and selectBankByIndex, which any
// thread may call (the audio thread for MIDI): there they only record the request; and
// createDefaults, which the editor's installer thread runs.
class PresetManager
{
public:
    // Told around every load made through the loading calls below (not around loadPreset), on
    // the message thread.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void presetLoadStarting() {}
        virtual void presetLoaded() {}
    };

    explicit PresetManager (TavorineAudioProcessor& processor);
    ~PresetManager();

    //==============================================================================
    // Folders: full paths with a trailing separator, so that names can be appended. They never
    // create a folder.
    static juce::String getFactoryRootFolder();
    static juce::String getUserRootFolder();
    static juce::String getFactoryPresetsFolder();
    static juce::String getUserPresetsFolder();
    static juce::String getUserCurvesFolder();
    static juce::String getUserLoopsFolder();
    static juce::String getFactorySourcesFolder();
    static juce::String getUserSourcesFolder();
    static juce::File getCommonDataFolder();

    //==============================================================================
    // Preset library; every list is read from disk at the call.

    // bank "" lists the bank folders (recursively for category "All"); category "*" the category
    // folders of the bank; bank "*" every preset of both trees; category "All" every preset below
    // the bank; any other category the presets directly in it. Sorted by bank or preset order.
    static juce::Array<juce::File> findPresetFiles (const juce::String& bank, const juce::String& category);

    static juce::StringArray getBanks();
    static juce::StringArray getCategories (const juce::String& bank); // "All" first
    static juce::StringArray getPresetNames (const juce::String& bank, const juce::String& category);

    juce::String getCurrentBank() const { return currentBank; }
    void setCurrentBank (const juce::String& name) { currentBank = name; }
    juce::String getCurrentCategory() const { return currentCategory; }
    void setCurrentCategory (const juce::String& name) { currentCategory = name; }
    juce::String getCurrentPresetName() const { return currentPresetName; }
    juce::File getCurrentPresetFile() const { return currentPresetFile; }

    // The current preset's index in its bank's "All" list, -1 when it is not there.
    int getCurrentProgram() const { return programIndex.load(); }

    // Makes entry index of getBanks the current bank; an index outside the list is ignored.
    // From another thread the change is applied later on the message thread, in order with
    // program changes.
    void selectBankByIndex (int index);

    // Entry presetIndex of bank bankIndex's "All" list; empty when either is out of range.
    static juce::String getProgramName (int bankIndex, int presetIndex);

    // Orders: "Sarvik", the two further factory banks, other banks, "User" last, by natural
    // case-insensitive name within a rank; presets by natural case-insensitive name; source
    // paths by natural case-insensitive full path.
    static int compareBankNames (const juce::File& a, const juce::File& b);
    static int comparePresetFileNames (const juce::File& a, const juce::File& b);
    static int compareSourcePaths (const juce::File& a, const juce::File& b);

    //==============================================================================
    // Source library.

    // The factory source categories in path order, then "User" (listed whether or not the
    // user sources folder exists).
    static juce::StringArray getSourceCategories();

    // "/<category>/<name>" per ".smset" directly in the category; "/sources/<name>" for "User".
    static juce::StringArray getSourcesInCategory (const juce::String& category);

    // The ".smset" files of every category in category order. rescan true rebuilds the one kept
    // list of the process first; false returns it as it is (empty before the first scan).
    static juce::Array<juce::File> getAllSources (bool rescan);

    // Position of "/Synth/Sine" among all categories' sources (the last one when repeated), else 0.
    static int getDefaultSourceIndex();

    // Has the processor rebuild its source lists (user sources arrived or changed).
    void notifySourcesChanged();

    //==============================================================================
    // Loading; message thread. A file or text that does not parse changes nothing and tells no
    // listener.

    void loadPresetFile (const juce::File& file);
    void loadPresetText (const juce::String& text);
    void loadInitPreset();
    void loadPresetAtIndex (int index);                                     // of the current bank and category
    bool loadPresetByName (const juce::String& bank, const juce::String& name); // true once loaded

    // The load proper, without listener notifications (the host's state restore calls it): suspends
    // processing, resets the processor, applies the document, records name, bank, file and program
    // index of a preset document, resumes processing.
    void loadPreset (const juce::XmlElement& document);

    // Loads entry index of the current bank's "All" list. From the message thread at once; from any
    // other thread it only records the index, and the load follows on the message thread.
    void setCurrentProgram (int index);

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // The built-in INIT preset document.
    static const juce::String& getInitPresetText();

    //==============================================================================
    // Writing the library; message thread. Every name that becomes a file or folder name is
    // reduced to one legal path component (a name with nothing legal left is refused), and
    // nothing is created, written, moved or deleted outside its root. Deletions go to the trash.

    // Writes the current sound as name below the current bank in the user tree (its category
    // folder; under "All" over the one preset of that name in the bank, else into "Other").
    bool savePreset (const juce::String& name);
    // A preset file name + extension anywhere below the current bank in the user tree.
    bool presetExists (const juce::String& name) const;
    // Trashes the one user preset of exactly that name in the current bank (and category).
    bool deletePreset (const juce::String& name);
    // The same in the bank and category given ("All": anywhere in the bank).
    bool deletePreset (const juce::String& bank, const juce::String& category, const juce::String& name);
    // Creates a user bank with the nine categories; false for a refused name or a failure.
    bool bankNew (const juce::String& name);
    // Trashes the user bank of exactly that name; nothing else is ever deleted.
    bool deleteBank (const juce::String& name);

    // Imports and exports take the URL of a file chooser or a drop; imports read local files only.
    bool importPreset (const juce::URL& source);
    bool exportPreset (const juce::URL& target);
    bool importBank (const juce::URL& source);
    bool exportBank (const juce::URL& target);

    // Unpacks the user sources a preset document carries into the user sources folder, never
    // over an existing file.
    void extractUserModels (const juce::XmlElement& document);

    // The nine categories of a new bank, in creation order.
    static const juce::StringArray& getNewBankCategories();

    //==============================================================================
    // Curve presets: the six built-in shapes ("Defaults") and the user's curve files ("User").
    using SegmentList = std::vector<MultiSegmentEnvelopeGenerator::SegmentDescriptor>;
    using NamedCurve = std::pair<juce::String, SegmentList>;

    static const std::vector<NamedCurve>& getBuiltInCurves();
    static juce::StringArray getCurveCategories();
    static juce::StringArray getCurveNames (const juce::String& category);
    static bool curveExists (const juce::String& name);

    // The curve of that name; "Sine" when there is none (or no valid file of that name).
    static SegmentList loadCurve (const juce::String& category, const juce::String& name);

    // The segments of a curve preset document; empty when it is not a valid one.
    static SegmentList readCurveFile (const juce::XmlElement& document);
    static std::unique_ptr<juce::XmlElement> writeCurveFile (const juce::String& name, const SegmentList& segments);

    bool saveCurvePreset (const juce::String& name, const SegmentList& segments);
    // Copies a local curve preset file into the user curves folder under the first free name of
    // its base name, base-1, base-2 ...; a file that is no valid curve preset is refused. The name
    // it was given (without extension) goes to importedName.
    bool importCurve (const juce::URL& source, juce::String* importedName = nullptr);

    //==============================================================================
    // Factory content and folder migration. createDefaults may run on an installer thread; runs
    // are serialised process-wide.
    bool isInstalled();
    void createDefaults (bool force);
    // When createDefaults will unpack the factory archive, factory sources are not reported
    // missing until it has (the standalone program, whose editor opens with it, calls this
    // before its processor loads a source).
    static void expectInstallation();
    static void migrateFolders();
    // Renames the sibling of newFolder named oldName to newFolder, when only the old one exists.
    static void migrateFolder (const juce::String& oldName, const juce::File& newFolder);

    //==============================================================================
    // Carries program changes and bank selects requested off the message thread. The requesting
    // thread only stores into atomics: nothing is allocated, locked or posted there (a framework
    // message or async update posted from there allocates in the Linux message queue). The message
    // thread collects the requests on a short timer started at construction.
    class AsyncProgramChange : private juce::Timer
    {
    public:
        explicit AsyncProgramChange (PresetManager& owner);
        ~AsyncProgramChange() override;

        void requestProgram (int index) noexcept;
        void requestBank (int index) noexcept;

        // Applies what is pending now: a bank select before the program change; message thread.
        void applyPending();

        static constexpr int pollIntervalMs = 20;

    private:
        void timerCallback() override { applyPending(); }

        PresetManager& manager;
        std::atomic<int> pendingBank { -1 };
        std::atomic<int> pendingProgram { -1 };
    };

private:
    bool applyDocument (std::unique_ptr<juce::XmlElement> document, const juce::File& sourceFile);
    void loadDocument (const juce::XmlElement& document, const juce::File& sourceFile);
    void recordLoaded (const juce::XmlElement& document, const juce::File& sourceFile);
    void loadProgram (int index);
    void selectBank (int index);
    void callListeners (void (Listener::*callback)());

    static bool isMessageThread();

    TavorineAudioProcessor& processor;
    juce::String currentBank { "Sarvik" };
    juce::String currentCategory { "All" };
    juce::File currentPresetFile;
    juce::String currentPresetName;
    std::atomic<int> programIndex { 0 };
    juce::ListenerList<Listener> listeners;
    AsyncProgramChange asyncProgramChange { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
} // namespace quarn
