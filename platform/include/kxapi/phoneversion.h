// The host's phone version service: the version texts of the connected phone and its FTD mode.
// Its identifier as a service (SID_PhoneVersionService) is the interface's own.
//
// No caller reaches these interfaces by method position, so they derive from IUnknown. The
// identifiers of the reader and of the FTD-mode access are our own.
#pragma once

#include "kxapi/subsystem.h"

struct IPhoneVersionReader;
struct IFtdModeAccess;

struct IPhoneVersionService : IUnknown {
    virtual HRESULT GetVersionReader(IPhoneVersionReader** reader) = 0;
    virtual HRESULT GetFtdModeAccess(IFtdModeAccess** access) = 0;
};
KX_INTERFACE_ID(IPhoneVersionService, "903D478B-71E6-4474-97AF-BBA1B751F0D8");
static_assert(IID_IPhoneVersionService == SID_PhoneVersionService);

// Selectors of IPhoneVersionReader::ReadVersion.
inline constexpr LONG PHONE_VERSION_MCU_SOFTWARE = 0x1;  // lines separated by line feeds
inline constexpr LONG PHONE_VERSION_PPM = 0x100;
inline constexpr LONG PHONE_VERSION_ADSP_SOFTWARE = 0x400;
// Selectors of IPhoneVersionReader::ReadApeVersion (the application processor).
inline constexpr LONG PHONE_VERSION_APE_CORE = 0x2;
inline constexpr LONG PHONE_VERSION_APE_TEST = 0x8;

// On success the caller owns the text and frees it (SysFreeString).
struct IPhoneVersionReader : IUnknown {
    virtual HRESULT ReadVersion(LONG selector, BSTR* version) = 0;
    virtual HRESULT ReadApeVersion(LONG selector, BSTR* version) = 0;
};
KX_INTERFACE_ID(IPhoneVersionReader, "01F14C05-1EC4-4D9F-B9CD-898DA2675608");

// FTD modes of IFtdModeAccess.
inline constexpr LONG FTD_MODE_RD = 0;
inline constexpr LONG FTD_MODE_INFRA = 1;
inline constexpr LONG FTD_MODE_OPERATOR = 2;
inline constexpr LONG FTD_MODE_IDLE = 3;

struct IFtdModeAccess : IUnknown {
    // One of the four modes.
    virtual HRESULT GetMode(LONG* mode) = 0;
    // Takes the four modes.
    virtual HRESULT SetMode(LONG mode) = 0;
    // Readies the phone for the operator mode; callers pass -1 before SetMode(FTD_MODE_OPERATOR).
    virtual HRESULT PrepareOperatorMode(LONG value) = 0;
};
KX_INTERFACE_ID(IFtdModeAccess, "B0FF421E-A34F-4DE6-85F3-5EA465271622");
