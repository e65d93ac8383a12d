#include "vorn/vorn_productprofile/vornphoneinfo.h"

#include <memory>

#include "document/stream.h"
#include "platform/hresult.h"

namespace {

constexpr WORD kInfoResource = CMsgPhoneInfo::kResource;
constexpr BYTE kNotSupportedStatus = 2;
constexpr DWORD kBandCsTypeTarget = 64;
constexpr std::size_t kLabelSize = 1024;
// The sets of the customer form: customers 0 to 10.
constexpr std::size_t kCustomerFormSets = CMsgPhoneInfo::kLastCustomerId + 1;

bool WrongTarget(DWORD target) { return (target & 0xFFFF0000u) != 0; }

// The owner of the arrays the data-form read allocates.
struct CAllocatedPairs {
    WORD* features = nullptr;
    WORD* values = nullptr;
    ~CAllocatedPairs()
    {
        delete[] features;
        delete[] values;
    }
};

}  // namespace

// ---- the info server's operations

LONG CVornPhoneInfo::TravFailedWith(const char* text)
{
    AppendError(text, VornStatus::TravFailed);
    return VornStatus::TravFailed;
}

LONG CVornPhoneInfo::RefuseLastReplyStatus(const char* format, BYTE status)
{
    WORD resource = 0;
    GetLastResponseMsgFunction(&resource);
    return Refuse(VornStatus::General, format, int{resource}, unsigned{status}, VornStatus::General);
}

LONG CVornPhoneInfo::VornInfoVerRead(DWORD target, char* buffer, DWORD* length)
{
    Clear();
    if (!buffer || !length)
        return Refuse(E_POINTER, "CVornPhoneInfo::VornInfoVerRead, 'NULL parameter';VORN = 0x%x", E_POINTER);
    if (WrongTarget(target))
        return Refuse(E_INVALIDARG, "CVornPhoneInfo::VornInfoVerRead, 'wrong target';VORN = 0x%x", E_INVALIDARG);
    BYTE status = 0;
    WORD size = static_cast<WORD>(*length);
    if (MsgInfoVerRead(static_cast<WORD>(target), 0, buffer, &size, &status, 0) != 0)
        return TravFailedWith("CVornPhoneInfo::VornInfoVerRead, 'TRAV error';VORN = 0x%x");
    *length = size;
    if (status == kNotSupportedStatus)
        return Refuse(VornStatus::NotSupported, "CVornPhoneInfo::VornInfoVerRead, 'Version(s) not supported';VORN = 0x%x",
                      VornStatus::NotSupported);
    if (status != 0)
        return Refuse(VornStatus::General, "CVornPhoneInfo::VornInfoVerRead, 'Server error';VORN = 0x%x", VornStatus::General);
    return 0;
}

LONG CVornPhoneInfo::VornInfoVerWrite(DWORD target, const char* data, DWORD length)
{
    Clear();
    if (!data)
        return Refuse(E_POINTER, "CVornPhoneInfo::VornInfoVerWrite, 'NULL parameter';VORN = 0x%x", E_POINTER);
    if (WrongTarget(target))
        return Refuse(E_INVALIDARG, "CVornPhoneInfo::VornInfoVerWrite, 'wrong target';VORN = 0x%x", E_INVALIDARG);
    if (length > 0xFFFF)
        return Refuse(E_INVALIDARG, "CVornPhoneInfo::VornInfoVerWrite, 'too big data';VORN = 0x%x", E_INVALIDARG);
    BYTE status = 0;
    if (MsgInfoVerWrite(static_cast<BYTE>(target), data, static_cast<WORD>(length), &status) != 0)
        return TravFailedWith("CVornPhoneInfo::VornInfoVerWrite;VORN = 0x%x");
    if (status != 0) {
        AppendError("CVornPhoneInfo::VornInfoVerWrite;SRV = 0x%x", unsigned{status});
        return VornStatus::General;
    }
    return 0;
}

