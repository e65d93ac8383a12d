#include "items/ftdmode/ftdmode.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "document/hostservice.h"
#include "document/settingsdocument.h"
#include "document/stream.h"
#include "document/wholedocument.h"
#include "items/objectentry.h"
#include "messages/items/ftdmode.h"

KX_DEFINE_ITEM_CLASS(FtdMode)

namespace {

constexpr LONG kUnknownMode = -1;

struct ModeName {
    LONG mode;
    const char* text;
};
constexpr ModeName kModeNames[] = {{0, "RD"}, {1, "Infra"}, {2, "Operator"}, {3, "Idle"}};

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The stored document did not parse: the parser's own reason, line and code.
HRESULT ReportParseError(IDLogInterface* log, IXMLDOMDocument2* document, const CStringW& streamName)
{
    CComPtr<IXMLDOMParseError> error;
    CComBSTR reason, source;
    LONG line = 0, position = 0, code = 0;
    if (SUCCEEDED(document->get_parseError(&error)) && error) {
        error->get_reason(&reason);
        error->get_srcText(&source);
        error->get_line(&line);
        error->get_linepos(&position);
        error->get_errorCode(&code);
    }
    return ReportStreamError(log, StreamError::NotWellFormed, streamName, reason.view(), source.view(), line, position, code);
}

// "RD" 0, "Infra" 1, "Operator" 2, "Idle" 3, in any letter case; -1 for any other text.
LONG FtdModeFromText(const CStringA& text)
{
    for (const ModeName& name : kModeNames)
        if (EqualIgnoringAsciiCase(text.view(), name.text))
            return name.mode;
    return kUnknownMode;
}

// The text of a mode number: -1 "Unknown", empty outside the table.
CStringA FtdModeText(LONG mode)
{
    if (mode == kUnknownMode)
        return "Unknown";
    for (const ModeName& name : kModeNames)
        if (name.mode == mode)
            return name.text;
    return CStringA();
}

}  // namespace

CComPtr<IFtdModeAccess> CFtdMode::GetFtdModeAccess()
{
    const CComPtr<IPhoneVersionService> service = GetPhoneVersionService(GetSubsystemAccess());
    CComPtr<IFtdModeAccess> access;
    ThrowIfFailed(service->GetFtdModeAccess(&access));
    NotNull(access.p);
    return access;
}

HRESULT CFtdMode::BackupDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                 const CStringW& streamName, LONG)
{
    CScopeTracer trace("CFtdMode::BackupDataItem", GetLog());

    LONG mode = kUnknownMode;  // what a GetMode that sets nothing leaves
    ThrowIfFailed(GetFtdModeAccess()->GetMode(&mode));

    CWholeDocument document(GetLog(), item, u"CFtdMode::BackupDataItem");
    if (HRESULT hr = document.Create(); FAILED(hr))
        return hr;
    if (HRESULT hr = document.AppendTextElement(CStringW(u"Mode"), FtdModeText(mode)); FAILED(hr))
        return hr;
    return document.Save(storage, streamName);
}

HRESULT CFtdMode::ReadStoredMode(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, CStringA& text)
{
    const CDocumentSteps steps(item, u"CFtdMode::RestoreDataItem");
    const CComPtr<IStream> stream = OpenDocumentStream(storage, streamName);
    CComPtr<IXMLDOMDocument2> document;
    if (HRESULT hr = CreateDomDocument(document); FAILED(hr) || !document)
        return steps.Report(DocumentError::NotCreated, FAILED(hr) ? hr : E_POINTER);
    // A stream that does not parse loads without a failing call; the document then has no element.
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (HRESULT hr = document->load(CComVariant(static_cast<IUnknown*>(stream)), &loaded); FAILED(hr))
        return steps.Report(DocumentError::NotLoaded, hr);
    if (loaded != VARIANT_TRUE)
        return ReportParseError(GetLog(), document, streamName);

    CComPtr<IXMLDOMElement> root;
    if (HRESULT hr = document->get_documentElement(&root); FAILED(hr))
        return steps.Report(DocumentError::NotRead, hr);
    // The version stands in the path as it is, unquoted, as the stored documents expect.
    const CComBSTR path(ItemElementPath(u"FtdMode") + u"[@Version=" + std::u16string(item.version.view()) + u"]/Mode");
    CComPtr<IXMLDOMNode> mode;
    if (HRESULT hr = NotNull(root.p)->selectSingleNode(path, &mode); FAILED(hr))
        return steps.Report(DocumentError::NotRead, hr);
    if (!mode)  // another root, or no Mode of this version
        return ReportStreamError(GetLog(), StreamError::NoElement, CStringW(path.view()));
    CComBSTR value;
    if (HRESULT hr = mode->get_text(&value); FAILED(hr))
        return steps.Report(DocumentError::NotRead, hr);
    text = CStringA(CStringW(value.view()));
    return S_OK;
}

HRESULT CFtdMode::RestoreDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                  const CStringW& streamName, LONG)
{
    CScopeTracer trace("CFtdMode::RestoreDataItem", GetLog());

    CStringA text;
    if (HRESULT hr = ReadStoredMode(item, storage, streamName, text); FAILED(hr))
        return hr;
    const LONG mode = FtdModeFromText(text);
    if (mode == kUnknownMode)
        return ReportItemError(*this, items::ftdmode::UnknownModeText);  // the phone keeps its mode

    const CComPtr<IFtdModeAccess> access = GetFtdModeAccess();
    if (mode == FTD_MODE_OPERATOR)
        ThrowIfFailed(access->PrepareOperatorMode(-1));
    ThrowIfFailed(access->SetMode(mode));
    return S_OK;
}
