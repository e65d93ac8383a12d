// The dispatch side of dual interfaces, without a type library: each dual interface lists
// its dispatch members once, beside its declaration, and IDispatchImpl answers
// GetIDsOfNames and Invoke from that list.
//
//     KX_DISPATCH_MAP(IWidgets,
//         platform::atl::disp_propget<&IWidgets::get_Count>(1, u"Count"),
//         platform::atl::disp_method<&IWidgets::Item>(DISPID_VALUE, u"Item"));
//
//     class CWidgets : ..., public IDispatchImpl<IWidgets> { ... };
//
// A member is a member function of the interface whose parameters are dispatch arguments
// (LONG, VARIANT_BOOL, BSTR, VARIANT, interface pointers), optionally followed by one
// out-pointer that becomes the call's result (LONG*, VARIANT_BOOL*, BSTR*, VARIANT*,
// interface pointer out). Arguments convert strictly: a number where text is expected is
// DISP_E_TYPEMISMATCH, with the argument's index in puArgErr. A member may also be given as
// any function of the DispatchMember form, to read DISPPARAMS itself.
#pragma once

#include <concepts>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/comptr.h"
#include "platform/dispatch.h"

namespace platform::atl {

// One member of a dispatch interface (or of an event sink) of class C.
template <class C>
struct DispatchMember {
    DISPID id;
    std::u16string_view name;
    WORD flags;  // DISPATCH_METHOD, DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT
    HRESULT (*invoke)(C& self, const DISPPARAMS& params, VARIANT* result, UINT* argErr);
};

// The dispatch members of interface I; declared with KX_DISPATCH_MAP.
template <class I>
struct dispatch_map;

// Strict conversions of one argument (a VT_BYREF VARIANT is followed). The text and
// interface forms borrow from the VARIANT.
HRESULT read_arg(const VARIANT& v, LONG& out);
HRESULT read_arg(const VARIANT& v, VARIANT_BOOL& out);
HRESULT read_arg(const VARIANT& v, BSTR& out);
HRESULT read_arg(const VARIANT& v, IUnknown*& out);  // VT_UNKNOWN or VT_DISPATCH, null allowed
HRESULT read_arg(const VARIANT& v, VARIANT& out);    // any value, not copied

// The checks of Invoke that do not depend on the member.
HRESULT check_dispatch_call(REFIID riid, const DISPPARAMS* params, WORD memberFlags);
// Automation names compare without regard to case.
bool same_dispatch_name(std::u16string_view name, const OLECHAR* asked);

// An argument converted for the call; T is the parameter type.
template <class T>
struct InArg {
    static_assert(std::is_same_v<T, LONG> || std::is_same_v<T, VARIANT_BOOL> || std::is_same_v<T, BSTR> ||
                      std::is_same_v<T, VARIANT>,
                  "not a dispatch argument type");
    T value{};
    HRESULT read(const VARIANT& v) { return read_arg(v, value); }
    T get() const { return value; }
};
template <std::derived_from<IUnknown> Q>
struct InArg<Q*> {
    CComPtr<Q> value;
    HRESULT read(const VARIANT& v)
    {
        IUnknown* unknown = nullptr;
        if (HRESULT hr = read_arg(v, unknown); FAILED(hr))
            return hr;
        if (unknown && FAILED(unknown->QueryInterface(platform::uuid_of<Q>(), reinterpret_cast<void**>(&value))))
            return DISP_E_TYPEMISMATCH;
        return S_OK;
    }
    Q* get() const { return value.p; }
};

// The out-pointer that becomes the result; T is the parameter type.
template <class T>
struct OutArg;
template <>
struct OutArg<LONG*> {
    LONG value = 0;
    LONG* ptr() { return &value; }
    void store(VARIANT& result)
    {
        result.vt = VT_I4;
        result.lVal = value;
    }
};
template <>
struct OutArg<VARIANT_BOOL*> {
    VARIANT_BOOL value = VARIANT_FALSE;
    VARIANT_BOOL* ptr() { return &value; }
    void store(VARIANT& result)
    {
        result.vt = VT_BOOL;
        result.boolVal = value;
    }
};
template <>
struct OutArg<BSTR*> {
    CComBSTR value;
    BSTR* ptr() { return &value; }
    void store(VARIANT& result)
    {
        result.vt = VT_BSTR;
        result.bstrVal = value.Detach();
    }
};
template <>
struct OutArg<VARIANT*> {
    CComVariant value;
    VARIANT* ptr() { return &value; }
    void store(VARIANT& result) { value.Detach(&result); }
};
template <std::derived_from<IUnknown> Q>
struct OutArg<Q**> {
    CComPtr<Q> value;
    Q** ptr() { return &value; }
    void store(VARIANT& result)
    {
        if constexpr (std::derived_from<Q, IDispatch>) {
            result.vt = VT_DISPATCH;
            result.pdispVal = value.Detach();
        } else {
            result.vt = VT_UNKNOWN;
            result.punkVal = value.Detach();
        }
    }
};

template <class T>
concept DispatchResult = requires { sizeof(OutArg<T>); };

template <class F>
struct MemberFunction;
template <class C, class R, class... A>
struct MemberFunction<R (C::*)(A...)> {
    using Class = C;
    using Result = R;
    using Args = std::tuple<A...>;
};
template <class C, class R, class... A>
struct MemberFunction<R (C::*)(A...) noexcept> : MemberFunction<R (C::*)(A...)> {};

template <class Args>
constexpr bool ends_in_result()
{
    if constexpr (std::tuple_size_v<Args> == 0)
        return false;
    else
        return DispatchResult<std::tuple_element_t<std::tuple_size_v<Args> - 1, Args>>;
}

template <auto Member, class C, class... P>
HRESULT call_member(C& self, P&&... args)
{
    using Result = typename MemberFunction<decltype(Member)>::Result;
    static_assert(std::is_void_v<Result> || std::is_same_v<Result, HRESULT>, "a dispatch member returns HRESULT or nothing");
    if constexpr (std::is_void_v<Result>) {
        (self.*Member)(std::forward<P>(args)...);
        return S_OK;
    } else {
        return (self.*Member)(std::forward<P>(args)...);
    }
}

// Reads rgvarg[index] into arg; a failure names the index in argErr.
template <class Arg>
HRESULT read_in(Arg& arg, const DISPPARAMS& params, UINT index, UINT* argErr)
{
    HRESULT hr = arg.read(params.rgvarg[index]);
    if (FAILED(hr) && argErr)
        *argErr = index;
    return hr;
}

template <auto Member>
using MemberClass = typename MemberFunction<decltype(Member)>::Class;

// Calls Member on self (of its class or one derived from it) with the arguments of params,
// first argument first (they arrive last first).
template <auto Member, class C = MemberClass<Member>>
HRESULT invoke_member(C& self, const DISPPARAMS& params, VARIANT* result, UINT* argErr)
{
    using Args = typename MemberFunction<decltype(Member)>::Args;
    constexpr bool hasResult = ends_in_result<Args>();
    constexpr std::size_t argCount = std::tuple_size_v<Args> - (hasResult ? 1 : 0);
    if (params.cArgs != argCount)
        return DISP_E_BADPARAMCOUNT;
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        std::tuple<InArg<std::tuple_element_t<I, Args>>...> in;
        HRESULT hr = S_OK;
        if (!(SUCCEEDED(hr = read_in(std::get<I>(in), params, static_cast<UINT>(argCount - 1 - I), argErr)) && ...))
            return hr;
        if constexpr (hasResult) {
            OutArg<std::tuple_element_t<argCount, Args>> out;
            hr = call_member<Member>(self, std::get<I>(in).get()..., out.ptr());
            if (SUCCEEDED(hr) && result)
                out.store(*result);
            return hr;
        } else {
            return call_member<Member>(self, std::get<I>(in).get()...);
        }
    }(std::make_index_sequence<argCount>{});
}