LONG CVornPhoneInfo::VornInfoProdInfoRead(DWORD target, char* buffer, DWORD* length)
{
    Clear();
    if (!buffer || !length)
        return Refuse(E_POINTER, "CVornPhoneInfo::VornInfoProdInfoRead, 'NULL parameter';VORN = 0x%x", E_POINTER);
    if (WrongTarget(target))
        return Refuse(E_INVALIDARG, "CVornPhoneInfo::VornInfoProdInfoRead, 'wrong target';VORN = 0x%x", E_INVALIDARG);
    BYTE status = 0;
    WORD size = static_cast<WORD>(*length);
    if (MsgInfoProdInfoRead(static_cast<WORD>(target), buffer, &size, &status) != 0)
        return TravFailedWith("CVornPhoneInfo::VornInfoProdInfoRead;VORN = 0x%x");
    *length = size;
    if (status != 0)
        return Refuse(VornStatus::General, "CVornPhoneInfo::VornInfoProdInfoRead;SRV = 0x%x", unsigned{status});
    return 0;
}

LONG CVornPhoneInfo::VornInfoProdInfoWrite(DWORD target, const char* data, DWORD length)
{
    Clear();
    if (!data)
        return Refuse(E_POINTER, "CVornPhoneInfo::VornInfoProdInfoWrite, 'NULL parameter';VORN = 0x%x", E_POINTER);
    if (length > 0xFFFF)
        return Refuse(E_INVALIDARG, "CVornPhoneInfo::VornInfoProdInfoWrite, 'too long data part';VORN = 0x%x", E_INVALIDARG);
    if (WrongTarget(target))
        return Refuse(E_INVALIDARG, "CVornPhoneInfo::VornInfoProdInfoWrite, 'wrong target';VORN = 0x%x", E_INVALIDARG);
    BYTE status = 0;
    if (MsgInfoProdInfoWrite(target, data, static_cast<WORD>(length), &status) != 0)
        return TravFailedWith("CVornPhoneInfo::VornInfoProdInfoWrite;VORN = 0x%x");
    if (status != 0)
        return Refuse(VornStatus::General, "CVornPhoneInfo::VornInfoProdInfoWrite;SRV = 0x%x", unsigned{status});
    return 0;
}

LONG CVornPhoneInfo::VornInfoProdInfoBandCsTypeWrite(DWORD value)
{
    Clear();
    const char bytes[] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                          static_cast<char>(value >> 24)};
    BYTE status = 0;
    if (MsgInfoProdInfoWrite(kBandCsTypeTarget, bytes, sizeof bytes, &status) != 0)
        return TravFailedWith("CVornPhoneInfo::VornInfoProdInfoBandCsTypeWrite;VORN = 0x%x");
    if (status != 0)
        return Refuse(VornStatus::General, "CVornPhoneInfo::VornInfoProdInfoBandCsTypeWrite;SRV = 0x%x", unsigned{status});
    return 0;
}

LONG CVornPhoneInfo::VornInfoSerNumRead(DWORD type, char* buffer, DWORD* length)
{
    Clear();
    if (!buffer || !length)
        return Refuse(E_POINTER, "CVornPhoneInfo::VornInfoSerNumRead, 'NULL parameter';VORN = 0x%x", E_POINTER);
    if (type > 0xFF)
        return Refuse(E_INVALIDARG, "CVornPhoneInfo::VornInfoSerNumRead, 'wrong type';VORN = 0x%x", E_INVALIDARG);
    BYTE status = 0;
    WORD size = static_cast<WORD>(*length);
    if (MsgInfoSerNumRead(static_cast<BYTE>(type), buffer, &size, &status) != 0)
        return TravFailedWith("CVornPhoneInfo::VornInfoSerNumRead;VORN = 0x%x");
    *length = size;
    if (status != 0)
        return Refuse(status == kNotSupportedStatus ? VornStatus::NotSupported : VornStatus::General,
                      "CVornPhoneInfo::VornInfoSerNumRead;SRV = 0x%x", unsigned{status});
    return 0;
}

