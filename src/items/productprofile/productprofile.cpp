#include "items/productprofile/productprofile.h"

#include <string>

#include "comm/stream.h"
#include "document/stream.h"
#include "document/wholedocument.h"
#include "kxapi/link.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "platform/format.h"
#include "platform/variant.h"
#include "serverapi/info.h"
#include "trav/travstatus.h"
#include "vorn/vorn_productprofile/vornphoneinfo.h"

namespace Info = Qel::ServerApi::Info;
namespace Errors = items::productprofile;

namespace {

constexpr char16_t kBackupMethod[] = u"CProductProfile::BackupDataItem";
constexpr char16_t kRestoreMethod[] = u"CProductProfile::RestoreDataItem";
constexpr DWORD kUnusedNumber = 12000;
constexpr BYTE kStatusOk = 0;
constexpr BYTE kCustomer = 1;  // the read request's, the customer defaults' and the written block's Field1

// The communication layer's own codes (0x8400xxxx) pass through as they are.
bool IsCommunicationCode(LONG result) { return (static_cast<DWORD>(result) & 0x87FF0000u) == 0x84000000u; }

HRESULT TranslatedVornCode(LONG result)
{
    switch (static_cast<DWORD>(result)) {
    case 0x80041001:
        return Errors::PhoneRefused;
    case 0x80070057:
    case 0x8004200A:
        return Errors::BadArgument;
    case 0x80004003:
        return Errors::NullPointer;
    case 0x80041003:
        return Errors::OutOfMemory;
    case 0x80041008:
        return Errors::TextOrStream;
    case 0x80042003:
        return Errors::TooManyFeatures;
    case 0x80041004:
        return Errors::BadData;
    }
    return result;
}

// The typed value of the child element `name` of `feature` as an unsigned 16-bit number;
// none for a missing child or a value that is no number from 0 to 65535.
std::optional<WORD> FeatureNumber(IXMLDOMNode* feature, const char16_t* name)
{
    CComPtr<IXMLDOMNode> child;
    if (FAILED(feature->selectSingleNode(CComBSTR(name), &child)) || !child)
        return std::nullopt;
    CComVariant typed;
    if (FAILED(child->get_nodeTypedValue(&typed)) || FAILED(typed.ChangeType(VT_UI2)))
        return std::nullopt;
    return typed.uiVal;
}

// Sends `request` and takes its reply; a failed exchange is logged with `what` and raised.
template <class Request, class Response>
void Exchange(Qel::Communication::CStream& stream, IDLogInterface* log, const char* what, Request& request, Response& response)
{
    const HRESULT hr = stream.SendAndWait(request, response);
    if (FAILED(hr))
        log->Write(kLogLevelError, CLogRecord(std::string("Error occur when sending ") + what + " |Error:").AppendLong(hr));
    ThrowIfFailed(hr);
}

// Gives the service's stream back at the end of a call, so that no registration outlives it.
class CServiceLink {
public:
    explicit CServiceLink(CVornPhoneInfo& service) : m_service(service) {}
    ~CServiceLink() { m_service.SetIKvtConnection(nullptr); }
    CServiceLink(const CServiceLink&) = delete;
    CServiceLink& operator=(const CServiceLink&) = delete;

private:
    CVornPhoneInfo& m_service;
};

}  // namespace

CProductProfile::CProductProfile() : m_phoneInfo(std::make_unique<CVornPhoneInfo>(GetLog())) {}

CProductProfile::~CProductProfile() = default;

HRESULT CProductProfile::BackupDataItem(const Row& row, const CItemIdentity& item, IStorage* storage,
                                        const CStringW& streamName, LONG)
{
    CScopeTracer trace("CProductProfile::BackupDataItem", GetLog());
    return row.data ? BackupFeatures(item, storage, streamName) : BackupText(item, storage, streamName);
}

