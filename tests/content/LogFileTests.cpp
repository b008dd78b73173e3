/*
 * Checks the log file of the logger singleton: how much of an older log it keeps, how it stamps
 * lines and how often the start banner appears. A global test environment fills the log path
 * before the first test, because the singleton cuts the file down when it is created. The tests
 * share that one file and logger, so later ones read from its end or count differences. Trimming
 * is also tested alone, with short byte strings in a temporary file.
 */
#include "content/LogFile.h"
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{
// Before any test runs (and so before the logger exists) the log already holds 200 KiB of
// numbered lines from earlier runs.
constexpr int oldLineCount = 4096;
constexpr int oldLineLength = 50; // with its line end

juce::String oldLine (int n)
{
    // The fixed parts take 9 + 6 + 1 characters and the line end one more, 17 in all, so 33 x's
    // bring each line to 50.
    return "old line " + juce::String (n).paddedLeft ('0', 6) + " " + juce::String::repeatedString ("x", oldLineLength - 17) + "\n";
}

struct EarlierLog : ::testing::Environment
{
    void SetUp() override
    {
        juce::String text;
        for (int n = 0; n < oldLineCount; ++n)
            text << oldLine (n);
        const auto file = quarn::LogFile::getLogFile();
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text, false, false, "\n");
    }
};

// A static initialiser registers this before the tests are run. GoogleTest takes ownership and
// deletes the object.
const auto* const earlierLog = ::testing::AddGlobalTestEnvironment (new EarlierLog);

juce::StringArray logLines()
{
    juce::StringArray lines;
    lines.addLines (quarn::LogFile::getLogFile().loadFileAsString());
    // Empty entries at the back would shift the checks that count from the last line.
    while (! lines.isEmpty() && lines[lines.size() - 1].isEmpty())
        lines.remove (lines.size() - 1);
    return lines;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}
} // namespace

TEST (LogFile, StartsFromTheNewest128KiBOfTheOldLogAtALineStart)
{
    ASSERT_EQ (oldLineCount * oldLineLength, 200 * 1024);
    ASSERT_NE (quarn::LogFile::getInstance(), nullptr);

    const auto text = quarn::LogFile::getLogFile().loadFileAsString();
    // The framework's start block follows the old part: a line end, then 58 asterisks.
    const int oldPartEnd = text.indexOf (juce::String (juce::newLine) + juce::String::repeatedString ("*", 58));
    ASSERT_GT (oldPartEnd, 0);

    const auto oldPart = text.substring (0, oldPartEnd);
    EXPECT_LE (oldPart.getNumBytesAsUTF8(), (size_t) quarn::LogFile::maxInitialFileSize);
    EXPECT_GT (oldPart.getNumBytesAsUTF8(), (size_t) (quarn::LogFile::maxInitialFileSize - oldLineLength));
    EXPECT_TRUE (oldPart.startsWith ("old line ")) << oldPart.substring (0, 60);
    EXPECT_TRUE (oldPart.endsWith (oldLine (oldLineCount - 1)));
    EXPECT_EQ (oldPart.length() % oldLineLength, 0);
}

TEST (LogFile, EveryLineIsATimeStampAndTheMessage)
{
    auto* log = quarn::LogFile::getInstance();
    ASSERT_NE (log, nullptr);
    EXPECT_EQ (juce::Logger::getCurrentLogger(), log);

    juce::Logger::writeToLog ("isInstalled: 1");
    log->logMessage ("second: line");

    const auto lines = logLines();
    // Day and hour have no leading zero, so the stamp's length varies and the message is found by
    // the match length, not at a fixed column.
    const std::regex stamped (R"(^([1-9]|[12][0-9]|3[01]) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} ([0-9]|1[0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]: )");

    const auto last = lines.size() - 1;
    ASSERT_GE (last, 1);
    const auto lineOf = [&] (int i) { return lines[i].trimCharactersAtEnd ("\r").toStdString(); };

    std::smatch m;
    const auto first = lineOf (last - 1), second = lineOf (last);
    ASSERT_TRUE (std::regex_search (first, m, stamped)) << first;
    EXPECT_EQ (first.substr ((size_t) m.length()), "isInstalled: 1");
    ASSERT_TRUE (std::regex_search (second, m, stamped)) << second;
    EXPECT_EQ (second.substr ((size_t) m.length()), "second: line");
    EXPECT_EQ (log->getLogFile(), quarn::LogFile::getLogFile());
    EXPECT_EQ (quarn::LogFile::getLogFile().getParentDirectory().getFileName(), "Lumivane Studio");
    EXPECT_EQ (quarn::LogFile::getLogFile().getFileName(), "lumivane2Log.txt");
}