LONG CVornPhoneInfo::VornInfoProdProfileDefaults(DWORD customerId)
{
    if (customerId > 0xFF)
        return Refuse(E_INVALIDARG, "VornInfoProdProfileDefaults, customerID > MAXBYTE;VORN = 0x%lx", E_INVALIDARG);
    BYTE status = 0;
    if (MsgInfoPPCustomerDefaults(static_cast<BYTE>(customerId), &status) != 0)
        return TravFailedWith("VornInfoProdProfileDefaults;VORN = 0x%x");
    if (status != 0)
        return RefuseLastReplyStatus("VornInfoProdProfileDefaults, phone returned error;SRV_%d = 0x%x|VORN = 0x%lx", status);
    return 0;
}

LONG CVornPhoneInfo::VornInfoProductSpecificDataRead(DWORD* a, DWORD* b, DWORD* c, DWORD* d)
{
    Clear();
    if (!a || !b || !c || !d)
        return Refuse(E_POINTER, "CVornPhoneInfo::VornInfoProductSpecificDataRead, 'NULL parameter';VORN = 0x%x", E_POINTER);
    BYTE first = 0, third = 0, fourth = 0, status = 0;
    DWORD second = 0;
    if (MsgInfoProductSpecificDataRead(&first, &second, &third, &fourth, &status) != 0)
        return TravFailedWith("CVornPhoneInfo::VornInfoProductSpecificDataRead;VORN = 0x%x");
    if (status != 0)
        return RefuseLastReplyStatus("CVornPhoneInfo::VornInfoProductSpecificDataRead;SRV_%d = 0x%x|VORN = 0x%lx", status);
    *a = first;
    *b = second;
    *c = third;
    *d = fourth;
    return 0;
}

LONG CVornPhoneInfo::VornInfoProdProfileRead2(BYTE* customerId, WORD* features, WORD* values, WORD* length, BYTE all,
                                              BYTE* subBlocks)
{
    Clear();
    if (!customerId || !features || !values || !length || all > 1 || !subBlocks)
        return Refuse(E_INVALIDARG,
                      "CVornPhoneInfo::VornInfoProdProfileRead2, 'NULL parameter or parameter out of range';VORN = 0x%x",
                      E_INVALIDARG);
    m_byCustomerId = 0;
    BYTE status = 0;
    if (const LONG result = MsgInfoProdProfileRead2(customerId, features, values, length, &status, all, subBlocks); result != 0) {
        AppendError("CVornPhoneInfo::VornInfoProdProfileRead2;TRAV = 0x%x", result);
        return result;
    }
    if (status != 0)
        return Refuse(VornStatus::General, "CVornPhoneInfo::VornInfoProdProfileRead2;SRV = 0x%x", unsigned{status});
    return 0;
}

LONG CVornPhoneInfo::VornInfoProdProfileRead(BYTE* customerId, WORD** featureSlot, WORD** valueSlot, WORD* length)
{
    Clear();
    if (!customerId || !length || !featureSlot || !valueSlot)
        return Refuse(E_POINTER, "CVornPhoneInfo::VornInfoProdProfileRead, 'NULL parameter';VORN = 0x%x", E_POINTER);
    m_byCustomerId = 0;
    BYTE status = 0;
    const LONG result = DataForm() ? MsgInfoProdProfileDataRead(featureSlot, valueSlot, length, &status)
                                   : MsgInfoProdProfileRead(customerId, *featureSlot, *valueSlot, length, &status);
    if (result != 0)
        return TravFailedWith("CVornPhoneInfo::VornInfoProdProfileRead;VORN = 0x%x");
    if (status != 0)
        return Refuse(VornStatus::General, "CVornPhoneInfo::VornInfoProdProfileRead;SRV = 0x%x", unsigned{status});
    return 0;
}