HRESULT CProductProfile::RestoreDataItem(const Row& row, const CItemIdentity& item, IStorage* storage,
                                         const CStringW& streamName, LONG)
{
    CScopeTracer trace("CProductProfile::RestoreDataItem", GetLog());
    return row.data ? RestoreFeatures(item, storage, streamName) : RestoreText(item, storage, streamName);
}

HRESULT CProductProfile::ReportVornError(LONG result)
{
    GetLog()->Write(kLogLevelError, CLogRecord(m_phoneInfo->GetErrorText()));
    return ReportItemError(*this, TranslatedVornCode(result));
}

HRESULT CProductProfile::ConnectService()
{
    return AttachMessageLink(*m_phoneInfo);
}

// ---- version 1.0: the product-profile text

HRESULT CProductProfile::PrepareText(IStorage* storage, const CStringW& streamName, bool create, CFeature& feature, CStreamEx& stream)
{
    if (HRESULT hr = ConnectService(); FAILED(hr))
        return hr;
    feature.SetStorage(storage);
    if (FAILED(create ? feature.CreateStream(streamName, &stream) : feature.OpenStream(streamName, &stream)))
        return ReportItemError(*this, Errors::NoStream);
    return S_OK;
}

HRESULT CProductProfile::BackupText(const CItemIdentity& item, IStorage* storage, const CStringW& streamName)
{
    const CServiceLink link(*m_phoneInfo);
    CFeature feature(GetSubsystemAccess(), item.name, item.version);
    CStreamEx stream;
    if (HRESULT hr = PrepareText(storage, streamName, true, feature, stream); FAILED(hr))
        return hr;
    const LONG result = m_phoneInfo->VornGetProductProfile(&stream, kUnusedNumber, 0);
    // The envelope is written with what the service wrote, whatever its result.
    const bool closed = stream.Close();
    feature.ReleaseStorage();
    if (result < 0)
        return IsCommunicationCode(result) ? ReportItemError(*this, result) : ReportVornError(result);
    if (!closed)  // the text did not reach the storage
        return ReportItemError(*this, Errors::TextOrStream);
    return S_OK;
}

HRESULT CProductProfile::RestoreText(const CItemIdentity& item, IStorage* storage, const CStringW& streamName)
{
    const CServiceLink link(*m_phoneInfo);
    CFeature feature(GetSubsystemAccess(), item.name, item.version);
    CStreamEx stream;
    if (HRESULT hr = PrepareText(storage, streamName, false, feature, stream); FAILED(hr))
        return hr;
    LONG result = m_phoneInfo->VornLoadProductProfile(&stream);
    if (result >= 0)
        result = m_phoneInfo->VornInfoProdProfileWrite();
    stream.Close();
    feature.ReleaseStorage();
    return result < 0 ? ReportVornError(result) : S_OK;
}

// ---- version 1.1: the Feature document

HRESULT CProductProfile::BackupFeatures(const CItemIdentity& item, IStorage* storage, const CStringW& streamName)
{
    Info::CPpDataReadReq request;
    request.SetField1(kCustomer);
    Info::CPpDataReadResp response;
    ThrowIfFailed(GetDefaultStream()->SendAndWait(request, response));
    if (response.GetField1() != kStatusOk)
        return ReportItemError(*this, Errors::PhoneRefused);

    CWholeDocument document(GetLog(), item, kBackupMethod);
    if (HRESULT hr = document.Create(); FAILED(hr))
        return hr;
    const DWORD blocks = response.GetSbPpData_004_017Count();
    if (blocks > 1)
        GetLog()->Write(kLogLevelError, CLogRecord("Some customer IDs ignored!"));
    if (blocks > 0) {
        const Info::CSbPpData_004_017& block = response.GetSbPpData_004_017(0);
        for (DWORD i = 0; i < block.GetPpFeavalCount(); ++i) {
            const DWORD element = block.GetPpFeaval(i);
            CComPtr<IXMLDOMElement> featureElement;
            if (HRESULT hr = document.AppendElement(CStringW(u"Feature"), nullptr, &featureElement); FAILED(hr))
                return hr;
            for (const auto& [name, number] : {std::pair{u"Index", element >> 16}, std::pair{u"Value", element & 0xFFFF}})
                if (HRESULT hr = document.AppendTextElement(CStringW(name), CStringA(platform::format("%u", number)), featureElement);
                    FAILED(hr))
                    return hr;
        }
    }
    return document.Save(storage, streamName);
}

