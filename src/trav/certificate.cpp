#include "trav/certificate.h"

#include <algorithm>

#include "trav/travstatus.h"

namespace certificate_chain {

Fragment NextWimFragment(std::size_t headerSize, std::size_t left)
{
    if (headerSize + left <= kWholeRequest)
        return {left, true};
    return {std::min(kWholeRequest - headerSize, kLargestFragment), false};
}

std::vector<Fragment> WtlsFragments(std::size_t fields, std::size_t contentLength)
{
    const std::size_t fixed = fields + kWtlsNumbers;
    if (fixed > kWholeRequest)
        return {};
    // While the rest of the certificate exceeds one request, each request carries a fragment
    // and the fields with zero lengths; the fixed part alone always fits, so content is left
    // in every such request and the chain ends.
    const std::size_t step = contentLength > kWtlsShortContent ? kLargestFragment : contentLength;
    std::vector<Fragment> fragments;
    std::size_t left = contentLength;
    while (fixed + left > kWholeRequest) {
        const std::size_t size = std::min(step, left);
        fragments.push_back({size, false});
        left -= size;
    }
    fragments.push_back({left, true});
    return fragments;
}

}  // namespace certificate_chain

bool CFragmentChain::Take(std::span<const BYTE> fragment, bool last)
{
    constexpr std::size_t kLargestContent = 0xFFFF;
    if ((fragment.empty() && !last) || fragment.size() > kLargestContent - m_content.size())
        return false;
    m_content.insert(m_content.end(), fragment.begin(), fragment.end());
    return true;
}

LONG RefuseReadReply(CErrBase& holder, LONG code)
{
    if (code == VornStatus::NotFound)
        return holder.Refuse(code, "MsgReadCertificate: invalid fragment data");
    if (code == TravStatus::NoMessage)
        return holder.Refuse(code, "MsgReadCertificate:a field is longer than its 20-byte slot;TRAV=0x%X", code);
    return holder.Refuse(code, "MsgReadCertificate:reply cut short;TRAV=0x%X", code);
}

void CCertificateChainMessages::InitRequest(WORD resource, BYTE requestId, BYTE responseId)
{
    m_pSendTravMsg->ClearData();
    InitRecords(resource);
    SetMessageIds(requestId, responseId);
}

LONG CCertificateChainMessages::ExchangeStoreRequest(BYTE& server, BYTE& nextContext)
{
    if (const LONG result = IoTravMsgData12Check(); result != 0) {
        SetErrorCode(result);
        AppendError("MsgStoreCertificate;Send error TRAV=0x%X", result);
        return result;
    }
    const CTravReader reply(*m_pResponseTravMsg);
    const auto status = reply.U8(2);
    const auto next = reply.U8(3);
    if (!status || !next)
        return Refuse(TravStatus::TooShortBuffer, "MsgStoreCertificate:reply cut short;TRAV=0x%X", TravStatus::TooShortBuffer);
    server = *status;
    nextContext = *next;
    return TRAV_OK;
}

LONG CCertificateChainMessages::ExchangeReadRequest(const char* failure)
{
    const LONG result = IoTravMsgData12Check();
    if (result != 0) {
        SetErrorCode(result);
        AppendError(failure, result);
    }
    return result;
}
