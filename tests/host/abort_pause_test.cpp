// The pauses of a restore wait on the host's abort as well as on the clock: Ctrl-C (or any
// signal kxtool takes as it) ends them at once, on the virtual clock here.
#include <gtest/gtest.h>

#include "kxapi/moduleclasses.h"
#include "platform/handles.h"
#include "support/item_test.h"

namespace {

class RestorePauses : public test_support::ItemTest {};

TEST_F(RestorePauses, AnAbortEndsTheContactsPausesWhereTheyStand)
{
    struct Case {
        const char* version;
        std::optional<ULONGLONG> abortAfterMs;  // none: no abort
    };
    const Case cases[] = {{"Rv20_FMAN", std::nullopt}, {"Rv20_FMAN", 0}, {"Rv20_FMAN", 1200}, {"Rv20_FILE2", 6000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version + std::string(c.abortAfterMs ? " aborted after " + std::to_string(*c.abortAfterMs) : ""));
        ResetEvent(abortEvent);
        auto item = CreateItem(CLSID_Phonebook, "Contacts", c.version);
        const std::optional<std::string> stored = BackupDocument(item);
        ASSERT_TRUE(stored);
        const ULONGLONG start = GetTickCount64();
        if (c.abortAfterMs)
            clock.Schedule(*c.abortAfterMs, [this] { SetEvent(abortEvent); });
        // The item runs to its end all the same; only its pauses are cut.
        EXPECT_EQ(RestoreDocument(item, *stored), S_OK);
        const ULONGLONG took = GetTickCount64() - start;
        if (!c.abortAfterMs)
            EXPECT_GE(took, 9000u);  // 5 s after the entries, 2 s before and after the speed dials
        else
            EXPECT_EQ(took, *c.abortAfterMs);
        EXPECT_EQ(BackupDocument(item), stored);
    }
}

}  // namespace