HRESULT CProductProfile::RestoreFeatures(const CItemIdentity& item, IStorage* storage, const CStringW& streamName)
{
    const CDocumentSteps steps(item, kRestoreMethod);
    const CComPtr<IStream> stream = OpenDocumentStream(storage, streamName);
    CComPtr<IXMLDOMDocument2> document;
    if (HRESULT hr = CreateDomDocument(document); FAILED(hr) || !document)
        return steps.Report(DocumentError::NotCreated, FAILED(hr) ? hr : E_POINTER);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (FAILED(document->load(CComVariant(static_cast<IUnknown*>(stream)), &loaded)) || loaded != VARIANT_TRUE)
        return ReportItemError(*this, Errors::NoStream);

    // The version is compared as a number. Another item's document is refused before the
    // phone's customer data go back to their defaults.
    CComPtr<IXMLDOMElement> root, own;
    if (HRESULT hr = document->get_documentElement(&root); FAILED(hr))
        return steps.Report(DocumentError::NotRead, hr);
    if (HRESULT hr = RequireItemElement(root, item.name, item.version, GetLog(), own, true); FAILED(hr))
        return hr;
    CComPtr<IXMLDOMNodeList> nodes;
    LONG count = 0;
    if (HRESULT hr = own->selectNodes(CComBSTR(u"Feature"), &nodes); FAILED(hr) || !nodes)
        return steps.Report(DocumentError::NotRead, FAILED(hr) ? hr : E_POINTER);
    if (HRESULT hr = nodes->get_length(&count); FAILED(hr))
        return steps.Report(DocumentError::NotRead, hr);
    if (count > kMaxFeatures)
        return ReportItemError(*this, Errors::TooManyFeatures);

    // Every feature is read before the phone is asked anything.
    Info::CSbPpData_004_017 block(kCustomer);
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IXMLDOMNode> node;
        VARIANT_BOOL children = VARIANT_FALSE;
        if (HRESULT hr = nodes->get_item(i, &node); FAILED(hr) || !node)
            return steps.Report(DocumentError::NotRead, FAILED(hr) ? hr : E_POINTER);
        if (HRESULT hr = node->hasChildNodes(&children); FAILED(hr))
            return steps.Report(DocumentError::NotRead, hr);
        if (children != VARIANT_TRUE)
            continue;  // an empty Feature
        const auto index = FeatureNumber(node, u"Index");
        const auto value = FeatureNumber(node, u"Value");
        if (!index || !value)
            return ReportItemError(*this, Errors::BadData);
        block.AddPpFeaval(DWORD{*index} << 16 | *value);
    }

    Qel::Communication::CStream& phone = *GetDefaultStream();
    Info::CPpCustomerDefaultsReq defaults(kCustomer);
    Info::CPpCustomerDefaultsResp defaulted;
    Exchange(phone, GetLog(), "INFO_PP_CUSTOMER_DEFAULTS_REQ", defaults, defaulted);
    if (defaulted.GetField1() != kStatusOk)
        return ReportItemError(*this, Errors::PhoneRefused);
    if (block.GetPpFeavalCount() == 0)
        return S_OK;
    Info::CPpDataWriteReq write;
    write.AddSbPpData_004_017(block);
    Info::CPpDataWriteResp written;
    Exchange(phone, GetLog(), "INFO_PP_DATA_WRITE_REQ", write, written);
    if (written.GetField1() != kStatusOk)
        return ReportItemError(*this, Errors::PhoneRefused);
    return S_OK;
}
