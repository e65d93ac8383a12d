/*
 * Drives the enumerator made by CComEnumVARIANT::Create through batches, skips, resets, clones,
 * missing out pointers and the ownership of its items. The fixture builds a fresh enumerator over
 * three strings, and its Next helper turns one call into a pair of HRESULT and texts, so a test
 * reads as a series of moves of one cursor. Because that cursor is state, the order of the
 * expectations inside a test matters. The last test stands outside the fixture, since it needs an
 * empty enumerator and one that holds an object.
 */
#include <gtest/gtest.h>

#include <array>

#include "platform/atlenum.h"

namespace {

class AtlEnumVariant : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<CComVariant> items;
        for (const char16_t* text : {u"one", u"two", u"three"})
            items.emplace_back(text);
        // A fatal failure in SetUp keeps the test body from running, so no test of the fixture
        // meets a null enumerator.
        ASSERT_EQ(CComEnumVARIANT::Create(std::move(items), &enumerator), S_OK);
    }

    // The texts that Next(count) gives, with its HRESULT.
    std::pair<HRESULT, std::vector<std::u16string>> Next(IEnumVARIANT* e, ULONG count)
    {
        std::vector<VARIANT> out(count + 1);  // one more, to see that nothing is written past
        for (VARIANT& v : out)
            VariantInit(&v);
        // Starts as nonsense rather than 0, so that a count left unwritten cannot pass for an
        // empty batch.
        ULONG fetched = ~0u;
        HRESULT hr = e->Next(count, out.data(), &fetched);
        std::vector<std::u16string> texts;
        for (ULONG i = 0; i < fetched; ++i)
            texts.emplace_back(platform::view(out[i].bstrVal));
        // With count 2 this looks at out[2], which must still be as VariantInit left it.
        EXPECT_EQ(out[count].vt, VT_EMPTY);
        // The strings handed out belong to the caller. They are freed only now, after their texts
        // were copied.
        for (VARIANT& v : out)
            VariantClear(&v);
        return {hr, texts};
    }
    using Texts = std::vector<std::u16string>;

    CComPtr<IEnumVARIANT> enumerator;
};

TEST_F(AtlEnumVariant, NextGivesWhatRemainsAndSFalseWhenShort)
{
    EXPECT_EQ(Next(enumerator, 2), std::pair(S_OK, Texts{u"one", u"two"}));
    // One item is left for a request of two: it is still delivered, and S_FALSE says the batch is
    // short.
    EXPECT_EQ(Next(enumerator, 2), std::pair(S_FALSE, Texts{u"three"}));
    EXPECT_EQ(Next(enumerator, 1), std::pair(S_FALSE, Texts{}));
    // Zero asked and zero given is a request met in full, so even at the end it is S_OK.
    EXPECT_EQ(Next(enumerator, 0), std::pair(S_OK, Texts{}));
    EXPECT_EQ(enumerator->Reset(), S_OK);
    EXPECT_EQ(Next(enumerator, 5), std::pair(S_FALSE, Texts{u"one", u"two", u"three"}));
}

TEST_F(AtlEnumVariant, SkipStopsAtTheEnd)
{
    EXPECT_EQ(enumerator->Skip(0), S_OK);
    EXPECT_EQ(enumerator->Skip(2), S_OK);
    EXPECT_EQ(Next(enumerator, 1), std::pair(S_OK, Texts{u"three"}));
    EXPECT_EQ(enumerator->Reset(), S_OK);
    EXPECT_EQ(enumerator->Skip(1), S_OK);
    // From position 1 only two items remain, so skipping 5 runs to the end and stays there.
    EXPECT_EQ(enumerator->Skip(5), S_FALSE);
    EXPECT_EQ(Next(enumerator, 1), std::pair(S_FALSE, Texts{}));
    EXPECT_EQ(enumerator->Skip(1), S_FALSE);
}

TEST_F(AtlEnumVariant, CloneStartsWhereTheOriginalStandsAndMovesAlone)
{
    enumerator->Skip(1);
    CComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(enumerator->Clone(&clone), S_OK);
    EXPECT_EQ(Next(clone, 1), std::pair(S_OK, Texts{u"two"}));
    // The clone has already passed "two", yet the original still gives it.
    EXPECT_EQ(Next(enumerator, 3), std::pair(S_FALSE, Texts{u"two", u"three"}));
    enumerator.Release();  // the clone keeps the items
    EXPECT_EQ(Next(clone, 3), std::pair(S_FALSE, Texts{u"three"}));
    EXPECT_EQ(clone->Clone(nullptr), E_POINTER);
}

TEST_F(AtlEnumVariant, RefusesMissingOutPointers)
{
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(enumerator->Next(2, &v, nullptr), E_POINTER);  // more than one needs the count
    EXPECT_EQ(enumerator->Next(1, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(enumerator->Next(1, &v, nullptr), S_OK);  // one alone does not
    EXPECT_EQ(platform::view(v.bstrVal), u"one");
    VariantClear(&v);
}

TEST(AtlEnum, HoldsItsOwnCopiesOfTheItems)
{
    CComPtr<IEnumVARIANT> empty;
    ASSERT_EQ(CComEnumVARIANT::Create({}, &empty), S_OK);
    VARIANT v;
    VariantInit(&v);
    ULONG fetched = 9;
    EXPECT_EQ(empty->Next(1, &v, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);

    // An object item is referenced by the enumerator and handed out with a reference of its own.
    CComPtr<IUnknown> object;
    ASSERT_EQ(CComEnumVARIANT::Create({}, &object), S_OK);
    // A paired AddRef and Release leaves the count unchanged, and Release returns it.
    auto count = [&] {
        object.p->AddRef();
        return object.p->Release();
    };
    const ULONG alone = count();
    CComPtr<IUnknown> enumerator;
    ASSERT_EQ(CComEnumVARIANT::Create({CComVariant(object.p)}, &enumerator), S_OK);  // created as IUnknown
    // The temporary CComVariant is gone by now, so the one extra reference is the enumerator's.
    EXPECT_EQ(count(), alone + 1);
    CComQIPtr<IEnumVARIANT> items(enumerator);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->Next(1, &v, nullptr), S_OK);
    EXPECT_EQ(v.vt, VT_UNKNOWN);
    EXPECT_TRUE(object.IsEqualObject(v.punkVal));
    // One reference for the item inside the enumerator and one for the copy in v.
    EXPECT_EQ(count(), alone + 2);
    VariantClear(&v);
    // Both pointers hold the same enumerator, so both must go before it drops its item.
    items.Release();
    enumerator.Release();
    EXPECT_EQ(count(), alone);
}

}  // namespace
