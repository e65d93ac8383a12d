// The phone-information service: the info server's messages (CMsgPhoneInfo) as operations
// that check their arguments and report VORN codes, and the product profile moved between
// the phone and its text (productprofiletext.h) in an item stream.
//
// The phone holds the product profile in one of two forms, chosen by the version its info
// server tells of itself (its server information): from 2.64.0 on the data form, one set of
// 16-bit pairs; below it the customer form, a set of byte pairs per customer id 0 to 10, of
// which the text holds the customers 1 to 10 as sets 1 to 10.
//
// Every operation returns 0 or a code, and leaves its failure text and code in the object's
// error holder: 0x80070057 a bad argument, 0x80004003 a null pointer, 0x80041001 a status
// the phone answered (or a failure of the service), 0x80041002 a word too long, 0x80041003
// no memory, 0x80041004 missing or bad data, 0x80041008 a text or stream error, 0x80041009
// the exchange failed, 0x8004100A not supported.
#pragma once

#include <array>
#include <string>

#include "trav/msgato.h"
#include "trav/msgphoneinfo.h"
#include "vorn/uisettingsbase.h"
#include "vorn/vorn_productprofile/productprofiletext.h"

class CStream;

// The plain info-server service: the reply filter and the messages.
class CVornAto : public CMsgAto, public CMsgPhoneInfo {
public:
    explicit CVornAto(IDLogInterface* log) : CMsgBase(log), CMsgAto(log), CMsgPhoneInfo(log) {}
};

class CVornPhoneInfo : public CVornAto, public CVornUiSettingsBase {
public:
    // The first server version of the data form: 2.64.0, one byte each from the top.
    static constexpr DWORD kDataFormVersion = 0x02400000;
    // The customers the customer form's sets stand for.
    static constexpr BYTE kCustomerSets = 10;
    // The most pairs one customer-form write carries.
    static constexpr WORD kMaxCustomerPairs = 0xFF;
    static constexpr std::size_t kMaxServerNameSize = 127;

    explicit CVornPhoneInfo(IDLogInterface* log) : CMsgBase(log), CVornAto(log) {}

    // A target's upper 16 bits must be 0; a length points at a count whose low 16 bits give
    // the buffer's size and which receives the bytes used.
    virtual LONG VornInfoVerRead(DWORD target, char* buffer, DWORD* length);
    virtual LONG VornInfoVerWrite(DWORD target, const char* data, DWORD length);
    virtual LONG VornInfoProdInfoRead(DWORD target, char* buffer, DWORD* length);
    virtual LONG VornInfoProdInfoWrite(DWORD target, const char* data, DWORD length);
    virtual LONG VornInfoProdInfoBandCsTypeWrite(DWORD value);
    virtual LONG VornInfoSerNumRead(DWORD type, char* buffer, DWORD* length);
    // Loads the defaults table of `customerId` (does not clear the error state first).
    virtual LONG VornInfoProdProfileDefaults(DWORD customerId);
    virtual LONG VornInfoProductSpecificDataRead(DWORD* a, DWORD* b, DWORD* c, DWORD* d);

    // The product profile's messages in the form the server's version asks for. The reads
    // reset the loaded customer id to 0 (except on a bad argument).
    LONG VornInfoProdProfileRead2(BYTE* customerId, WORD* features, WORD* values, WORD* length, BYTE all, BYTE* subBlocks);
    LONG VornInfoProdProfileRead(BYTE* customerId, WORD** featureSlot, WORD** valueSlot, WORD* length);
    LONG VornInfoProdProfileWrite(BYTE customerId, const WORD* features, const WORD* values, WORD length);

    // Reads the product profile from the phone and writes its text into `stream` (with
    // `noWrite` nonzero the text is not written). `unused` is not read. A phone whose info
    // server tells no server information or ISI version is refused, and the phone is left
    // as it is.
    LONG VornGetProductProfile(CStream* stream, DWORD unused, DWORD noWrite);
    // Reads a product-profile text from `stream` as the profile to write, replacing one
    // loaded before; a text that fails leaves none loaded.
    LONG VornLoadProductProfile(CStream* stream);
    // Writes the loaded profile: the defaults of its customer id first (when not 0), then
    // the sets from the last to the first.
    LONG VornInfoProdProfileWrite();

    const ProductProfileTable& LoadedProfile() const { return m_profile; }
    BYTE LoadedCustomerId() const { return m_byCustomerId; }

protected:
    // Reads the server information and ISI version of `resource` (a failed ISI query leaves 0.0).
    LONG VornUpdateServerInfo(WORD resource);
    // The server's version against `version` (its top three bytes), read once when needed.
    bool VornServerVersionAtLeast(DWORD version);

private:
    // A failed message call: `text` appended with 0x80041009, which is returned.
    LONG TravFailedWith(const char* text);
    // A status the phone answered: `format` set with the last reply's resource, the status and
    // 0x80041001, which is returned.
    LONG RefuseLastReplyStatus(const char* format, BYTE status);
    bool DataForm() { return VornServerVersionAtLeast(kDataFormVersion); }
    LONG VornGetProductProfileFromPhone(ProductProfileTable& profile);
    LONG VornAllocateProductProfileFromPhoneData(BYTE subBlocks, ProductProfileTable& profile);
    // Writes the sets of `profile` from `firstSet` (0-based) on.
    LONG VornInfoProdProfileFileWrite(CStream* stream, const ProductProfileTable& profile, std::size_t firstSet);
    LONG VornReadProductProfileSection(CStream* stream, std::string& text);
    LONG VornInfoProdProfileFileRead(CStream* stream, ProductProfileTable& profile);

    bool m_bServerInfoValid = false;
    std::array<BYTE, 3> m_abyServerVersion{};
    std::array<BYTE, 2> m_abyIsiVersion{};
    std::array<BYTE, 3> m_abyServerInfo{};  // bytes 6, 7 and 8 of the server information
    std::array<char, kMaxServerNameSize> m_szServerName{};
    BYTE m_byCustomerId = 0;
    ProductProfileTable m_profile;  // the loaded profile; no sets when none is loaded
};
