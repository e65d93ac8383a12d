#include <gtest/gtest.h>

#include <array>

#include "platform/atlcom.h"
#include "platform/atldispatch.h"

struct ICalc : IDispatch {
    virtual HRESULT Add(LONG a, LONG b, LONG* sum) = 0;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT get_Self(ICalc** self) = 0;
    virtual HRESULT IsSame(ICalc* other, VARIANT_BOOL* same) = 0;
    virtual HRESULT Echo(VARIANT value, VARIANT* echoed) = 0;
    virtual HRESULT Clear() = 0;
};
KX_INTERFACE_ID(ICalc, "7C4B2E10-0003-4000-8000-00000000A001");

// Reads DISPPARAMS itself: the number of arguments.
HRESULT CountArguments(ICalc&, const DISPPARAMS& params, VARIANT* result, UINT*)
{
    if (result) {
        result->vt = VT_I4;
        result->lVal = static_cast<LONG>(params.cArgs);
    }
    return S_OK;
}

KX_DISPATCH_MAP(ICalc,
    platform::atl::disp_method<&ICalc::Add>(1, u"Add"),
    platform::atl::disp_propget<&ICalc::get_Name>(2, u"Name"),
    platform::atl::disp_propput<&ICalc::put_Name>(2, u"Name"),
    platform::atl::disp_propget<&ICalc::get_Self>(3, u"Self"),
    platform::atl::disp_method<&ICalc::IsSame>(4, u"IsSame"),
    platform::atl::disp_method<&ICalc::Echo>(5, u"Echo"),
    platform::atl::disp_method<&ICalc::Clear>(6, u"Clear"),
    platform::atl::DispatchMember<ICalc>{7, u"CountArguments", DISPATCH_METHOD, &CountArguments});

namespace {

class CCalc : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<ICalc> {
public:
    BEGIN_COM_MAP(CCalc)
        COM_INTERFACE_ENTRY(ICalc)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    HRESULT Add(LONG a, LONG b, LONG* sum) override
    {
        *sum = a + b;
        return S_OK;
    }
    HRESULT get_Name(BSTR* name) override { return m_name.CopyTo(name); }
    HRESULT put_Name(BSTR name) override
    {
        m_name = name;
        return S_OK;
    }
    HRESULT get_Self(ICalc** self) override { return QueryInterface(IID_ICalc, reinterpret_cast<void**>(self)); }
    HRESULT IsSame(ICalc* other, VARIANT_BOOL* same) override
    {
        *same = other == static_cast<ICalc*>(this) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT Echo(VARIANT value, VARIANT* echoed) override { return VariantCopy(echoed, &value); }
    HRESULT Clear() override
    {
        ++m_clears;
        return S_FALSE;
    }

    CComBSTR m_name;
    int m_clears = 0;
};

// Calls through IDispatch with arguments given first first, as a caller writes them.
class AtlDispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        CComObject<CCalc>* object = nullptr;
        ASSERT_EQ(CComObject<CCalc>::CreateInstance(&object), S_OK);
        calc = object;
        dispatch = object;
    }

    template <std::size_t N>
    HRESULT Call(DISPID id, WORD flags, std::array<CComVariant, N> args, bool namedPut = false)
    {
        std::array<VARIANT, N> reversed;
        for (std::size_t i = 0; i < N; ++i)
            reversed[N - 1 - i] = args[i];  // borrowed: `args` keeps the values
        DISPID putId = DISPID_PROPERTYPUT;
        DISPPARAMS params{reversed.data(), namedPut ? &putId : nullptr, static_cast<UINT>(N), namedPut ? 1u : 0u};
        result.Clear();
        argErr = ~0u;
        return dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, nullptr, &argErr);
    }
    HRESULT Call(DISPID id, WORD flags = DISPATCH_METHOD) { return Call<0>(id, flags, {}); }

    CComPtr<CComObject<CCalc>> calc;
    CComPtr<IDispatch> dispatch;
    CComVariant result;
    UINT argErr = 0;
};

