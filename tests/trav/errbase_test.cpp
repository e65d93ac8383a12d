#include <gtest/gtest.h>

#include <string>

#include "trav/errbase.h"
#include "trav/travstatus.h"

namespace {

TEST(ErrBase, ANewHolderHasCodeZeroAndTheEmptyText)
{
    CErrBase holder;
    EXPECT_EQ(holder.GetErrorCode(), 0);
    ASSERT_NE(holder.GetErrorText(), nullptr);
    EXPECT_STREQ(holder.GetErrorText(), "");
}

// Each step on a fresh holder, and the text it leaves.
TEST(ErrBase, TheTrailGrowsByPiecesEachEndedOnce)
{
    struct Step {
        bool set;
        const char* format;
        const char* text;
    };
    const std::vector<std::pair<std::vector<Step>, std::string>> cases = {
        {{{true, "abc", nullptr}}, "abc|"},
        {{{true, "abc|", nullptr}}, "abc|"},
        {{{true, "abc", nullptr}, {false, "def", nullptr}}, "abc|def|"},
        {{{false, "", nullptr}}, ""},
        {{{true, "abc", nullptr}, {false, "", nullptr}}, "abc|"},
        {{{true, "abc", nullptr}, {true, nullptr, nullptr}, {false, nullptr, nullptr}}, "abc|"},
        {{{true, "%s;TRAV=0x%lx", "CMsgPM::RecordRead"}}, "CMsgPM::RecordRead;TRAV=0x80042006|"},
        {{{false, "inner", nullptr}, {false, "middle", nullptr}, {false, "outer", nullptr}}, "inner|middle|outer|"},
    };
    for (const auto& [steps, text] : cases) {
        CErrBase holder;
        for (const Step& step : steps) {
            if (step.set)
                step.text ? holder.SetError(step.format, step.text, 0x80042006) : holder.SetError(step.format);
            else
                holder.AppendError(step.format);
        }
        EXPECT_EQ(holder.GetErrorText(), text);
        EXPECT_EQ(holder.GetErrorCode(), 0) << "only SetErrorCode sets the code";
    }
}

// The system's 'l' means 32 bits: a 32-bit argument prints as it was passed.
TEST(ErrBase, FormatsReadTheirArgumentsAsThirtyTwoBits)
{
    const LONG code = hr(0x80041009);
    EXPECT_EQ(FormatPiece("%s;VORN=0x%lx", "Vorn", code), "Vorn;VORN=0x80041009");
    EXPECT_EQ(FormatPiece("%s;SRV_%ld=0x%lx|VORN=0x%lx", "read", 3, 0x2F, code), "read;SRV_3=0x2f|VORN=0x80041009");
    EXPECT_EQ(FormatPiece("x;%0lX", code), "x;80041009");
    EXPECT_EQ(FormatPiece("TRAV=%0xX", hr(0x80042003)), "TRAV=80042003X");
    EXPECT_EQ(FormatPiece("100%% of %d", 7), "100% of 7");
    EXPECT_EQ(ThirtyTwoBitFormat("%-08lx %ld %I64d %%l"), "%-08x %d %lld %%l");
}

TEST(ErrBase, ADelegateTakesThePiecesAsText)
{
    CErrBase outer;
    CErrBase inner;
    inner.SetDelegate(&outer);
    inner.SetDelegate(nullptr);  // ignored
    inner.SetErrorCode(5);
    inner.SetError("file %s", "100%.txt");
    inner.AppendError("%d", 2);
    EXPECT_EQ(outer.GetErrorCode(), 5);
    EXPECT_STREQ(outer.GetErrorText(), "file 100%.txt|2|");
    EXPECT_STREQ(inner.GetErrorText(), "file 100%.txt|2|");
    inner.Clear();
    EXPECT_EQ(outer.GetErrorCode(), 0);
    EXPECT_STREQ(outer.GetErrorText(), "");
}

TEST(ErrBase, ClearEmptiesTextAndCode)
{
    CErrBase holder;
    holder.SetErrorCode(7);
    holder.SetError("x");
    holder.Clear();
    EXPECT_EQ(holder.GetErrorCode(), 0);
    EXPECT_STREQ(holder.GetErrorText(), "");
}

// A caller that fails appends its piece, snapshots, restores from the snapshot and returns.
TEST(ErrBase, ASnapshotKeepsCodeAndTextAndTheResult)
{
    CErrBase holder;
    holder.SetErrorCode(VornStatus::TravFailed);
    holder.AppendError("CMsgBase::Wait;80042006");
    holder.AppendError("outer");
    const CErrorSave saved(holder, VornStatus::TravFailed);
    holder.Clear();
    CErrorSave& snapshot = const_cast<CErrorSave&>(saved);
    EXPECT_EQ(snapshot.GetErrorCode(), VornStatus::TravFailed);
    EXPECT_STREQ(snapshot.GetErrorText(), "CMsgBase::Wait;80042006|outer|");
    EXPECT_EQ(snapshot.m_lResult, VornStatus::TravFailed);

    CErrBase plain;
    plain.SetErrorCode(1);
    const CErrorSave empty(plain, 0);
    EXPECT_STREQ(const_cast<CErrorSave&>(empty).GetErrorText(), "");
}

TEST(ErrBase, TheThrowHelpersThrowOnlyANonzeroStatus)
{
    EXPECT_NO_THROW(ThrowIfError(0));
    EXPECT_NO_THROW(ThrowIfTravError(0));
    try {
        ThrowIfError(VornStatus::TravFailed);
        FAIL();
    } catch (LONG status) {
        EXPECT_EQ(status, VornStatus::TravFailed);
    }
    try {
        ThrowIfTravError(TravStatus::NoMessage);
        FAIL();
    } catch (const CErrTrav& e) {
        EXPECT_EQ(e.Status(), TravStatus::NoMessage);
    }
}

}  // namespace
