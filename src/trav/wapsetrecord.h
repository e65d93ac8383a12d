// One connection-settings set as the WAP connection server's whole-set messages carry it:
// the set's own values and, for each part the set carries (bearers, proxies, proxy data,
// DNS), that part's values. A part that is absent is an empty optional. Texts are UCS-2 in
// host order; what the server numbers (bearers 0 to 5, lock states) stays its number here.
//
// The application values of the application set types travel apart, as application
// sub-blocks (CMsgWapset::MsgWriteApplicationCharacteristicSettings).
#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/types.h"

// The GSM and the TDMA circuit-switched data bearers have the same values.
struct WapCsdBearer {
    BYTE authorization = 0;
    BYTE dataCallType = 0;  // 0 analog, 1 ISDN
    BYTE dataSpeed = 0;
    BYTE loginType = 0;
    BYTE postDialWindow = 0;
    std::u16string destination;
    std::u16string gateway;
    std::u16string userName;
    std::u16string password;
    bool operator==(const WapCsdBearer&) const = default;
};

struct WapSmsBearer {
    std::u16string destination;
    std::u16string gateway;
    bool operator==(const WapSmsBearer&) const = default;
};

struct WapUssdBearer {
    BYTE destinationType = 0;
    std::u16string destination;
    std::u16string gateway;
    bool operator==(const WapUssdBearer&) const = default;
};

struct WapGprsBearer {
    BYTE authorization = 0;
    BYTE contextType = 0;
    BYTE loginType = 0;
    std::u16string accessPoint;
    std::u16string ipAddress;
    std::u16string userName;
    std::u16string password;
    bool operator==(const WapGprsBearer&) const = default;
};

// The primary and secondary proxy: texts of 8-bit characters on the wire.
struct WapProxies {
    BYTE enabled = 0;
    WORD primaryPort = 0;
    WORD secondaryPort = 0;
    std::u16string primary;
    std::u16string secondary;
    bool operator==(const WapProxies&) const = default;
};

struct WapProxyEntry {
    BYTE proxyId = 0;
    WORD portId = 0;
    BYTE addressType = 0;
    BYTE pushEnable = 0;
    BYTE pullEnable = 0;
    std::u16string address;
    bool operator==(const WapProxyEntry&) const = default;
};

// The four proxy entries (ONE to FOUR) and the credentials.
struct WapProxyData {
    BYTE enable = 0;
    std::array<WapProxyEntry, 4> entries;
    BYTE terminalAuthorizationType = 0;
    BYTE proxyAuthorizationType = 0;
    std::u16string terminalUserName;
    std::u16string terminalPassword;
    std::u16string proxyUserName;
    std::u16string proxyPassword;
    bool operator==(const WapProxyData&) const = default;
};

struct WapDns {
    std::u16string primary;
    std::u16string secondary;
    bool operator==(const WapDns&) const = default;
};

struct WapSettingsSetRecord {
    std::u16string setName;
    std::u16string homepage;
    BYTE activeBearer = 0;    // the server's bearer number 0 to 5
    BYTE connectionType = 0;  // 0 temporary, 1 continuous
    BYTE security = 0;
    BYTE setLock = 0;  // 0 unlocked, 1 locked, 2 bootstrapped

    std::optional<WapSmsBearer> sms;
    std::optional<WapCsdBearer> gsmCsd;
    std::optional<WapUssdBearer> ussd;
    std::optional<WapGprsBearer> gprs;
    bool guts = false;  // the bearer carries no values
    std::optional<WapCsdBearer> tdmaCsd;
    std::optional<WapProxies> proxies;
    std::optional<WapProxyData> proxyData;
    std::optional<WapDns> dns;

    // Every part absent.
    void ClearParts()
    {
        sms.reset();
        gsmCsd.reset();
        ussd.reset();
        gprs.reset();
        guts = false;
        tdmaCsd.reset();
        proxies.reset();
        proxyData.reset();
        dns.reset();
    }
    // The number of parts present, each counted once.
    int PartCount() const
    {
        return sms.has_value() + gsmCsd.has_value() + ussd.has_value() + gprs.has_value() + guts + tdmaCsd.has_value() +
               proxies.has_value() + proxyData.has_value() + dns.has_value();
    }
    bool operator==(const WapSettingsSetRecord&) const = default;
};