LONG CVornPhoneInfo::VornInfoProdProfileWrite(BYTE customerId, const WORD* features, const WORD* values, WORD length)
{
    Clear();
    if (!features || !values)
        return Refuse(E_POINTER, "VornInfoProdProfileWrite, 'pbyProfileFeature = Null or pbyProfileValue = Null';VORN = 0x%x",
                      E_POINTER);
    const bool dataForm = DataForm();
    if (length == 0 || (!dataForm && length > kMaxCustomerPairs))
        return Refuse(E_INVALIDARG, "VornInfoProdProfileWrite, 'wLen too big or zero';VORN = 0x%x", E_INVALIDARG);
    BYTE status = 0;
    const LONG result = dataForm ? MsgInfoProdProfileDataWrite(features, values, length, &status)
                                 : MsgInfoProdProfileWrite(customerId, features, values, length, &status);
    if (result != 0) {
        AppendError("CVornPhoneInfo::VornInfoProdProfileWrite;VORN = 0x%x, TRAV = 0x%08X", VornStatus::TravFailed, result);
        return VornStatus::TravFailed;
    }
    if (status != 0)
        return Refuse(VornStatus::General, "CVornPhoneInfo::VornInfoProdProfileWrite;SRV = 0x%x", unsigned{status});
    return 0;
}

// ---- the server's version

LONG CVornPhoneInfo::VornUpdateServerInfo(WORD resource)
{
    m_bServerInfoValid = false;
    m_abyServerVersion = {};
    m_abyIsiVersion = {};
    if (MsgGetServerInfo(resource, &m_abyServerVersion[0], &m_abyServerVersion[1], &m_abyServerVersion[2], &m_abyServerInfo[2],
                         &m_abyServerInfo[1], &m_abyServerInfo[0], m_szServerName.data(),
                         static_cast<int>(m_szServerName.size())) != 0) {
        m_abyServerVersion = {};
        SetErrorCode(VornStatus::TravFailed);
        return TravFailedWith("VornUpdateServerInfo couldn't read info;VORN = 0x%x");
    }
    if (MsgGetServerIsiInfo(resource, &m_abyIsiVersion[0], &m_abyIsiVersion[1]) != 0)
        m_abyIsiVersion = {};
    m_bServerInfoValid = true;
    return 0;
}

bool CVornPhoneInfo::VornServerVersionAtLeast(DWORD version)
{
    if (!m_bServerInfoValid)
        VornUpdateServerInfo(kInfoResource);  // after a failure the version stays 0.0.0 and is asked again next time
    for (std::size_t i = 0; i < m_abyServerVersion.size(); ++i) {
        const BYTE wanted = static_cast<BYTE>(version >> (24 - 8 * i));
        if (m_abyServerVersion[i] != wanted)
            return m_abyServerVersion[i] > wanted;
    }
    return true;
}

// ---- the product profile from the phone into a stream

LONG CVornPhoneInfo::VornGetProductProfile(CStream* stream, DWORD, DWORD noWrite)
{
    Clear();
    if (!stream)
        return Refuse(E_POINTER, "CVornPhoneInfo::VornGetProductProfile, 'NULL parameter';VORN = 0x%x", E_POINTER);
    // Without the server's information and ISI version the form is not known: the profile
    // is not read, and nothing is stored.
    if (const LONG result = VornUpdateServerInfo(kInfoResource); result != 0)
        return result;
    if (m_abyIsiVersion[0] == 0)
        return Refuse(VornStatus::General,
                      "CVornPhoneInfo::VornGetProductProfile, 'the Info server tells no ISI version, so the form of its product "
                      "profile is not known';VORN = 0x%x",
                      VornStatus::General);
    ProductProfileTable profile;
    if (const LONG result = VornGetProductProfileFromPhone(profile); result != 0)
        return result;
    if (noWrite)
        return 0;
    // The customer form's set of customer 0 is not written.
    const LONG written = VornInfoProdProfileFileWrite(stream, profile, DataForm() ? 0 : 1);
    if (written != 0)
        AppendError("CVornPhoneInfo::VornGetProductProfile,Error writing Product Profile to file;VORN = 0x%x", written);
    return written;
}

