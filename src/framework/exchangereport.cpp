#include "framework/exchangereport.h"

#include <span>

#include "base/errortext.h"
#include "base/log.h"

CExchangeTexts DescribeExchange(Qel::Communication::CMessageInterface& request,
                                Qel::Communication::CMessageInterface& response)
{
    const auto requestBytes = request.GetData();
    const auto responseBytes = response.GetData();
    const std::span<const BYTE> sent(requestBytes->data(), requestBytes->size());
    const std::span<const BYTE> received(responseBytes->data(), responseBytes->size());
    return {GetServerNameFromMessage(sent), MessageToHexString(sent), MessageToHexString(received)};
}
