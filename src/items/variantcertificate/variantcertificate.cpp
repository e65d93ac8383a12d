#include "items/variantcertificate/variantcertificate.h"

#include <string>

#include "comm/stream.h"
#include "framework/exchangereport.h"
#include "document/hostservice.h"
#include "document/settingsdocument.h"
#include "document/wholedocument.h"
#include "serverapi/info.h"

namespace {

using Qel::ServerApi::Info::CProductRatBandReadReq;
using Qel::ServerApi::Info::CProductRatBandReadResp;


constexpr DWORD kGsmPresent = 0x1;
constexpr DWORD kWcdmaPresent = 0x2;
constexpr std::pair<DWORD, const char16_t*> kGsmBands[] = {
    {0x1, u"Gsm850"}, {0x2, u"Gsm900"}, {0x4, u"Gsm1800"}, {0x8, u"Gsm1900"}};

// The DOM steps of the band document; a failing call is reported as 0x841F000E.
class CBandDocument {
public:
    CBandDocument(IXMLDOMDocument2* document, const CItemIdentity& item)
        : m_document(document), m_steps(item, u"CVariantCertificate::ReadData")
    {
    }

    // The declaration, "SettingsData" and the item element with its version.
    HRESULT Frame()
    {
        SettingsFrame frame;
        if (HRESULT hr = AddSettingsFrame(m_document, platform::to_wide(kWholeDocumentDeclaration), m_steps.Item(), frame);
            FAILED(hr))
            return Failed(hr);
        m_item = frame.item;
        return S_OK;
    }

    // A new empty element appended to `parent`.
    HRESULT Append(IXMLDOMNode* parent, const CComBSTR& name, IXMLDOMElement** made = nullptr)
    {
        CComPtr<IXMLDOMElement> element;
        if (HRESULT hr = m_document->createElement(name, &element); FAILED(hr))
            return Failed(hr);
        if (HRESULT hr = parent->appendChild(NotNull(element.p), nullptr); FAILED(hr))
            return Failed(hr);
        if (made)
            *made = element.Detach();
        return S_OK;
    }

    IXMLDOMElement* ItemElement() const { return m_item; }

private:
    HRESULT Failed(HRESULT hr) const { return m_steps.Report(DocumentError::NotWritten, hr); }

    IXMLDOMDocument2* m_document;
    CDocumentSteps m_steps;
    CComPtr<IXMLDOMElement> m_item;
};

}  // namespace

HRESULT CVariantCertificate::BackupDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                            const CStringW& streamName, LONG)
{
    CScopeTracer trace("CVariantCertificate::BackupDataItem", GetLog());
    if (!storage)
        return ReportDataItemsError(E_POINTER, "Null pointer in CVariantCertificateVerifier function.");

    const CDocumentSteps steps(item, u"CVariantCertificate::BackupDataItem");
    CComPtr<IXMLDOMDocument2> document;
    if (HRESULT hr = CreateDomDocument(document); FAILED(hr) || !document)
        return steps.Report(DocumentError::NotCreated, FAILED(hr) ? hr : E_POINTER);
    // Whatever ReadData answered, the document could not be read from the phone.
    if (HRESULT hr = ReadData(document, item); FAILED(hr))
        return steps.Report(DocumentError::NotRead, hr);
    const CComPtr<IStream> stream = CreateDocumentStream(storage, streamName);
    return steps.Check(DocumentError::NotSaved, document->save(CComVariant(static_cast<IUnknown*>(stream))));
}

HRESULT CVariantCertificate::ReadData(IXMLDOMDocument2* document, const CItemIdentity& item)
{
    return Guarded([&]() -> HRESULT {
        CProductRatBandReadReq request;
        CProductRatBandReadResp response;
        ThrowIfFailed(GetDefaultStream()->SendAndWait(request, response));
        if (response.GetField1() != 0) {
            const CExchangeTexts texts = DescribeExchange(request, response);
            return ReportDataItemsError(items::variantcertificate::ReadRefused, texts.server, texts.request, texts.response);
        }

        CBandDocument bands(document, item);
        if (HRESULT hr = bands.Frame(); FAILED(hr))
            return hr;
        // Only the first band block counts; an answer without one raises the message API's error.
        const auto& info = response.GetSbRatBandInfo_005_001(0);
        const DWORD technologies = info.GetField1();
        const DWORD gsm = (technologies & kGsmPresent) ? info.GetBands(0) : 0;
        const DWORD wcdma = (technologies & kWcdmaPresent) ? info.GetBands(1) : 0;
        if (gsm == 0 && wcdma == 0)
            return S_OK;

        CComPtr<IXMLDOMElement> supported;
        if (HRESULT hr = bands.Append(bands.ItemElement(), CComBSTR(u"SupportedBands"), &supported); FAILED(hr))
            return hr;
        for (const auto& [bit, name] : kGsmBands) {
            if (!(gsm & bit))
                continue;
            if (HRESULT hr = bands.Append(supported, CComBSTR(name)); FAILED(hr))
                return hr;
        }
        DWORD bit = 1;
        for (DWORD band = 0; wcdma != 0 && band < info.GetBandsCount(); ++band, bit <<= 1) {
            if (!(wcdma & bit))
                continue;
            const std::u16string name = u"WcdmaFddBand" + platform::to_wide(std::to_string(band + 1));
            if (HRESULT hr = bands.Append(supported, CComBSTR(name)); FAILED(hr))
                return hr;
        }
        return S_OK;
    });
}

HRESULT CVariantCertificate::RestoreDataItem(const CItemIdentity&, IStorage*, const CStringW&, LONG)
{
    CScopeTracer trace("CVariantCertificate::RestoreDataItem", GetLog());
    return S_OK;
}
