// Host services that answer as a test scripts them and record what they were asked: a
// phone version service and a one-level product configuration.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kxapi/configuration.h"
#include "kxapi/phoneversion.h"
#include "platform/atlcom.h"
#include "platform/bstr.h"
#include "platform/codepage.h"

namespace test_support {

// A phone version service, reader and FTD-mode access on one object, answering as a test
// scripts it and recording what it was asked.
class ScriptedVersionService : public CComObjectRootEx<CComMultiThreadModel>,
                               public IPhoneVersionService,
                               public IPhoneVersionReader,
                               public IFtdModeAccess {
public:
    BEGIN_COM_MAP(ScriptedVersionService)
        COM_INTERFACE_ENTRY(IPhoneVersionService)
        COM_INTERFACE_ENTRY(IPhoneVersionReader)
        COM_INTERFACE_ENTRY(IFtdModeAccess)
    END_COM_MAP()

    static CComPtr<CComObject<ScriptedVersionService>> Create()
    {
        CComObject<ScriptedVersionService>* service = nullptr;
        CComObject<ScriptedVersionService>::CreateInstance(&service);
        return service;
    }

    HRESULT GetVersionReader(IPhoneVersionReader** reader) override
    {
        calls.push_back("GetVersionReader");
        *reader = nullptr;
        if (FAILED(getReader) || nullObjects)
            return getReader;
        *reader = this;
        (*reader)->AddRef();
        return S_OK;
    }
    HRESULT GetFtdModeAccess(IFtdModeAccess** access) override
    {
        calls.push_back("GetFtdModeAccess");
        *access = nullptr;
        if (FAILED(getAccess) || nullObjects)
            return getAccess;
        *access = this;
        (*access)->AddRef();
        return S_OK;
    }
    HRESULT ReadVersion(LONG selector, BSTR* version) override { return Read("ReadVersion", selector, version); }
    HRESULT ReadApeVersion(LONG selector, BSTR* version) override { return Read("ReadApeVersion", selector, version); }
    HRESULT GetMode(LONG* value) override
    {
        calls.push_back("GetMode");
        if (mode)
            *value = *mode;
        return getMode;
    }
    HRESULT SetMode(LONG value) override
    {
        calls.push_back("SetMode(" + std::to_string(value) + ")");
        return setMode;
    }
    HRESULT PrepareOperatorMode(LONG value) override
    {
        calls.push_back("Prepare(" + std::to_string(value) + ")");
        return prepare;
    }

    HRESULT getReader = S_OK;
    HRESULT getAccess = S_OK;
    bool nullObjects = false;  // Get... answer S_OK with a null object
    HRESULT read = S_OK;
    std::u16string text;
    bool nullText = false;
    HRESULT getMode = S_OK;
    std::optional<LONG> mode;  // none: GetMode leaves the value as it was
    HRESULT setMode = S_OK;
    HRESULT prepare = S_OK;
    std::vector<std::string> calls;

private:
    HRESULT Read(const char* method, LONG selector, BSTR* version)
    {
        calls.push_back(std::string(method) + "(" + std::to_string(selector) + ")");
        *version = nullptr;
        if (FAILED(read))
            return read;
        if (!nullText)
            *version = platform::alloc_bstr(text);
        return S_OK;
    }
};

// A product configuration of one level, on one object: the set, the product's configuration
// and its IKxConfigurationOfProduct, whose GetText answers as a test scripts it.
class ScriptedConfiguration : public CComObjectRootEx<CComMultiThreadModel>,
                              public IConfigurationSet,
                              public IProductConfiguration,
                              public IKxConfigurationOfProduct {
public:
    BEGIN_COM_MAP(ScriptedConfiguration)
        COM_INTERFACE_ENTRY(IConfigurationSet)
        COM_INTERFACE_ENTRY(IProductConfiguration)
        COM_INTERFACE_ENTRY(IKxConfigurationOfProduct)
        COM_INTERFACE_ENTRY(IKxConfiguration)
    END_COM_MAP()

    static CComPtr<CComObject<ScriptedConfiguration>> Create()
    {
        CComObject<ScriptedConfiguration>* configuration = nullptr;
        CComObject<ScriptedConfiguration>::CreateInstance(&configuration);
        return configuration;
    }

    HRESULT GetProductConfiguration(IProductConfiguration** configuration) override
    {
        ++productFetches;
        *configuration = this;
        (*configuration)->AddRef();
        return S_OK;
    }
    HRESULT GetSubConfiguration(ISubConfiguration** sub) override
    {
        *sub = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetConfigurationOfProduct(IKxConfigurationOfProduct** configuration) override
    {
        *configuration = nullptr;
        if (FAILED(ofProduct) || withoutProduct)
            return ofProduct;
        *configuration = this;
        (*configuration)->AddRef();
        return S_OK;
    }
    HRESULT GetText(BSTR xpath, BSTR* text) override
    {
        queries.push_back(platform::wide_to_utf8(platform::view(xpath)));
        *text = platform::alloc_bstr(answer);
        return result;
    }
    HRESULT GetNumber(BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT GetBoolean(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SelectNodes(BSTR, IKxConfigurationNodeList**) override { return E_NOTIMPL; }
    HRESULT SelectSingleNode(BSTR, IKxConfiguration**) override { return E_NOTIMPL; }

    HRESULT result = KX_E_CONFIGURATION_NODE_ABSENT;  // what GetText answers, with `answer`
    std::u16string answer;
    HRESULT ofProduct = S_OK;
    bool withoutProduct = false;  // GetConfigurationOfProduct answers success with none
    int productFetches = 0;
    std::vector<std::string> queries;
};

}  // namespace test_support