TEST_F(AtlDispatch, InvokesMembersByDispatchId)
{
    ASSERT_EQ(Call<2>(1, DISPATCH_METHOD, {CComVariant(LONG{2}), CComVariant(LONG{40})}), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 42);

    ASSERT_EQ(Call<1>(2, DISPATCH_PROPERTYPUT, {CComVariant(u"calc")}, true), S_OK);
    EXPECT_EQ(calc->m_name, std::u16string_view(u"calc"));
    ASSERT_EQ(Call(2, DISPATCH_METHOD | DISPATCH_PROPERTYGET), S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(platform::view(result.bstrVal), u"calc");

    ASSERT_EQ(Call(3, DISPATCH_PROPERTYGET), S_OK);
    ASSERT_EQ(result.vt, VT_DISPATCH);  // a dual interface travels as IDispatch
    EXPECT_TRUE(calc.IsEqualObject(result.pdispVal));

    ASSERT_EQ(Call<1>(4, DISPATCH_METHOD, {CComVariant(static_cast<IUnknown*>(dispatch.p))}), S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_TRUE);

    ASSERT_EQ(Call<1>(5, DISPATCH_METHOD, {CComVariant(u"echo")}), S_OK);
    EXPECT_EQ(platform::view(result.bstrVal), u"echo");

    EXPECT_EQ(Call(6), S_FALSE);  // the member's own HRESULT
    EXPECT_EQ(calc->m_clears, 1);
    EXPECT_EQ(result.vt, VT_EMPTY);

    ASSERT_EQ(Call<3>(7, DISPATCH_METHOD, {CComVariant(), CComVariant(), CComVariant()}), S_OK);
    EXPECT_EQ(result.lVal, 3);
}

TEST_F(AtlDispatch, ConvertsNarrowerNumbersAndFollowsReferences)
{
    CComVariant shortValue;
    shortValue.vt = VT_I2;
    shortValue.iVal = -5;
    LONG referenced = 7;
    CComVariant byRef;
    byRef.vt = VT_BYREF | VT_I4;
    byRef.byref = &referenced;
    ASSERT_EQ(Call<2>(1, DISPATCH_METHOD, {shortValue, byRef}), S_OK);
    EXPECT_EQ(result.lVal, 2);
}

TEST_F(AtlDispatch, ReportsBadCallsWithTheirCodes)
{
    struct Case {
        const char* what;
        HRESULT expected;
        HRESULT actual;
    };
    const Case cases[] = {
        {"unknown id", DISP_E_MEMBERNOTFOUND, Call(99)},
        {"property called as a method", DISP_E_MEMBERNOTFOUND, Call(2, DISPATCH_METHOD)},
        {"too few arguments", DISP_E_BADPARAMCOUNT, Call<1>(1, DISPATCH_METHOD, {CComVariant(LONG{1})})},
        {"too many arguments", DISP_E_BADPARAMCOUNT, Call<1>(6, DISPATCH_METHOD, {CComVariant(LONG{1})})},
        {"put without its named value", DISP_E_PARAMNOTFOUND, Call<1>(2, DISPATCH_PROPERTYPUT, {CComVariant(u"x")})},
        {"named arguments to a method", DISP_E_NONAMEDARGS, Call<1>(5, DISPATCH_METHOD, {CComVariant(u"x")}, true)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;

    // A mismatched argument is named by its index in rgvarg (last argument first).
    EXPECT_EQ(Call<2>(1, DISPATCH_METHOD, {CComVariant(LONG{1}), CComVariant(u"two")}), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
    EXPECT_EQ(Call<2>(1, DISPATCH_METHOD, {CComVariant(u"one"), CComVariant(LONG{2})}), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 1u);
    EXPECT_EQ(Call<1>(2, DISPATCH_PROPERTYPUT, {CComVariant(LONG{1})}, true), DISP_E_TYPEMISMATCH);

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(dispatch->Invoke(6, IID_ICalc, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), DISP_E_UNKNOWNINTERFACE);
    EXPECT_EQ(dispatch->Invoke(6, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);
    DISPPARAMS missing{nullptr, nullptr, 2, 0};
    EXPECT_EQ(dispatch->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &missing, nullptr, nullptr, nullptr), E_INVALIDARG);
}

TEST_F(AtlDispatch, AnInterfaceArgumentMustAnswerTheInterface)
{
    class CPlain : public CComObjectRootEx<CComSingleThreadModel>, public IClassFactory {
    public:
        BEGIN_COM_MAP(CPlain)
            COM_INTERFACE_ENTRY(IClassFactory)
        END_COM_MAP()
        HRESULT CreateInstance(IUnknown*, REFIID, void**) override { return E_NOTIMPL; }
        HRESULT LockServer(BOOL) override { return E_NOTIMPL; }
    };
    CComObject<CPlain>* plain = nullptr;
    ASSERT_EQ(CComObject<CPlain>::CreateInstance(&plain), S_OK);
    CComPtr<IUnknown> holder(static_cast<IClassFactory*>(plain));
    EXPECT_EQ(Call<1>(4, DISPATCH_METHOD, {CComVariant(holder.p)}), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
    EXPECT_EQ(Call<1>(4, DISPATCH_METHOD, {CComVariant(LONG{4})}), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Call<1>(4, DISPATCH_METHOD, {CComVariant(static_cast<IUnknown*>(nullptr))}), S_OK);  // null is allowed
    EXPECT_EQ(result.boolVal, VARIANT_FALSE);
}

TEST_F(AtlDispatch, ResultIsDroppedWhenTheCallerWantsNone)
{
    calc->m_name = u"kept";
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(dispatch->Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(dispatch->Invoke(3, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(calc->m_dwRef, 2);  // the test's two references: the dropped result released its own
}

TEST_F(AtlDispatch, FindsIdsByNameWithoutRegardToCase)
{
    OLECHAR add[] = u"aDD";
    OLECHAR name[] = u"Name";
    OLECHAR nope[] = u"Nope";
    OLECHAR param[] = u"a";
    DISPID ids[2] = {};
    LPOLESTR one[] = {add};
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, one, 1, 0, ids), S_OK);
    EXPECT_EQ(ids[0], 1);
    LPOLESTR property[] = {name};
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, property, 1, 0, ids), S_OK);
    EXPECT_EQ(ids[0], 2);
    LPOLESTR unknown[] = {nope};
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, unknown, 1, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], DISPID_UNKNOWN);
    LPOLESTR withParameter[] = {add, param};  // parameter names are not known
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, withParameter, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_ICalc, one, 1, 0, ids), DISP_E_UNKNOWNINTERFACE);
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, nullptr, 1, 0, ids), E_POINTER);

    UINT count = 9;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(dispatch->GetTypeInfo(0, 0, &info), E_NOTIMPL);
    EXPECT_EQ(info, nullptr);
}

}  // namespace
