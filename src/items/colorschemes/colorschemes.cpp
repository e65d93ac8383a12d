#include "items/colorschemes/colorschemes.h"

#include <cmath>
#include <string>

#include "comm/stream.h"
#include "framework/exchangereport.h"
#include "document/hostservice.h"
#include "document/leadinginteger.h"
#include "framework/linepayload.h"
#include "document/wholedocument.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "platform/clock.h"
#include "serverapi/info.h"
#include "serverapi/panel.h"

namespace {

using Qel::ServerApi::Info::CProductInfoReadReq;
using Qel::ServerApi::Info::CProductInfoReadResp;
using Qel::ServerApi::Panel::CColorschemeCurrentReq;
using Qel::ServerApi::Panel::CColorschemeCurrentResp;
using Qel::ServerApi::Panel::CColorschemeSaveReq;
using Qel::ServerApi::Panel::CColorschemeSaveResp;

constexpr char16_t kSchemes[] = u"/ProductConfiguration/ProductData/DataItems/ColorSchemes/Configuration/Scheme";
constexpr DWORD kProductInfoItem = 10;
constexpr DWORD kPanelPauseMs = 1000;  // the panel server answers only after a pause

struct Rgb {
    double red = 0, green = 0, blue = 0;
};

// R before the first comma, G after it, B after the second; without a comma 0, 0, 0.
Rgb ReadColour(std::u16string_view text)
{
    const std::size_t first = text.find(u',');
    if (first == std::u16string_view::npos)
        return {};
    const std::size_t second = text.find(u',', first + 1);
    Rgb colour;
    colour.red = static_cast<double>(LeadingInteger(text.substr(0, first)));
    if (second == std::u16string_view::npos)
        return colour;
    colour.green = static_cast<double>(LeadingInteger(text.substr(first + 1)));
    colour.blue = static_cast<double>(LeadingInteger(text.substr(second + 1)));
    return colour;
}

template <class Item, class Request, class Reply>
HRESULT CheckStatus(Item& item, Request& request, Reply& reply)
{
    return reply.GetField1() == 0 ? S_OK : ReportExchangeError(item, items::colorschemes::StatusNotOk, request, reply);
}

}  // namespace

double CColorSchemes::ColorDistance(const CStringW& first, const CStringW& second)
{
    const Rgb a = ReadColour(first.view());
    const Rgb b = ReadColour(second.view());
    return std::sqrt((a.red - b.red) * (a.red - b.red) + (a.green - b.green) * (a.green - b.green) +
                     (a.blue - b.blue) * (a.blue - b.blue));
}

HRESULT CColorSchemes::InitConfiguration()
{
    m_configuration.Refresh(GetSubsystemAccess());
    return S_OK;
}

HRESULT CColorSchemes::AskProductInfo()
{
    CProductInfoReadReq request;
    request.SetField1(kProductInfoItem);
    CProductInfoReadResp reply;
    ThrowIfFailed(GetDefaultStream()->SendAndWait(request, reply));
    return CheckStatus(*this, request, reply);
}

HRESULT CColorSchemes::BackupDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG)
{
    CScopeTracer trace("CColorSchemes::BackupDataItem", GetLog());
    ThrowIfFailed(InitConfiguration());
    if (HRESULT hr = AskProductInfo(); FAILED(hr))
        return hr;

    Sleep(kPanelPauseMs);
    CColorschemeCurrentReq request(0);
    CColorschemeCurrentResp reply;
    ThrowIfFailed(GetDefaultStream()->SendAndWait(request, reply));
    if (HRESULT hr = CheckStatus(*this, request, reply); FAILED(hr))
        return hr;
    const DWORD index = reply.GetIndex();

    // An empty line would restore as black, a colour the phone never had.
    if (!m_configuration.Product())
        return ReportItemError(*this, items::colorschemes::NoConfiguration, index);
    CComBSTR colour;
    ThrowIfFailed(m_configuration.GetText(std::u16string(kSchemes) + u"[Index=" + platform::to_wide(std::to_string(index)) + u"]/RGB",
                                          colour));
    return WriteLinePayload(GetSubsystemAccess(), item, storage, streamName, u"CColorSchemes::BackupDataItem",
                            CStringA(CStringW(colour.view())));
}

HRESULT CColorSchemes::NearestScheme(const CStringW& colour, DWORD& index)
{
    IKxConfigurationOfProduct* product = m_configuration.Product();
    CComPtr<IKxConfigurationNodeList> nodes;
    LONG count = 0;
    if (product) {
        ThrowIfFailed(product->SelectNodes(CComBSTR(std::u16string(kSchemes) + u"/RGB"), &nodes));
        ThrowIfFailed(NotNull(nodes.p)->GetCount(&count));
    }
    if (count == 0)
        return ReportItemError(*this, items::colorschemes::NoSchemes);

    CStringW best;
    double bestDistance = 0;
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IKxConfiguration> node;
        ThrowIfFailed(nodes->GetItem(i, &node));
        CComBSTR text;
        ThrowIfFailed(NotNull(node.p)->GetText(CComBSTR(u"."), &text));
        const double distance = ColorDistance(CStringW(text.view()), colour);
        if (i == 0 || distance <= bestDistance) {  // of equal distances the last one
            best = CStringW(text.view());
            bestDistance = distance;
        }
    }
    CComBSTR indexText;
    ThrowIfFailed(product->GetText(CComBSTR(std::u16string(kSchemes) + u"[RGB=\"" + std::u16string(best.view()) + u"\"]/Index"),
                                   &indexText));
    index = static_cast<DWORD>(LeadingInteger(indexText.view())) & 0xFF;
    return S_OK;
}

HRESULT CColorSchemes::RestoreDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG)
{
    CScopeTracer trace("CColorSchemes::RestoreDataItem", GetLog());
    ThrowIfFailed(InitConfiguration());
    CStringA stored;
    // The stream layer reports why the stored element cannot be opened, with that code's text.
    if (HRESULT hr = ReadLinePayload(GetSubsystemAccess(), item, storage, streamName, stored); FAILED(hr))
        return hr;
    if (HRESULT hr = AskProductInfo(); FAILED(hr))
        return hr;
    DWORD index = 0;
    if (HRESULT hr = NearestScheme(CStringW(stored), index); FAILED(hr))
        return hr;

    Sleep(kPanelPauseMs);
    CColorschemeSaveReq request(0, index);
    CColorschemeSaveResp reply;
    ThrowIfFailed(GetDefaultStream()->SendAndWait(request, reply));
    return CheckStatus(*this, request, reply);
}
