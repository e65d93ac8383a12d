// The inserts with which an item names a phone exchange in an error report: the phone
// server (from the request's resource byte), and the request's and the response's bytes as
// hex text.
#pragma once

#include <string>

#include "base/errortext.h"
#include "comm/messages.h"

struct CExchangeTexts {
    std::string server;
    std::string request;
    std::string response;
};

// The request's bytes are its encoding now; the response's those it last received.
CExchangeTexts DescribeExchange(Qel::Communication::CMessageInterface& request,
                                Qel::Communication::CMessageInterface& response);

// Reports the item's `code` with the exchange's inserts (server, request, response), logged
// through the item's log; answers `code`.
template <class Item>
HRESULT ReportExchangeError(Item& item, HRESULT code, Qel::Communication::CMessageInterface& request,
                            Qel::Communication::CMessageInterface& response)
{
    const CExchangeTexts texts = DescribeExchange(request, response);
    return ReportItemError(item, code, texts.server, texts.request, texts.response);
}
