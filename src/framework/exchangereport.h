// The inserts with which an item names a phone exchange in an error report: the phone
// server (from the request's resource byte), and the request's and the response's bytes as
// hex text.
#pragma once

#include <string>

#include "comm/messages.h"

struct CExchangeTexts {
    std::string server;
    std::string request;
    std::string response;
};

// The request's bytes are its encoding now; the response's those it last received.
CExchangeTexts DescribeExchange(Qel::Communication::CMessageInterface& request,
                                Qel::Communication::CMessageInterface& response);