LONG CVornPhoneInfo::VornGetProductProfileFromPhone(ProductProfileTable& profile)
{
    BYTE customerId = 0;
    if (DataForm()) {
        CAllocatedPairs pairs;
        WORD count = 0;  // every pair
        if (const LONG result = VornInfoProdProfileRead(&customerId, &pairs.features, &pairs.values, &count); result != 0)
            return result;
        profile.elements = count;
        profile.sets = {{std::vector<WORD>(pairs.features, pairs.features + count), std::vector<WORD>(pairs.values, pairs.values + count)}};
        return 0;
    }
    std::vector<WORD> features(kDefaultProfileRoom);
    std::vector<WORD> values(kDefaultProfileRoom);
    WORD length = 0;
    BYTE subBlocks = 0;
    if (const LONG result = VornInfoProdProfileRead2(&customerId, features.data(), values.data(), &length, 1, &subBlocks);
        result != 0)
        return result;
    if (const LONG result = VornAllocateProductProfileFromPhoneData(subBlocks, profile); result != 0) {
        AppendError("CVornPhoneInfo::VornGetProductProfileFromPhone, 'Failed on allocate Product Profile data';VORN = 0x%x", result);
        return result;
    }
    return 0;
}

LONG CVornPhoneInfo::VornAllocateProductProfileFromPhoneData(BYTE subBlocks, ProductProfileTable& profile)
{
    profile.elements = 0;
    profile.sets.assign(kCustomerFormSets, {});
    for (BYTE index = 1; index <= subBlocks && index != 0; ++index) {
        BYTE customer = 0, pairs = 0, step = 0;
        const BYTE* features = nullptr;
        const BYTE* values = nullptr;
        if (MsgGetProductProfileSubblockData(index, m_pResponseTravMsg, &customer, &features, &values, &pairs, &step) != 0)
            return Refuse(VornStatus::NotFound, "VornAllocateProductProfileFromPhoneData;MSG = 0x%X, Unabel to extract subblock data",
                          VornStatus::NotFound);
        if (customer >= kCustomerFormSets)
            return Refuse(VornStatus::NotFound, "VornAllocateProductProfileFromPhoneData;MSG = 0x%X, byCustomerID too big",
                          VornStatus::NotFound);
        ProductProfileSet& set = profile.sets[customer];
        for (BYTE j = 0; j < pairs; ++j) {
            set.features.push_back(features[std::size_t{j} * step]);
            set.values.push_back(values[std::size_t{j} * step]);
        }
        profile.elements = std::max<WORD>(profile.elements, static_cast<WORD>(set.features.size()));
    }
    // A text needs sets of one length. A shorter set repeats its own pairs, so that writing
    // it back sets nothing the phone did not hold; a customer the phone tells nothing of
    // cannot be stored, and the backup is refused rather than given another's pairs.
    if (profile.elements == 0)
        return Refuse(VornStatus::NotFound, "VornAllocateProductProfileFromPhoneData;MSG = 0x%X, the reply holds no product profile",
                      VornStatus::NotFound);
    if (profile.elements > kMaxCustomerPairs)
        return Refuse(VornStatus::NotFound,
                      "VornAllocateProductProfileFromPhoneData;MSG = 0x%X, a customer holds more than %u pairs",
                      VornStatus::NotFound, unsigned{kMaxCustomerPairs});
    for (std::size_t customer = 1; customer < kCustomerFormSets; ++customer) {
        ProductProfileSet& set = profile.sets[customer];
        const std::size_t own = set.features.size();
        if (own == 0)
            return Refuse(VornStatus::NotFound,
                          "VornAllocateProductProfileFromPhoneData;MSG = 0x%X, the reply holds no product profile of customer %u",
                          VornStatus::NotFound, static_cast<unsigned>(customer));
        for (std::size_t j = own; j < profile.elements; ++j) {
            set.features.push_back(set.features[j % own]);
            set.values.push_back(set.values[j % own]);
        }
    }
    return 0;
}

