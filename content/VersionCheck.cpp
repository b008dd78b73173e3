/*
 * Fetches a small JSON document from the update server on a background thread, compares its
 * version with the program's own and shows the outcome as a dialog. The thread's run() takes the
 * text from fetchDocument, has versionOf vet and parse it, and posts a finished dialog to the
 * message thread, where present() passes it to the presenter in force. The addresses are read on
 * both threads and so sit behind a mutex. The current check and the two presenter slots have no
 * lock and must be touched on the message thread alone.
 */
#include "content/VersionCheck.h"

#include <juce_events/juce_events.h>

#include <cstring>
#include <limits>
#include <mutex>

#if JUCE_LINUX || JUCE_BSD
 #include <curl/curl.h>
#endif

namespace quarn
{
namespace
{
    const char* const defaultUpdateServer = "https://www.sarvik.com";

    // The download page's address, kept scrambled (each byte XOR 0x5a) so it does not show as
    // plain text in the program's data; unscrambled once on first use.
    const unsigned char scrambledDownloadPage[] = {
        0x32, 0x2e, 0x2e, 0x2a, 0x29, 0x60, 0x75, 0x75, 0x2d, 0x2d, 0x2d, 0x74, 0x29, 0x3b, 0x28, 0x2c, 0x33, 0x31, 0x74, 0x39,
        0x35, 0x37, 0x75, 0x36, 0x2f, 0x37, 0x33, 0x2c, 0x3b, 0x34, 0x3f, 0x77, 0x29, 0x2e, 0x2f, 0x3e, 0x33, 0x35, 0x75, 0x3e,
        0x35, 0x2d, 0x34, 0x36, 0x35, 0x3b, 0x3e
    };

    juce::String unscrambled (const unsigned char* bytes, size_t size)
    {
        std::string text;
        for (size_t i = 0; i < size; ++i)
            text += (char) (bytes[i] ^ 0x5a);
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    }

    const juce::String& builtInDownloadPage()
    {
        // A local static is initialised once even when two threads arrive together, which matters
        // because getAddresses runs on the check's thread as well as the message thread.
        static const juce::String page = unscrambled (scrambledDownloadPage, sizeof (scrambledDownloadPage));
        return page;
    }

    std::mutex& settingsMutex()
    {
        static std::mutex m;
        return m;
    }

    // The caller must hold settingsMutex for as long as it uses the returned reference.
    std::optional<VersionCheck::Addresses>& overriddenAddresses()
    {
        static std::optional<VersionCheck::Addresses> addresses;
        return addresses;
    }

    std::shared_ptr<VersionCheck::Presenter>& presenterSlot()
    {
        static std::shared_ptr<VersionCheck::Presenter> presenter;
        return presenter;
    }

    std::shared_ptr<VersionCheck::Presenter>& defaultPresenterSlot()
    {
        static std::shared_ptr<VersionCheck::Presenter> presenter;
        return presenter;
    }

    // Returns a shared pointer by value, so the presenter stays alive for the caller even when its
    // slot is changed meanwhile.
    std::shared_ptr<VersionCheck::Presenter> currentPresenter()
    {
        if (auto presenter = presenterSlot())
            return presenter;
        return defaultPresenterSlot();
    }

    // The current check; message thread only.
    std::unique_ptr<VersionCheckThread>& currentCheck()
    {
        static std::unique_ptr<VersionCheckThread> check;
        return check;
    }

    void replaceCurrentCheck (std::unique_ptr<VersionCheckThread> next)
    {
        // The new check takes the slot before the old one is destroyed. Destroying the old one
        // blocks until its thread has ended.
        auto previous = std::exchange (currentCheck(), std::move (next));
        previous.reset(); // asks it to stop and waits for it
    }

