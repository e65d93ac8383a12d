#include "framework/nvdhandler.h"

#include "base/exceptions.h"
#include "comm/stream.h"
#include "serverapi/nvd.h"

namespace {

constexpr DWORD kStatusOk = 0;
constexpr DWORD kStatusEmpty = 2;  // the read succeeds with no data

}  // namespace

HRESULT CNvdHandler::ReadData(CNvdInfo& record)
{
    return GuardedCall(m_log, [&]() -> HRESULT {
        ThrowUnhandledIfFalse(m_pStream != nullptr, E_POINTER);
        Qel::ServerApi::Nvd::CGetReq request(record.GetId(), record.GetThirdValue(), record.GetSize(), record.GetOffset());
        Qel::ServerApi::Nvd::CGetResp response;
        ThrowIfFailed(m_pStream->SendAndWait(request, response));
        const DWORD status = response.GetField1();
        if (status == kStatusEmpty) {
            record.SetData({});
            return S_OK;
        }
        if (status != kStatusOk)
            return ReportRefused(SettingsError::ReadRefused, record.GetId(), status, request, response);
        std::vector<unsigned char> data(response.GetDataCount());
        for (DWORD index = 0; index < data.size(); ++index)
            data[index] = static_cast<unsigned char>(response.GetData(index));
        record.SetData(std::move(data));
        return S_OK;
    });
}

HRESULT CNvdHandler::WriteData(CNvdInfo& record)
{
    return GuardedCall(m_log, [&]() -> HRESULT {
        ThrowUnhandledIfFalse(m_pStream != nullptr, E_POINTER);
        const std::vector<unsigned char>& data = record.Data();
        if (data.size() > record.GetSize())
            return ReportTooManyBytes(record.GetId(), data.size(), "CNvdHandler::WriteData");
        Qel::ServerApi::Nvd::CSetReq request(record.GetId(), record.GetThirdValue(), record.GetOffset());
        for (unsigned char byte : data)
            request.AddData(byte);
        Qel::ServerApi::Nvd::CSetResp response;
        ThrowIfFailed(m_pStream->SendAndWait(request, response));
        if (const DWORD status = response.GetField1(); status != kStatusOk)
            return ReportRefused(SettingsError::WriteRefused, record.GetId(), status, request, response);
        return S_OK;
    });
}

HRESULT CNvdInfo::ReadFromPhone(Qel::Communication::CStream* stream, IDLogInterface* log)
{
    return CNvdHandler(stream, log).ReadData(*this);
}

HRESULT CNvdInfo::WriteToPhone(Qel::Communication::CStream* stream, IDLogInterface* log)
{
    return CNvdHandler(stream, log).WriteData(*this);
}