LONG CVornPhoneInfo::VornInfoProdProfileFileWrite(CStream* stream, const ProductProfileTable& profile, std::size_t firstSet)
{
    if (!stream) {
        SetErrorCode(E_INVALIDARG);
        AppendError("VornInfoProdProfileFileWrite; argumentcheck failed, VORN = 0x%X", E_INVALIDARG);
        return E_INVALIDARG;
    }
    std::string label(kLabelSize, '\0');
    if (!CSettingLabel(kProductProfileName, kProductProfileId).Format(label.data(), kLabelSize))
        return Refuse(VornStatus::FileError, "VornInfoProdProfileFileWrite; Unable get create the section/header for Product Profile data");
    label.resize(label.find('\0'));

    // Each piece with the warning of a failing write; a write of fewer bytes is a stream error.
    auto write = [&](const std::string& piece, const char* warning) -> LONG {
        ULONG written = 0;
        if (const HRESULT hr = stream->Write(piece.data(), static_cast<ULONG>(piece.size()), &written); FAILED(hr)) {
            AppendError(warning, E_INVALIDARG, hr);
            return hr;
        }
        if (written != piece.size())
            return Refuse(VornStatus::FileError, "VornInfoProdProfileFileWrite: Unable to write to stream");
        return 0;
    };
    constexpr char kWarning[] =
        "vorn\\vorn_productprofile\\vornpinfo(%d) : Warning: VornInfoProdProfileFileWrite%s; Writing to stream failed, "
        "VORN = 0x%%X, hr = 0x%%X";
    auto warning = [&](int line, const char* what) { return FormatPiece(kWarning, line, what); };
    const std::size_t sets = profile.sets.size() > firstSet ? profile.sets.size() - firstSet : 0;

    LONG result = write(label, warning(6713, "").c_str());
    if (result == 0)
        result = write("\n", warning(6721, "").c_str());
    if (result == 0 && m_byCustomerId != 0)
        result = write(FormatPiece("LOAD_CUSTOMER_ID %u\n", unsigned{m_byCustomerId}), warning(6749, "").c_str());
    if (result == 0)
        result = write(FormatPiece("SETS %u\n", static_cast<unsigned>(sets)), warning(6763, "(SETS)").c_str());
    if (result == 0)
        result = write(FormatPiece("ELEMENTS %u\n", unsigned{profile.elements}), warning(6771, "(ELEMENTS)").c_str());
    const std::string setWarning = warning(6789, "(SET)");
    const std::string pairWarning = warning(6808, "(data)");
    for (std::size_t s = 0; s < sets && result == 0; ++s) {
        result = write(FormatPiece("\nSET %u\n", static_cast<unsigned>(s + 1)), setWarning.c_str());
        const ProductProfileSet& set = profile.sets[firstSet + s];
        for (std::size_t j = 0; j < set.features.size() && result == 0; ++j)
            result = write(FormatPiece("%u %u\n", unsigned{set.features[j]}, unsigned{set.values[j]}), pairWarning.c_str());
    }
    return result;
}

// ---- the product profile from a stream to the phone