    // A part's leading integer: blanks, an optional sign, digits; 0 when it starts otherwise.
    // Values beyond the int range are held at its ends.
    int leadingInteger (const juce::String& part)
    {
        auto p = part.getCharPointer();
        while (*p == ' ' || *p == '\t')
            ++p;

        bool negative = false;
        if (*p == '-' || *p == '+')
        {
            negative = *p == '-';
            ++p;
        }

        juce::int64 value = 0;
        // Holding the value at 2147483648 on each step keeps the multiplication far from 64-bit
        // overflow, however many digits follow. That is one above the largest int, so that a
        // negated value can still reach the smallest int; a positive one is brought down to
        // 2147483647 by the final limit.
        for (; *p >= '0' && *p <= '9'; ++p)
            value = juce::jmin (value * 10 + (*p - '0'), (juce::int64) std::numeric_limits<int>::max() + 1);

        value = negative ? -value : value;
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), value);
    }

    juce::StringArray firstThreeParts (const juce::String& text)
    {
        juce::StringArray parts;
        parts.addTokens (text, ".", {});
        // Index 3 is the fourth part, so "1.2.3.4.5" loses "4" and then "5". Shorter texts keep
        // their fewer parts, and callers must check the size.
        while (parts.size() > 3)
            parts.remove (3);
        return parts;
    }

    juce::String hostOf (const juce::String& address)
    {
        auto rest = address.fromFirstOccurrenceOf ("://", false, false);
        // Cutting at all three marks in turn handles a query or fragment that follows the host
        // directly: "host?a/b" becomes "host?a" and then "host".
        for (const char* end : { "/", "?", "#" })
            rest = rest.upToFirstOccurrenceOf (end, false, false);
        // Tested after the path is cut off, so an @ further on does no harm. Without it,
        // "localhost:x@other" would be cut at the colon below and taken for localhost, although
        // the request would go to "other".
        if (rest.containsChar ('@'))
            return {}; // no credentials in an address
        // An IPv6 address has colons of its own, so it is cut after its closing bracket instead:
        // "[::1]:8080" gives "[::1]", the form isLoopbackHost compares with.
        if (rest.startsWithChar ('['))
            return rest.upToFirstOccurrenceOf ("]", true, false).toLowerCase();
        return rest.upToFirstOccurrenceOf (":", false, false).toLowerCase();
    }

    bool isLoopbackHost (const juce::String& host)
    {
        if (host == "localhost" || host == "[::1]")
            return true;

        juce::StringArray octets;
        octets.addTokens (host, ".", {});
        // All four octets are required, so a host name that merely begins with "127." does not
        // pass, and neither does the short form "127.1".
        if (octets.size() != 4 || octets[0] != "127")
            return false;
        for (const auto& o : octets)
            if (o.isEmpty() || ! o.containsOnly ("0123456789") || o.length() > 3 || o.getIntValue() > 255)
                return false;
        return true;
    }

    // The reply is one small object. JUCE's JSON parser recurses once per nesting level (a reply of
    // brackets overflows the stack) and accumulates a number's digits in integers that overflow, so
    // replies nested deeper than this or holding longer numbers never reach it.
    constexpr int maxReplyDepth = 8;
    constexpr int maxNumberDigits = 18; // 19 digits can overflow the parser's 64-bit accumulator
    constexpr int maxExponentDigits = 4;

    // Scans the text once without building anything, and stops at the first excess. It does not
    // judge whether the text is valid JSON; that stays with the parser. Strings are skipped whole,
    // so brackets and digits inside them do not count.
    bool isSmallShallowReply (const juce::String& text)
    {
        const char* p = text.toRawUTF8();
        int depth = 0;

        while (*p != 0)
        {
            const char c = *p++;
            if (c == '"' || c == '\'')
            {
                // A string, as JUCE reads one: a backslash takes the next character with it.
                while (*p != 0 && *p != c)
                    p += (*p == '\\' && p[1] != 0) ? 2 : 1;
                // The text ended inside a string, so the reply is refused here.
                if (*p == 0)
                    return false;
                ++p;
            }
            else if (c == '[' || c == '{')
            {
                if (++depth > maxReplyDepth)
                    return false;
            }
            else if (c == ']' || c == '}')
            {
                --depth;
            }
            else if ((c >= '0' && c <= '9') || c == '-' || c == '.')
            {
                // JUCE reads the character after a minus sign (and its blanks) as a digit, whatever
                // it is, the text's end included: a minus must lead to one.
                if (c == '-')
                {
                    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
                        ++p;
                    if (! (*p >= '0' && *p <= '9'))
                        return false;
                }

                // One number: its digits, and those of its exponent, counted.
                int digits = c >= '0' && c <= '9' ? 1 : 0, exponentDigits = 0;
                bool inExponent = false;
                for (; *p != 0; ++p)
                {
                    if (*p >= '0' && *p <= '9')
                        ++(inExponent ? exponentDigits : digits);
                    else if (*p == 'e' || *p == 'E')
                        inExponent = true;
                    else if (*p != '.' && *p != '+' && *p != '-')
                        break;
                }
                // The exponent's digits count towards the total too: "12.5e3" has three digits and
                // one exponent digit, four together. "1e10000" is refused for its five exponent
                // digits alone.
                if (digits + exponentDigits > maxNumberDigits || exponentDigits > maxExponentDigits)
                    return false;
            }
        }
        return true;
    }

    juce::String versionOf (const juce::String& documentText)
    {
        const char* utf8 = documentText.toRawUTF8();
        // The order matters: the bytes are proven to be valid UTF-8 and the structure small before
        // the parser sees the text.
        if (! juce::CharPointer_UTF8::isValidString (utf8, (int) std::strlen (utf8)) || ! isSmallShallowReply (documentText))
            return {};

        const auto parsed = juce::JSON::parse (documentText);
        // A reply that is an array or a bare value has no dynamic object and yields an empty text,
        // as does an object without the field.
        if (auto* object = parsed.getDynamicObject())
            return object->getProperty ("version").toString();
        return {};
    }

    void post (VersionCheck::DialogKind kind, const juce::String& version = {})
    {
        // The dialog is built here and captured by value, because the check that posted it may be
        // deleted before the message thread gets to the call.
        const auto dialog = VersionCheck::makeDialog (kind, version);
        juce::MessageManager::callAsync ([dialog] { VersionCheck::present (dialog); });
    }

   #if JUCE_LINUX || JUCE_BSD
    // What the libcurl callbacks share with fetchDocument. libcurl gets its address as user data,
    // so it must stay in place until the transfer's handle is cleaned up.
    struct Transfer
    {
        VersionCheckThread* thread;
        std::string body;
        bool tooLarge = false;

        static size_t write (char* data, size_t size, size_t count, void* user)
        {
            auto& t = *static_cast<Transfer*> (user);
            const auto length = size * count;
            // Tested before appending, so the body never grows beyond the limit; exactly 65536
            // bytes still pass.
            if (t.body.size() + length > (size_t) VersionCheck::maxDocumentBytes)
            {
                // Returning less than was offered makes libcurl abort with a write error. The flag
                // lets fetchDocument tell this from a failed connection.
                t.tooLarge = true;
                return 0;
            }
            t.body.append (data, length);
            return length;
        }

        static int progress (void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
        {
            // A value other than zero makes libcurl abort the transfer.
            return static_cast<Transfer*> (user)->thread->threadShouldExit() ? 1 : 0;
        }
    };
   #endif
} // namespace

