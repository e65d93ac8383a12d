// The host's phone version service over the phone it is connected to: the version reader
// answers the phone's version texts by selector, the FTD-mode access reads and sets the
// phone's FTD mode. Both go to the phone's host port (phone::HostPort), as a host reads them
// over the phone's test interface.
//
// The reader answers a selector of its own method only (ReadVersion: 0x1, 0x100, 0x400;
// ReadApeVersion: 0x2, 0x8), E_INVALIDARG otherwise; a part the phone does not have gives
// HRESULT_FROM_WIN32(ERROR_NOT_FOUND). The FTD-mode access takes the modes 0 to 3
// (E_INVALIDARG otherwise); the phone enters the operator mode only right after
// PrepareOperatorMode, and refuses it otherwise with HRESULT_FROM_WIN32(ERROR_INVALID_STATE).
// Every failure comes with a readable description as error information.
#pragma once

#include <memory>

#include "kxapi/phoneversion.h"
#include "phone/host_port.h"
#include "platform/atlcom.h"

namespace host {

inline constexpr HRESULT KX_E_PHONE_PART_ABSENT = HRESULT_FROM_WIN32(1168);        // ERROR_NOT_FOUND
inline constexpr HRESULT KX_E_OPERATOR_MODE_UNPREPARED = HRESULT_FROM_WIN32(5023);  // ERROR_INVALID_STATE

class PhoneVersionService : public CComObjectRootEx<CComMultiThreadModel>, public IPhoneVersionService {
public:
    BEGIN_COM_MAP(PhoneVersionService)
        COM_INTERFACE_ENTRY(IPhoneVersionService)
    END_COM_MAP()

    // Null without memory.
    static CComPtr<IPhoneVersionService> Create(std::shared_ptr<phone::HostPort> phone);

    // A new reader or access object on each call, over the same phone.
    HRESULT GetVersionReader(IPhoneVersionReader** reader) override;
    HRESULT GetFtdModeAccess(IFtdModeAccess** access) override;

private:
    std::shared_ptr<phone::HostPort> m_phone;
};

}  // namespace host
