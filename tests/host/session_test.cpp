/*
 * Checks how a tool session turns an interrupt signal into an abort event that can be waited on,
 * and an item's progress events into lines of text.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "support/test_item.h"
#include "host/kxtool_session.h"

namespace {

using namespace host::tool;

// With a null new set, pthread_sigmask changes nothing and just reports the calling thread's mask.
bool InterruptBlocked()
{
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGINT) == 1;
}

TEST(InterruptAbort, SigintSetsTheAbortEvent)
{
    ASSERT_FALSE(InterruptBlocked());
    {
        InterruptAbort abort;
        EXPECT_TRUE(InterruptBlocked());
        EXPECT_EQ(WaitForSingleObject(abort.Event(), 0), WAIT_TIMEOUT);
        EXPECT_FALSE(abort.Interrupted());
        // SIGINT is blocked in this thread, so it does not end the test process but is left for
        // the signal thread to take.
        ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
        // The signal thread sets the event; waiting on it costs no time of a clock.
        EXPECT_EQ(WaitForSingleObject(abort.Event(), INFINITE), WAIT_OBJECT_0);
        EXPECT_TRUE(abort.Interrupted());
    }
    EXPECT_FALSE(InterruptBlocked());  // the thread's mask as it was
}

TEST(ProgressSink, TheItemsProgressEventsReachTheProgressLine)
{
    std::FILE* out = std::tmpfile();
    ASSERT_TRUE(out);
    {
        ProgressLine line(out);
        line.Start("T9Dictionary 1.0", 2, 5);
        auto item = CTestItem::Create();
        ProgressSink sink(line);
        ASSERT_EQ(sink.DispEventAdvise(item->GetUnknown()), S_OK);
        // The third number is the percentage: a repeat says nothing new, above 100 is 100.
        item->action = [](CTestItem& self) {
            self.Fire_Progress(CComBSTR(u"T9Dictionary"), 1, 30);
            self.Fire_Progress(CComBSTR(u"T9Dictionary"), 1, 30);
            self.Fire_Progress(CComBSTR(u"T9Dictionary"), 1, 250);
            return self.Fire_Progress(CComBSTR(u"T9Dictionary"), 1, 100);
        };
        auto storage = frameworktest::MemoryStorage();
        HANDLE abortEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        EXPECT_EQ(item->Backup(storage, CComBSTR(u"T9Dictionary"), 0, abortEvent), S_OK);
        CloseHandle(abortEvent);
        sink.DispEventUnadvise();
    }
    // The line and the sink are destroyed by now, so what they wrote is complete before the file
    // is read from its start.
    std::rewind(out);
    char text[512] = {};
    const std::size_t size = std::fread(text, 1, sizeof text - 1, out);
    std::fclose(out);
    EXPECT_EQ(std::string(text, size),
              "kxtool: [2/5] T9Dictionary 1.0: 30%\n"
              "kxtool: [2/5] T9Dictionary 1.0: 100%\n");
}

}  // namespace
