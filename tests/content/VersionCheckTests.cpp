/*
 * Checks the version comparison, the address rule and the whole update check, the latter against a
 * real HTTP server on the loopback interface. The fixture points the check at that server and at a
 * presenter which records dialogs instead of opening windows. A check fetches on its own thread
 * and its dialog arrives as a posted message, so tests have to pump the message loop before they
 * look at the presenter. The server thread shares its document, request line and silent flag with
 * the test thread under a lock, and its connection count through an atomic.
 */
#include "content/VersionCheck.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <optional>
#include <vector>

using namespace quarn;
using VersionCheck::DialogKind;

namespace
{
// A plain HTTP server on 127.0.0.1 that answers every request with one document, or accepts and
// then stays silent.
class LoopbackServer : private juce::Thread
{
public:
    // Port 0 lets the system pick a free port, so parallel test runs don't collide. The port is
    // read before the thread starts and never changes afterwards, which is why address() needs no
    // lock.
    LoopbackServer() : juce::Thread ("LoopbackServer")
    {
        if (listener.createListener (0, "127.0.0.1"))
            port = listener.getBoundPort();
        startThread();
    }

    ~LoopbackServer() override
    {
        // The order matters: the flag ends the loops in run() and serve(), the wait has no time
        // limit, and the listener is closed only once no thread can still be using it.
        signalThreadShouldExit();
        waitForThreadToExit (-1);
        listener.close();
    }

    juce::String address() const { return "http://127.0.0.1:" + juce::String (port); }
    int connections() const { return connectionCount.load(); }
    // Returns a copy made under the lock, because serve() replaces the string on the server
    // thread.
    juce::String lastRequestLine() const
    {
        const juce::ScopedLock guard (lock);
        return requestLine;
    }

    // Also ends an earlier staySilent(). serve() takes its copy after reading a request, so a new
    // document applies to the next request whose headers have been read.
    void respondWith (const juce::String& body)
    {
        const juce::ScopedLock guard (lock);
        document = body;
        silent = false;
    }

    void staySilent()
    {
        const juce::ScopedLock guard (lock);
        silent = true;
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            // waitForNextConnection() blocks until someone connects, so it is called only when a
            // client is known to be waiting. The 20 ms limit lets the loop notice a requested
            // exit.
            if (listener.waitUntilReady (true, 20) != 1)
                continue;

            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            if (client == nullptr)
                continue;
            // Counted on accept, before a byte is read, so a test can see the connection even when
            // no answer follows. Clients are served one after another on this thread; a silent one
            // holds up those behind it.
            ++connectionCount;
            serve (*client);
        }
    }

    void serve (juce::StreamingSocket& client)
    {
        juce::String request;
        char buffer[1024];
        // Reads up to the blank line that ends the headers; a GET has no body to wait for. Only
        // idle time counts towards the limit, so a client is given up after 100 empty waits of 20
        // ms.
        for (int waited = 0; ! request.contains ("\r\n\r\n") && waited < 2000 && ! threadShouldExit();)
        {
            if (client.waitUntilReady (true, 20) != 1)
            {
                waited += 20;
                continue;
            }
            // The last argument makes read() return what has arrived instead of blocking until all
            // 1024 bytes are there. Zero or less means the connection ended or failed, and the
            // answer is then built from what was collected.
            const int n = client.read (buffer, sizeof (buffer), false);
            if (n <= 0)
                break;
            request += juce::String::fromUTF8 (buffer, n);
        }

        juce::String body;
        bool quiet;
        {
            // Everything shared is copied in this short scope, so the lock is not held during the
            // slow socket work and the test thread can read or change it meanwhile.
            const juce::ScopedLock guard (lock);
            requestLine = request.upToFirstOccurrenceOf ("\r\n", false, false);
            body = document;
            quiet = silent;
        }

        if (quiet)
        {
            // Keeps the connection open without an answer until the server is destroyed. Returning
            // earlier would let run() delete the client socket, and the check would see a closed
            // connection instead of a slow one.
            while (! threadShouldExit())
                juce::Thread::sleep (10);
            return;
        }

        // Content-Length counts UTF-8 bytes, not characters: a body of one "é" has length 1 as a
        // string but needs 2 here.
        const auto response = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + juce::String ((int) body.getNumBytesAsUTF8())
                            + "\r\nConnection: close\r\n\r\n" + body;
        client.write (response.toRawUTF8(), (int) response.getNumBytesAsUTF8());
        juce::Thread::sleep (20);
        client.close();
    }

    juce::StreamingSocket listener;
    int port = 0;
    std::atomic<int> connectionCount { 0 };
    juce::CriticalSection lock;
    juce::String document, requestLine;
    bool silent = false;
};