LONG CVornPhoneInfo::VornReadProductProfileSection(CStream* stream, std::string& text)
{
    auto failed = [&](const char* why) {
        return Refuse(VornStatus::FileError, "Unable to get the Product Profile data from stream due to - %s;VORN = 0x%x", why,
                      VornStatus::FileError);
    };
    if (!stream)
        return failed("NULL parameter, no stream.");
    std::string label(kLabelSize, '\0');
    if (!CSettingLabel(kProductProfileName, kProductProfileId).Format(label.data(), kLabelSize))
        return failed("Error! Unable to get Product Profile header string.");
    label.resize(label.find('\0'));

    CStringA line;
    bool end = false;
    bool found = false;
    while (!found && !end) {
        if (FAILED(stream->ReadLine(line, &end)))
            return failed("Error reading the stream.");
        found = line.view() == label;
    }
    if (!found && FAILED(stream->Seek(0, STREAM_SEEK_SET)))
        return failed("Error reading the stream.");
    text.clear();
    end = false;
    while (!end) {
        if (FAILED(stream->ReadLine(line, &end)))
            return failed("Error reading the stream.");
        if (line.view().starts_with('['))
            break;
        text.append(line.view()).append("\n");  // a last line without its line feed is read too
    }
    return 0;
}

LONG CVornPhoneInfo::VornInfoProdProfileFileRead(CStream* stream, ProductProfileTable& profile)
{
    if (!stream) {
        SetErrorCode(E_INVALIDARG);
        AppendError("VornInfoProdProfileFileRead; NULL pointer");
        return E_INVALIDARG;
    }
    std::string text;
    if (const LONG result = VornReadProductProfileSection(stream, text); result != 0) {
        AppendError("VornInfoProdProfileFileRead;Unable to get data section from Stream;VORN = 0x%x", result);
        return result;
    }
    if (const auto failure = ParseProductProfileText(text, profile)) {
        profile = {};
        if (failure->header)
            return Refuse(failure->code, "%s", failure->text.c_str());
        return Refuse(failure->code, "VornInfoProdProfileFileRead - %s;VORN = 0x%x", failure->text.c_str(), failure->code);
    }
    return 0;
}

LONG CVornPhoneInfo::VornLoadProductProfile(CStream* stream)
{
    Clear();
    m_profile = {};
    m_byCustomerId = 0;
    const LONG result = VornInfoProdProfileFileRead(stream, m_profile);
    if (result == 0)
        m_byCustomerId = m_profile.customerId;
    return result;
}

LONG CVornPhoneInfo::VornInfoProdProfileWrite()
{
    Clear();
    if (m_profile.sets.empty())
        return Refuse(VornStatus::NotFound, "CVornPhoneInfo::VornInfoProdProfileWrite: pointer is NULL ");
    // The customer form's sets are the customers 1 to 10, each written in one message.
    if (!DataForm() && (m_profile.sets.size() > kCustomerSets || m_profile.elements > kMaxCustomerPairs))
        return Refuse(VornStatus::NotFound,
                      "CVornPhoneInfo::VornInfoProdProfileWrite: %u sets of %u pairs do not fit the customer form (10 sets of "
                      "255 at most)",
                      static_cast<unsigned>(m_profile.sets.size()), unsigned{m_profile.elements});
    if (m_byCustomerId != 0) {
        BYTE status = 0;
        if (const LONG result = MsgInfoPPCustomerDefaults(m_byCustomerId, &status); result != 0) {
            AppendError("CVornPhoneInfo::VornInfoProdProfileWrite;VORN = 0x%x, TRAV = 0x%08X", VornStatus::TravFailed, result);
            return result;
        }
        if (status != 0)
            return Refuse(VornStatus::General, "CVornPhoneInfo::VornInfoProdProfileWrite unable to load default table %i;SRV = 0x%x",
                          int{m_byCustomerId}, unsigned{status});
    }
    for (std::size_t s = m_profile.sets.size(); s >= 1; --s) {
        const ProductProfileSet& set = m_profile.sets[s - 1];
        if (const LONG result = VornInfoProdProfileWrite(static_cast<BYTE>(s), set.features.data(), set.values.data(), m_profile.elements);
            result != 0)
            return result;
    }
    return 0;
}
