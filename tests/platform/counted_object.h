// A COM object for tests that counts its references, to prove that copies AddRef and
// releases balance. It answers IDispatch only when asked to.
#pragma once

#include "platform/dispatch.h"

namespace test_objects {

class CountedObject final : public IDispatch {
public:
    explicit CountedObject(bool answersDispatch = true) : m_answersDispatch(answersDispatch) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && !(m_answersDispatch && riid == IID_IDispatch)) return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }  // lives on the test's stack

    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

    ULONG references = 1;

private:
    bool m_answersDispatch;
};

}  // namespace test_objects