//==============================================================================
VersionCheckThread::VersionCheckThread (bool manual, std::optional<int> delayMs)
    : juce::Thread ("VersionCheck"),
      manualCheck (manual),
      startDelayMs (delayMs.value_or (manual ? 0 : VersionCheck::automaticDelayMs))
{
}

VersionCheckThread::~VersionCheckThread()
{
    // The thread must have ended before this destructor returns, since run() uses members that are
    // destroyed right after it.
    requestStop();
    waitForThreadToExit (-1); // never killed: the request is interruptible
}

void VersionCheckThread::requestStop()
{
    // The flag is set before the wake-up. The other way round, the thread could wake, find no flag
    // and begin its request.
    signalThreadShouldExit();
    notify(); // ends the start delay early
}

void VersionCheckThread::run()
{
    // A notify ends this wait early, so the exit flag has to be checked after it.
    if (startDelayMs > 0)
        wait (startDelayMs);

    if (threadShouldExit())
        return;

    const auto document = fetchDocument();

    if (document.has_value() && ! threadShouldExit())
    {
        // An answer without a usable version ends the check without a dialog, in a manual check
        // too.
        const auto version = versionOf (*document);
        if (version.isEmpty())
            return;

        if (compareVersionStrings (version, VersionCheck::ownVersion) > 0)
            post (VersionCheck::DialogKind::updateAvailable, version);
        else if (manualCheck)
            post (VersionCheck::DialogKind::upToDate);
        return;
    }

    if (manualCheck)
        post (VersionCheck::DialogKind::couldNotReach);
}

