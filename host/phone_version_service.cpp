#include "host/phone_version_service.h"

#include <optional>
#include <string>

#include "host/host_error.h"
#include "platform/bstr.h"
#include "platform/codepage.h"
#include "platform/format.h"

namespace host {

namespace {

using VersionMember = std::optional<std::string> phone::VersionTexts::*;

struct Selector {
    LONG value;
    bool apeVersion;  // read with ReadApeVersion
    VersionMember text;
    const char* part;
};

constexpr Selector kSelectors[] = {
    {PHONE_VERSION_MCU_SOFTWARE, false, &phone::VersionTexts::mcuSoftware, "MCU software version"},
    {PHONE_VERSION_PPM, false, &phone::VersionTexts::ppm, "PPM version"},
    {PHONE_VERSION_ADSP_SOFTWARE, false, &phone::VersionTexts::adspSoftware, "ADSP software version"},
    {PHONE_VERSION_APE_CORE, true, &phone::VersionTexts::apeCore, "application-processor software core version"},
    {PHONE_VERSION_APE_TEST, true, &phone::VersionTexts::apeTest, "application-processor test version"},
};

HRESULT Refuse(HRESULT result, const std::string& description)
{
    return ReportHostError(result, platform::utf8_to_wide(description));
}

template <class Object, class Interface>
HRESULT CreateOver(std::shared_ptr<phone::HostPort> facts, Interface** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return Guarded([&]() -> HRESULT {
        CComObject<Object>* object = nullptr;
        if (FAILED(CComObject<Object>::CreateInstance(&object)))
            return E_OUTOFMEMORY;
        CComPtr<Interface> held(object);
        object->facts = std::move(facts);
        *out = held.Detach();
        return S_OK;
    });
}

class VersionReader : public CComObjectRootEx<CComMultiThreadModel>, public IPhoneVersionReader {
public:
    BEGIN_COM_MAP(VersionReader)
        COM_INTERFACE_ENTRY(IPhoneVersionReader)
    END_COM_MAP()

    HRESULT ReadVersion(LONG selector, BSTR* version) override { return Read(selector, false, version); }
    HRESULT ReadApeVersion(LONG selector, BSTR* version) override { return Read(selector, true, version); }

    std::shared_ptr<phone::HostPort> facts;

private:
    HRESULT Read(LONG selector, bool apeVersion, BSTR* version)
    {
        if (!version)
            return E_POINTER;
        *version = nullptr;
        return Guarded([&]() -> HRESULT {
            const Selector* chosen = nullptr;
            for (const Selector& s : kSelectors)
                if (s.value == selector && s.apeVersion == apeVersion)
                    chosen = &s;
            if (!chosen)
                return Refuse(E_INVALIDARG, platform::format("%s: 0x%X is not one of its selectors",
                                                             apeVersion ? "ReadApeVersion" : "ReadVersion", selector));
            const std::optional<std::string> text = facts->Versions().*(chosen->text);
            if (!text)
                return Refuse(KX_E_PHONE_PART_ABSENT, std::string("the phone has no ") + chosen->part);
            *version = platform::alloc_bstr(platform::utf8_to_wide(*text));
            return *version ? S_OK : E_OUTOFMEMORY;
        });
    }
};

class FtdModeAccess : public CComObjectRootEx<CComMultiThreadModel>, public IFtdModeAccess {
public:
    BEGIN_COM_MAP(FtdModeAccess)
        COM_INTERFACE_ENTRY(IFtdModeAccess)
    END_COM_MAP()

    HRESULT GetMode(LONG* mode) override
    {
        if (!mode)
            return E_POINTER;
        *mode = facts->FtdMode();
        return S_OK;
    }

    HRESULT SetMode(LONG mode) override
    {
        return Guarded([&]() -> HRESULT {
            switch (facts->SetFtdMode(mode)) {
            case phone::HostPort::ModeChange::Done: return S_OK;
            case phone::HostPort::ModeChange::NotAMode:
                return Refuse(E_INVALIDARG, platform::format("%d is no FTD mode (0 to 3)", mode));
            case phone::HostPort::ModeChange::NotPrepared:
                return Refuse(KX_E_OPERATOR_MODE_UNPREPARED, "the phone was not prepared for the operator mode");
            }
            return E_UNEXPECTED;
        });
    }

    HRESULT PrepareOperatorMode(LONG value) override
    {
        facts->PrepareOperatorMode(value);
        return S_OK;
    }

    std::shared_ptr<phone::HostPort> facts;
};

}  // namespace

CComPtr<IPhoneVersionService> PhoneVersionService::Create(std::shared_ptr<phone::HostPort> facts)
{
    CComObject<PhoneVersionService>* service = nullptr;
    if (!facts || FAILED(CComObject<PhoneVersionService>::CreateInstance(&service)))
        return nullptr;
    CComPtr<IPhoneVersionService> held(service);
    service->m_phone = std::move(facts);
    return held;
}

HRESULT PhoneVersionService::GetVersionReader(IPhoneVersionReader** reader)
{
    return CreateOver<VersionReader>(m_phone, reader);
}

HRESULT PhoneVersionService::GetFtdModeAccess(IFtdModeAccess** access)
{
    return CreateOver<FtdModeAccess>(m_phone, access);
}

}  // namespace host