TEST (LogFile, TheBannerIsWrittenOncePerProcess)
{
    const auto count = [] (const juce::String& ending) {
        int n = 0;
        for (const auto& line : logLines())
            n += line.trimEnd().endsWith (ending) ? 1 : 0;
        return n;
    };
    const auto startLines = [&] { return count ("Component: 0"); };

    // Processors made by other tests in this process may have logged start lines already, so the
    // increase is checked, not the total.
    const int startsBefore = startLines();
    {
        TavorineAudioProcessor first;
        TavorineAudioProcessor second;
        quarn::LogFile::getInstance()->writeBanner();
    }

    EXPECT_EQ (count ("Lumivane Studio Version: 1.1.4"), 1);
    // The stamp ends in ": ", so this matches rules of exactly 58 dashes, one above and one below
    // the banner.
    EXPECT_EQ (count (": " + juce::String::repeatedString ("-", 58)), 2);
    EXPECT_EQ (startLines(), startsBefore + 2); // each processor still writes its own start lines

    const auto lines = logLines();
    int bannerAt = -1;
    for (int i = 0; i < lines.size() && bannerAt < 0; ++i)
        if (lines[i].trimEnd().endsWith ("Lumivane Studio Version: 1.1.4"))
            bannerAt = i;

    ASSERT_GT (bannerAt, 0);
    ASSERT_LT (bannerAt + 16, lines.size());
    EXPECT_TRUE (lines[bannerAt - 1].trimEnd().endsWith (juce::String::repeatedString ("-", 58)));
    EXPECT_TRUE (lines[bannerAt + 1].contains (": JUCE Version: "));
    EXPECT_TRUE (lines[bannerAt + 3].contains (": OS is 64 bit: yes"));
    EXPECT_TRUE (lines[bannerAt + 12].contains (": Host: "));
    EXPECT_TRUE (lines[bannerAt + 15].contains (": Current Application File: "));
    EXPECT_TRUE (lines[bannerAt + 16].trimEnd().endsWith (juce::String::repeatedString ("-", 58)));
}

TEST (LogFile, TrimKeepsTheNewestWholeLinesWithinTheLimit)
{
    const auto file = juce::File::createTempFile ("log");

    struct Case
    {
        const char* what;
        std::string content;
        juce::int64 limit;
        std::string expected;
    };

    // Content over the limit is cut to its last bytes, then loses everything up to and including
    // the first line end. Limit 9 of 13 bytes leaves "\nbbbb\ncc\n", so just the leading line end
    // goes. Limit 8 leaves "bbbb\ncc\n", so bbbb goes too, although it was whole.
    const Case cases[] = {
        { "small log stays whole", "a\nb\n", 10, "a\nb\n" },
        { "exactly the limit stays", "0123456789", 10, "0123456789" },
        { "cut after the first line end", "aaaa\nbbbb\ncc\n", 9, "bbbb\ncc\n" },
        { "a tail that starts a line still drops it", "aaaa\nbbbb\ncc\n", 8, "cc\n" },
        { "windows line ends", "aaaa\r\nbbbb\r\ncc\r\n", 10, "cc\r\n" },
        { "line end split by the cut", "aaaa\r\nbbbb\r\ncc\r\n", 11, "bbbb\r\ncc\r\n" },
        { "no line end in the tail", std::string (40, 'x'), 10, "" },
        { "zero bytes inside", std::string ("aa\0bb\ncc\0d\n", 11), 8, std::string ("cc\0d\n", 5) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        file.replaceWithData (c.content.data(), c.content.size());
        quarn::LogFile::trimToNewestLines (file, c.limit);
        const auto bytes = bytesOf (file);
        EXPECT_EQ (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()), c.expected);
    }

    file.deleteFile();
}