std::optional<juce::String> VersionCheckThread::fetchDocument()
{
    auto server = VersionCheck::getAddresses().updateServer.trim();
    // documentPath begins with a slash, so those at the server's end are dropped to avoid a
    // doubled one.
    while (server.endsWithChar ('/'))
        server = server.dropLastCharacters (1);
    const auto address = server + VersionCheck::documentPath;

    // The complete address is checked before any connection is made. A refused one is reported
    // like a server that gave no answer.
    if (! VersionCheck::isPermittedAddress (address))
        return std::nullopt;

   #if JUCE_LINUX || JUCE_BSD
    // libcurl directly: the framework's stream polls its cancel flag only once a second while it
    // waits, and never calls a progress callback for a GET.
    Transfer transfer { this, {}, false };

    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    // Either handle may have been created without the other, so each is released on its own.
    if (easy == nullptr || multi == nullptr)
    {
        if (easy != nullptr) curl_easy_cleanup (easy);
        if (multi != nullptr) curl_multi_cleanup (multi);
        return std::nullopt;
    }

    curl_easy_setopt (easy, CURLOPT_URL, address.toRawUTF8());
    curl_easy_setopt (easy, CURLOPT_HTTPGET, 1L);
    // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L);
    // The permission check above covered this address alone; a redirect could lead to one that it
    // would refuse.
    curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 0L);
   #if LIBCURL_VERSION_NUM >= 0x075500
    // The string form of this option exists from libcurl 7.85.0 on, which is what the version
    // number in the condition stands for.
    curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https");
   #endif
    curl_easy_setopt (easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate's name matches the host.
    curl_easy_setopt (easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) VersionCheck::connectionTimeoutMs);
    // A server that accepts and then stays silent counts as unreachable after the same time.
    curl_easy_setopt (easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // This option takes whole seconds, so 8000 ms become 8: less than one byte per second over
    // that time ends the transfer.
    curl_easy_setopt (easy, CURLOPT_LOW_SPEED_TIME, (long) (VersionCheck::connectionTimeoutMs / 1000));
    curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, &Transfer::write);
    curl_easy_setopt (easy, CURLOPT_WRITEDATA, &transfer);
    // libcurl calls the progress function only while this is switched off.
    curl_easy_setopt (easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt (easy, CURLOPT_XFERINFOFUNCTION, &Transfer::progress);
    curl_easy_setopt (easy, CURLOPT_XFERINFODATA, &transfer);
    curl_multi_add_handle (multi, easy);

    int running = 1;
    bool stopped = false;
    while (running > 0)
    {
        if (threadShouldExit())
        {
            stopped = true;
            break;
        }
        if (curl_multi_perform (multi, &running) != CURLM_OK)
            break;
        // Waits for network activity, but for 50 ms at most, so the exit flag at the top of the
        // loop is seen soon after a stop.
        if (running > 0)
            curl_multi_poll (multi, nullptr, 0, 50, nullptr);
    }

    // Starts as a failure, so a loop left early without a completion message counts as no answer.
    CURLcode result = CURLE_FAILED_INIT;
    int left = 0;
    while (auto* message = curl_multi_info_read (multi, &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            result = message->data.result;

    // The result has been copied by now, which it must be, as the messages do not outlive these
    // calls. The transfer is detached from the multi handle before either is cleaned up.
    curl_multi_remove_handle (multi, easy);
    curl_easy_cleanup (easy);
    curl_multi_cleanup (multi);

    // Must come before the check of the result, because the abort for size has left an error there
    // as well.
    if (transfer.tooLarge)
        return juce::String(); // an answer, but not a usable document
    if (stopped || result != CURLE_OK)
        return std::nullopt;
    return juce::String::fromUTF8 (transfer.body.data(), (int) transfer.body.size());
   #else
    auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                       .withConnectionTimeoutMs (VersionCheck::connectionTimeoutMs)
                       .withNumRedirectsToFollow (0)
                       .withProgressCallback ([this] (int, int) { return ! threadShouldExit(); });

    const auto stream = juce::URL (address).createInputStream (options);
    if (stream == nullptr || threadShouldExit())
        return std::nullopt;

    juce::MemoryBlock body;
    // One byte more than allowed is requested, so that a body of exactly the limit can be told
    // from a longer one that was cut.
    stream->readIntoMemoryBlock (body, VersionCheck::maxDocumentBytes + 1);
    if ((int) body.getSize() > VersionCheck::maxDocumentBytes)
        return juce::String();
    return body.toString();
   #endif
}

//==============================================================================
void startAutomaticVersionCheck()
{
    // Only the standalone application sets the framework's application factory.
    if (juce::JUCEApplicationBase::createInstance == nullptr)
        return;

    auto check = std::make_unique<VersionCheckThread> (false);
    check->startThread (juce::Thread::Priority::low);
    replaceCurrentCheck (std::move (check));
}

void checkForUpdatesNow()
{
    // A finished check stays in its slot until it is replaced, so the running state decides and
    // not mere presence.
    if (auto& current = currentCheck(); current != nullptr && current->isThreadRunning())
        return;

    auto check = std::make_unique<VersionCheckThread> (true);
    check->startThread (juce::Thread::Priority::low);
    replaceCurrentCheck (std::move (check));
}

void stopVersionCheck()
{
    auto& current = currentCheck();
    if (current == nullptr)
        return;

    // The request is abandoned at once, so the thread ends without being killed.
    current->requestStop();
    current->waitForThreadToExit (-1);
    // Works through the reference to the slot, so getCurrentVersionCheck returns null from here
    // on.
    current.reset();
}

// The slot keeps ownership; the pointer is valid until the check is replaced or stopped.
VersionCheckThread* getCurrentVersionCheck() { return currentCheck().get(); }

int compareVersionStrings (const juce::String& candidate, const juce::String& reference)
{
    const auto a = firstThreeParts (candidate);
    const auto b = firstThreeParts (reference);

    // The first differing part decides, compared as a number: "1.10" is newer than "1.9" because
    // 10 exceeds 9. Missing parts read as 0, so "1.2" equals "1.2.0".
    for (int i = 0; i < 3; ++i)
    {
        const int x = i < a.size() ? leadingInteger (a[i]) : 0;
        const int y = i < b.size() ? leadingInteger (b[i]) : 0;
        if (x != y)
            return x > y ? 1 : -1;
    }
    return 0;
}

//==============================================================================
namespace VersionCheck
{
    Addresses getAddresses()
    {
        {
            // The inner block ends the lock before the environment is read. The override is copied
            // while the lock is held, so a later setAddresses does not affect the caller's copy.
            const std::lock_guard<std::mutex> guard (settingsMutex());
            if (const auto& overridden = overriddenAddresses(); overridden.has_value())
                return *overridden;
        }

        Addresses addresses { defaultUpdateServer, builtInDownloadPage() };
        // Each variable replaces its own address independently of the other, and an empty one
        // counts as not set.
        if (const auto server = juce::SystemStats::getEnvironmentVariable ("LUMIVANE_UPDATE_SERVER", {}); server.isNotEmpty())
            addresses.updateServer = server;
        if (const auto page = juce::SystemStats::getEnvironmentVariable ("LUMIVANE_DOWNLOAD_PAGE", {}); page.isNotEmpty())
            addresses.downloadPage = page;
        return addresses;
    }

    void setAddresses (std::optional<Addresses> addresses)
    {
        const std::lock_guard<std::mutex> guard (settingsMutex());
        overriddenAddresses() = std::move (addresses);
    }

    bool isPermittedAddress (const juce::String& address)
    {
        const auto scheme = address.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
        const auto host = hostOf (address);
        if (host.isEmpty() || ! address.contains ("://"))
            return false;
        if (scheme == "https")
            return true;
        return scheme == "http" && isLoopbackHost (host);
    }

    juce::String versionOfReply (const juce::String& reply) { return versionOf (reply); }

    juce::String displayVersion (const juce::String& version)
    {
        juce::StringArray numbers;
        // Rebuilding the text from its numbers keeps other text from the server out of the dialog:
        // "2.0-beta.1" is shown as "2.0.1".
        for (const auto& part : firstThreeParts (version))
            numbers.add (juce::String (leadingInteger (part)));
        return numbers.joinIntoString (".");
    }

    Dialog makeDialog (DialogKind kind, const juce::String& version)
    {
        switch (kind)
        {
            case DialogKind::updateAvailable:
                // The order of the buttons matters: the first one gives the result 1, which
                // present() takes as the wish to download.
                return { kind, "Update Available",
                         "Lumivane Studio " + displayVersion (version) + " is available.\n\nClick below to download the latest installer.",
                         { "Download Update", "Later" } };
            case DialogKind::upToDate:
                return { kind, "Check for Updates", "Lumivane Studio " + juce::String (ownVersion) + " is up to date.", {} };
            case DialogKind::couldNotReach:
                // Leaves the switch for the return below it, so the function has a result on every
                // path.
                break;
        }
        return { DialogKind::couldNotReach, "Check for Updates",
                 "Could not reach the update server.\nPlease check your internet connection.", {} };
    }

    void setPresenter (std::shared_ptr<Presenter> presenter) { presenterSlot() = std::move (presenter); }

    void setDefaultPresenter (std::shared_ptr<Presenter> presenter) { defaultPresenterSlot() = std::move (presenter); }

    void present (const Dialog& dialog)
    {
        auto presenter = currentPresenter();
        if (presenter == nullptr)
            return;
        const bool offersDownload = dialog.kind == DialogKind::updateAvailable;

        // The callback holds the presenter itself, so it is still there when the user answers,
        // even if another one was set while the dialog was open.
        presenter->show (dialog, [presenter, offersDownload] (int result) {
            if (! offersDownload || result != 1)
                return;
            // The address is read at the time of the click and not when the dialog was made. As it
            // can come from a setting, it must pass the same check as the server's address, or
            // nothing opens.
            const auto page = getAddresses().downloadPage;
            if (isPermittedAddress (page))
                presenter->openInBrowser (juce::URL (page));
        });
    }
} // namespace VersionCheck
} // namespace quarn
