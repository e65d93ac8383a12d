/*
 * Exercises COM error information, which is filled through ICreateErrorInfo, read through
 * IErrorInfo, and passed on by SetErrorInfo and GetErrorInfo. Each thread has a single slot:
 * setting replaces its content, and getting hands the object over and leaves the slot empty. Since
 * a slot outlives the test that filled it, the fixture clears it after each one.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/comptr.h"
#include "platform/errorinfo.h"

namespace {

KX_DEFINE_GUID(kSomeInterface, "7A451F58-1992-481A-97D1-301D5CF5F3CD");

// Both pointers refer to one object. The local one gives up its reference on return, which leaves
// the caller's as the only one.
CComPtr<IErrorInfo> MakeErrorInfo(const OLECHAR* description)
{
    CComPtr<ICreateErrorInfo> create;
    EXPECT_EQ(CreateErrorInfo(&create), S_OK);
    EXPECT_EQ(create->SetDescription(const_cast<LPOLESTR>(description)), S_OK);
    CComPtr<IErrorInfo> info;
    EXPECT_EQ(create.QueryInterface(&info), S_OK);
    return info;
}

std::u16string DescriptionOf(IErrorInfo* info)
{
    CComBSTR text;
    EXPECT_EQ(info->GetDescription(&text), S_OK);
    return std::u16string(text.view());
}

// Leaves the thread without error information, whatever a test did.
class ErrorInfoTest : public ::testing::Test {
protected:
    void TearDown() override { SetErrorInfo(0, nullptr); }
};

TEST_F(ErrorInfoTest, InterfaceIdentifiers)
{
    EXPECT_EQ(platform::to_string(IID_IErrorInfo), "{1CF2B120-547D-101B-8E65-08002B2BD119}");
    EXPECT_EQ(platform::to_string(IID_ICreateErrorInfo), "{22F03340-547D-101B-8E65-08002B2BD119}");
    EXPECT_EQ(platform::to_string(IID_ISupportErrorInfo), "{DF0B3D60-548F-101B-8E65-08002B2BD119}");
}

TEST_F(ErrorInfoTest, ObjectHoldsWhatWasSet)
{
    CComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    CComQIPtr<IErrorInfo> info(create);
    ASSERT_TRUE(info);
    // Compares identity, proving that the query led to another interface of the same object and
    // not to a copy.
    EXPECT_TRUE(info.IsEqualObject(create));

    // Nothing set: empty texts, no GUID, context 0.
    CComBSTR source;
    // The GUID and the context start with values other than the expected ones, so a getter that
    // wrote nothing would be noticed.
    GUID guid = kSomeInterface;
    DWORD context = 99;
    EXPECT_EQ(info->GetSource(&source), S_OK);
    EXPECT_EQ(source.Length(), 0u);
    EXPECT_EQ(info->GetGUID(&guid), S_OK);
    EXPECT_EQ(guid, GUID_NULL);
    EXPECT_EQ(info->GetHelpContext(&context), S_OK);
    EXPECT_EQ(context, 0u);

    create->SetGUID(kSomeInterface);
    create->SetSource(const_cast<LPOLESTR>(u"Qel::CStream::Wait"));
    create->SetDescription(const_cast<LPOLESTR>(u"No reply"));
    create->SetHelpFile(const_cast<LPOLESTR>(u"help.chm"));
    create->SetHelpContext(17);
    CComBSTR text;
    EXPECT_EQ(info->GetSource(&text), S_OK);
    EXPECT_EQ(text, std::u16string_view(u"Qel::CStream::Wait"));
    // The next getter stores a new string over the pointer, so the one held must be freed first or
    // it would leak.
    text.Empty();
    EXPECT_EQ(info->GetHelpFile(&text), S_OK);
    EXPECT_EQ(text, std::u16string_view(u"help.chm"));
    EXPECT_EQ(DescriptionOf(info), u"No reply");
    EXPECT_EQ(info->GetGUID(&guid), S_OK);
    EXPECT_EQ(guid, kSomeInterface);
    EXPECT_EQ(info->GetHelpContext(&context), S_OK);
    EXPECT_EQ(context, 17u);

    CComPtr<ISupportErrorInfo> unrelated;
    EXPECT_EQ(info.QueryInterface(&unrelated), E_NOINTERFACE);
    EXPECT_EQ(info->GetDescription(nullptr), E_INVALIDARG);
}

TEST_F(ErrorInfoTest, GetHandsOverAndClears)
{
    CComPtr<IErrorInfo> none;
    // S_FALSE counts as success, so a caller that tests only for failure would go on with a null
    // pointer.
    EXPECT_EQ(GetErrorInfo(0, &none), S_FALSE);
    EXPECT_FALSE(none);

    CComPtr<IErrorInfo> set = MakeErrorInfo(u"first");
    ASSERT_EQ(SetErrorInfo(0, set), S_OK);
    ASSERT_EQ(SetErrorInfo(0, MakeErrorInfo(u"second")), S_OK);  // replaces, releasing the first
    CComPtr<IErrorInfo> got;
    ASSERT_EQ(GetErrorInfo(0, &got), S_OK);
    EXPECT_EQ(DescriptionOf(got), u"second");
    CComPtr<IErrorInfo> again;
    EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);
    EXPECT_FALSE(again);

    // The object can be set again after being replaced, because the test still holds its own
    // reference. Setting null then empties the slot.
    ASSERT_EQ(SetErrorInfo(0, set), S_OK);
    ASSERT_EQ(SetErrorInfo(0, nullptr), S_OK);
    EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);

    // The first parameter is reserved and has to be 0 in both functions.
    EXPECT_EQ(SetErrorInfo(1, set), E_INVALIDARG);
    EXPECT_EQ(GetErrorInfo(1, &again), E_INVALIDARG);
    EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
}

TEST_F(ErrorInfoTest, EachThreadHasItsOwn)
{
    ASSERT_EQ(SetErrorInfo(0, MakeErrorInfo(u"main")), S_OK);
    // Starts with a code that neither outcome of GetErrorInfo in the thread should give, so the
    // check also shows that the thread ran.
    HRESULT seenByOther = E_FAIL;
    std::thread other([&] {
        CComPtr<IErrorInfo> info;
        seenByOther = GetErrorInfo(0, &info);
        SetErrorInfo(0, MakeErrorInfo(u"other"));  // released when the thread ends
    });
    // The join has to come before the result is read, as nothing else synchronises the two
    // threads.
    other.join();
    EXPECT_EQ(seenByOther, S_FALSE);
    CComPtr<IErrorInfo> mine;
    ASSERT_EQ(GetErrorInfo(0, &mine), S_OK);
    EXPECT_EQ(DescriptionOf(mine), u"main");
}

}  // namespace