// Takes the dialogs instead of showing windows.
struct RecordingPresenter : VersionCheck::Presenter
{
    // Returns without answering, so a test plays the user by calling the stored callback with a
    // button result. Entry i of shown belongs to entry i of results only while neither list has
    // been cleared on its own.
    void show (const VersionCheck::Dialog& dialog, std::function<void (int)> onResult) override
    {
        shown.push_back (dialog);
        results.push_back (std::move (onResult));
    }

    void openInBrowser (const juce::URL& page) override { opened.add (page.toString (false)); }

    std::vector<VersionCheck::Dialog> shown;
    std::vector<std::function<void (int)>> results;
    juce::StringArray opened;
};

// Never called for its result. JUCE takes a non-null createInstance as the sign of a standalone
// application, so pointing it at this function is enough.
juce::JUCEApplicationBase* noApplication() { return nullptr; }

void pumpMessages (int ms = 60) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// The condition is tested once more after the loop, so a change made by the last 10 ms of messages
// still counts as success.
template <typename Condition>
bool pumpUntil (Condition done, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        pumpMessages (10);
    return done();
}

class VersionChecks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        presenter = std::make_shared<RecordingPresenter>();
        VersionCheck::setPresenter (presenter);
        VersionCheck::setAddresses (VersionCheck::Addresses { server.address(), "https://example.com/download" });
    }

    void TearDown() override
    {
        // The check is stopped first so that nothing more is posted, then waiting messages are
        // delivered while this test's presenter is still installed. createInstance is a static of
        // JUCE and would otherwise make later tests look standalone.
        stopVersionCheck();
        pumpMessages();
        juce::JUCEApplicationBase::createInstance = nullptr;
        VersionCheck::setPresenter (nullptr);
        VersionCheck::setAddresses (std::nullopt);
        // An unanswered dialog's callback holds the presenter, as an open window would.
        presenter->results.clear();
    }

    // Runs one check to its end and delivers what it posted.
    const std::vector<VersionCheck::Dialog>& runCheck (bool manual)
    {
        // The thread has ended before the messages are pumped, so one short pump is enough to
        // deliver its dialog. The returned list keeps growing over several runs; callers clear it
        // when they want the dialogs of one run only.
        VersionCheckThread check (manual, 0);
        check.startThread();
        EXPECT_TRUE (check.waitForThreadToExit (20000));
        pumpMessages();
        return presenter->shown;
    }

    // googletest builds a new fixture for each test, so the connection count starts at zero and no
    // answer set by another test is left over.
    LoopbackServer server;
    std::shared_ptr<RecordingPresenter> presenter;
};
} // namespace