// Members of a dispatch map. C is the interface of the map, where Member comes from a base.
template <auto Member, class C = MemberClass<Member>>
constexpr DispatchMember<C> disp_method(DISPID id, std::u16string_view name)
{
    return {id, name, DISPATCH_METHOD, &invoke_member<Member, C>};
}
template <auto Member, class C = MemberClass<Member>>
constexpr DispatchMember<C> disp_propget(DISPID id, std::u16string_view name)
{
    return {id, name, DISPATCH_PROPERTYGET, &invoke_member<Member, C>};
}
template <auto Member, class C = MemberClass<Member>>
constexpr DispatchMember<C> disp_propput(DISPID id, std::u16string_view name)
{
    return {id, name, DISPATCH_PROPERTYPUT, &invoke_member<Member, C>};
}

template <class C>
HRESULT dispatch_invoke(std::span<const DispatchMember<C>> members, C& self, DISPID id, REFIID riid, WORD flags,
                        DISPPARAMS* params, VARIANT* result, UINT* argErr)
{
    for (const DispatchMember<C>& member : members) {
        if (member.id != id || !(member.flags & flags))
            continue;
        if (HRESULT hr = check_dispatch_call(riid, params, member.flags); FAILED(hr))
            return hr;
        if (result)
            VariantInit(result);
        return member.invoke(self, *params, result, argErr);
    }
    return DISP_E_MEMBERNOTFOUND;
}

// Only the member's own name is known; names of its parameters are not.
template <class C>
HRESULT dispatch_ids_of_names(std::span<const DispatchMember<C>> members, REFIID riid, LPOLESTR* names, UINT count,
                              DISPID* ids)
{
    if (riid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (count == 0)
        return S_OK;
    if (!names || !ids)
        return E_POINTER;
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    for (const DispatchMember<C>& member : members)
        if (same_dispatch_name(member.name, names[0])) {
            ids[0] = member.id;
            return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
    return DISP_E_UNKNOWNNAME;
}

}  // namespace platform::atl

// Declares the dispatch members of a dual interface (none is allowed).
#define KX_DISPATCH_MAP(Interface, ...)                                                    \
    template <>                                                                            \
    struct platform::atl::dispatch_map<Interface> {                                        \
        using Member = ::platform::atl::DispatchMember<Interface>;                         \
        static constexpr Member entries[] = {__VA_ARGS__ __VA_OPT__(, ) Member{DISPID_UNKNOWN}}; \
        static constexpr std::span<const Member> members{entries, std::size(entries) - 1}; \
    }

// IDispatch for the dual interface IDual, from its dispatch map; there is no type information.
template <class IDual>
class IDispatchImpl : public IDual {
public:
    HRESULT GetTypeInfoCount(UINT* pctinfo) override
    {
        if (!pctinfo)
            return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override
    {
        if (ppTInfo)
            *ppTInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) override
    {
        return platform::atl::dispatch_ids_of_names(members(), riid, rgszNames, cNames, rgDispId);
    }
    HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                   EXCEPINFO*, UINT* puArgErr) override
    {
        return platform::atl::dispatch_invoke(members(), static_cast<IDual&>(*this), dispIdMember, riid, wFlags,
                                              pDispParams, pVarResult, puArgErr);
    }

private:
    static constexpr std::span<const platform::atl::DispatchMember<IDual>> members()
    {
        return platform::atl::dispatch_map<IDual>::members;
    }
};