TEST (VersionStrings, CompareByTheFirstThreeNumbers)
{
    struct Case
    {
        const char* candidate;
        const char* reference;
        int expected;
    };
    const Case cases[] = {
        { "1.10.0", "1.9.9", 1 }, { "2", "1.99.99", 1 },  { "1.1.4", "1.1.4", 0 },  { "1.1.4.1", "1.1.4", 0 },
        { "1.1.4.9", "1.1.4", 0 }, { "1.2", "1.1.4", 1 },  { "1.1.3", "1.1.4", -1 }, { "v2.0.0", "1.1.4", -1 },
        { "x", "0.0.0", 0 },       { "1.10", "1.10.0", 0 }, { " 1.2", "1.1", 1 },    { "-1", "0", -1 },
        { "+3", "2.9.9", 1 },      { "99999999999", "1", 1 }, { "", "0.0.0", 0 },    { "1..2", "1.0.2", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (compareVersionStrings (c.candidate, c.reference), c.expected) << c.candidate << " vs " << c.reference;
}

TEST (VersionStrings, OnlyEncryptedAddressesOrLoopbackHttp)
{
    const std::pair<const char*, bool> cases[] = {
        { "https://www.sarvik.com/downloads/latest-version.json", true },
        { "http://127.0.0.1:8080/downloads/latest-version.json", true },
        { "http://localhost/x", true },
        { "http://127.1.2.3/x", true },
        { "http://[::1]:80/x", true },
        { "http://www.sarvik.com/x", false },
        { "http://127.0.0.1.example.com/x", false },
        { "http://127.0.0.1@example.com/x", false },
        { "ftp://127.0.0.1/x", false },
        { "file:///etc/passwd", false },
        { "www.sarvik.com", false },
        { "", false },
    };

    for (const auto& [address, permitted] : cases)
        EXPECT_EQ (VersionCheck::isPermittedAddress (address), permitted) << address;
}

TEST_F (VersionChecks, EachDocumentAndCheckKindGivesItsDialog)
{
    struct Case
    {
        juce::String body;
        bool manual;
        std::optional<DialogKind> expected;
        juce::String message;
    };

    const juce::String available = " is available.\n\nClick below to download the latest installer.";
    // The installed version is 1.1.4. A newer one gives a dialog for both kinds of check, an equal
    // or older one only for a manual check, and a document without a usable version gives none at
    // all. "v9.0.0" compares as 0.0.0 and so counts as older. In the raw strings \n is a JSON
    // escape, and the message must stop at "2.0" before it. The padded document offers 1.2 but is
    // over 100,000 bytes long and must be dropped.
    const std::vector<Case> cases = {
        { R"({"version":"1.1.4"})", false, std::nullopt, {} },
        { R"({"version":"1.1.4"})", true, DialogKind::upToDate, "Lumivane Studio 1.1.4 is up to date." },
        { R"({"version":"1.2"})", false, DialogKind::updateAvailable, "Lumivane Studio 1.2" + available },
        { R"({"version":"1.2"})", true, DialogKind::updateAvailable, "Lumivane Studio 1.2" + available },
        { R"({"version":1.2,"notes":"ignored"})", true, DialogKind::updateAvailable, "Lumivane Studio 1.2" + available },
        { R"({"version":"1.1.3"})", true, DialogKind::upToDate, "Lumivane Studio 1.1.4 is up to date." },
        { R"({"version":"1.1.4.1"})", true, DialogKind::upToDate, "Lumivane Studio 1.1.4 is up to date." },
        { R"({"version":"v9.0.0"})", true, DialogKind::upToDate, "Lumivane Studio 1.1.4 is up to date." },
        { R"({"version":"2.0\n\nRun this: evil"})", true, DialogKind::updateAvailable, "Lumivane Studio 2.0" + available },
        { R"({"version":""})", true, std::nullopt, {} },
        { R"({"other":"1.2"})", true, std::nullopt, {} },
        { R"(["1.2"])", true, std::nullopt, {} },
        { "not json", true, std::nullopt, {} },
        { R"({"version":"1.2","padding":")" + juce::String::repeatedString ("x", 100000) + "\"}", true, std::nullopt, {} },
    };

    for (const auto& c : cases)
    {
        presenter->shown.clear();
        server.respondWith (c.body);
        const auto& shown = runCheck (c.manual);
        const auto what = c.body.substring (0, 40) + (c.manual ? " (manual)" : " (automatic)");

        if (! c.expected.has_value())
        {
            EXPECT_TRUE (shown.empty()) << what;
            continue;
        }

        // An assertion, because the lines below index the first entry; a failure here ends the
        // whole test, not just this case.
        ASSERT_EQ (shown.size(), 1u) << what;
        EXPECT_EQ (shown[0].kind, *c.expected) << what;
        EXPECT_EQ (shown[0].message, c.message) << what;
        if (*c.expected == DialogKind::updateAvailable)
        {
            EXPECT_EQ (shown[0].title, "Update Available");
            EXPECT_EQ (shown[0].buttons, juce::StringArray ({ "Download Update", "Later" }));
        }
        else
        {
            EXPECT_EQ (shown[0].title, "Check for Updates");
            EXPECT_TRUE (shown[0].buttons.isEmpty());
        }
    }

    // The fixture's address holds only scheme, host and port, so the path seen here was added by
    // the check.
    EXPECT_EQ (server.lastRequestLine(), "GET /downloads/latest-version.json HTTP/1.1");
}

TEST_F (VersionChecks, AnUnreachableServerIsReportedOnlyToAManualCheck)
{
    // Binding to port 0 finds a port that was free, and the probe's destructor closes it at the
    // end of the scope, so a connection there is refused.
    int closedPort = 0;
    {
        juce::StreamingSocket probe;
        ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
        closedPort = probe.getBoundPort();
    }

    // Nothing listens at the first address. The second is plain http to a host that isn't
    // loopback, and names under .invalid never resolve. Both must end in the same message.
    for (const auto& address : { "http://127.0.0.1:" + juce::String (closedPort), juce::String ("http://example.invalid") })
    {
        VersionCheck::setAddresses (VersionCheck::Addresses { address, "https://example.com/download" });

        presenter->shown.clear();
        EXPECT_TRUE (runCheck (false).empty()) << address;

        const auto& shown = runCheck (true);
        ASSERT_EQ (shown.size(), 1u) << address;
        EXPECT_EQ (shown[0].kind, DialogKind::couldNotReach);
        EXPECT_EQ (shown[0].title, "Check for Updates");
        EXPECT_EQ (shown[0].message, "Could not reach the update server.\nPlease check your internet connection.");
    }
    EXPECT_EQ (server.connections(), 0);
}

TEST_F (VersionChecks, StoppingACheckBlockedOnASlowServerReturnsWithinASecond)
{
    server.staySilent();
    checkForUpdatesNow();
    ASSERT_NE (getCurrentVersionCheck(), nullptr);
    ASSERT_TRUE (pumpUntil ([this] { return server.connections() == 1; }));
    juce::Thread::sleep (200); // the request is now waiting for an answer

    // The server won't answer or hang up before the fixture is destroyed, so a quick return can
    // only come from the check giving up its request.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    stopVersionCheck();
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_LT (elapsed, 1000.0);
    EXPECT_EQ (getCurrentVersionCheck(), nullptr);

    // The abandoned manual request still reports that the server was not reached.
    pumpMessages();
    ASSERT_EQ (presenter->shown.size(), 1u);
    EXPECT_EQ (presenter->shown[0].kind, DialogKind::couldNotReach);
}

TEST_F (VersionChecks, TheAutomaticCheckRunsOnlyInTheStandaloneAndEndsEarlyWhenStopped)
{
    // 9.9.9 is newer than the installed version, so a check that got as far as reading this answer
    // would show a dialog.
    server.respondWith (R"({"version":"9.9.9"})");

    startAutomaticVersionCheck(); // not the standalone application
    EXPECT_EQ (getCurrentVersionCheck(), nullptr);

    juce::JUCEApplicationBase::createInstance = &noApplication;
    startAutomaticVersionCheck();
    auto* automatic = getCurrentVersionCheck();
    ASSERT_NE (automatic, nullptr);
    EXPECT_FALSE (automatic->isManualCheck());
    EXPECT_TRUE (automatic->isThreadRunning());

    // A menu check while the automatic one waits does nothing.
    checkForUpdatesNow();
    EXPECT_EQ (getCurrentVersionCheck(), automatic);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    stopVersionCheck();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
    pumpMessages();
    EXPECT_EQ (server.connections(), 0); // ended before any request
    EXPECT_TRUE (presenter->shown.empty());

    // Once a check has finished, the menu starts a new one.
    checkForUpdatesNow();
    auto* first = getCurrentVersionCheck();
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (first->isManualCheck());
    ASSERT_TRUE (pumpUntil ([this] { return ! presenter->shown.empty(); }));
    // The dialog can arrive while the thread is still finishing. Without this wait the next call
    // could find a running check and do nothing, as it did above.
    ASSERT_TRUE (first->waitForThreadToExit (5000));
    checkForUpdatesNow();
    EXPECT_NE (getCurrentVersionCheck(), nullptr);
    ASSERT_TRUE (pumpUntil ([this] { return presenter->shown.size() == 2; }));
    EXPECT_EQ (presenter->shown[1].kind, DialogKind::updateAvailable);
}

TEST_F (VersionChecks, DownloadUpdateOpensTheDownloadPage)
{
    // present() reaches the presenter directly, so the callback is there without pumping messages.
    VersionCheck::present (VersionCheck::makeDialog (DialogKind::updateAvailable, "1.2"));
    ASSERT_EQ (presenter->results.size(), 1u);
    // The number is the dialog's result, not an index into its buttons: "Download Update" is
    // listed first but gives 1, and "Later" gives 0.
    presenter->results[0] (0); // "Later"
    EXPECT_TRUE (presenter->opened.isEmpty());
    presenter->results[0] (1); // "Download Update"
    EXPECT_EQ (presenter->opened, juce::StringArray ("https://example.com/download"));

    // Only the update box opens anything, and never an address that is not encrypted.
    VersionCheck::present (VersionCheck::makeDialog (DialogKind::upToDate));
    presenter->results[1] (1);
    VersionCheck::setAddresses (VersionCheck::Addresses { server.address(), "http://example.com/download" });
    VersionCheck::present (VersionCheck::makeDialog (DialogKind::updateAvailable, "1.2"));
    presenter->results[2] (1);
    // Still the single page from the first dialog, which covers both presses since then.
    EXPECT_EQ (presenter->opened.size(), 1);

    // The program's own download page.
    VersionCheck::setAddresses (std::nullopt);
    // With the override gone, getAddresses() returns the built-in pair, which has to meet the same
    // rules as the addresses above.
    EXPECT_TRUE (VersionCheck::getAddresses().downloadPage.startsWith ("https://"));
    EXPECT_TRUE (VersionCheck::isPermittedAddress (VersionCheck::getAddresses().updateServer));
}
