#include "framework/garbagehandler.h"

#include "base/exceptions.h"
#include "comm/stream.h"
#include "serverapi/srvgarbage.h"

namespace {

constexpr DWORD kStatusOk = 0;

}  // namespace

HRESULT CGarbageHandler::ReadData(CGarbageInfo& record)
{
    return GuardedCall(m_log, [&]() -> HRESULT {
        ThrowUnhandledIfFalse(m_pStream != nullptr, E_POINTER);
        Qel::ServerApi::Srvgarbage::CSettValueGetReq request(record.GetId());
        Qel::ServerApi::Srvgarbage::CSettValueGetResp response;
        ThrowIfFailed(m_pStream->SendAndWait(request, response));
        if (const DWORD status = response.GetField2(); status != kStatusOk)
            return ReportRefused(SettingsError::ReadRefused, record.GetId(), status, request, response);
        std::vector<unsigned char> data(response.GetSettingvalueCount());
        for (DWORD index = 0; index < data.size(); ++index)
            data[index] = static_cast<unsigned char>(response.GetSettingvalue(index));
        record.SetData(std::move(data));
        return S_OK;
    });
}

HRESULT CGarbageHandler::WriteData(CGarbageInfo& record)
{
    return GuardedCall(m_log, [&]() -> HRESULT {
        ThrowUnhandledIfFalse(m_pStream != nullptr, E_POINTER);
        const std::vector<unsigned char>& data = record.Data();
        if (data.size() > record.GetSize())
            return ReportTooManyBytes(record.GetId(), data.size(), "CGarbageHandler::WriteData");
        Qel::ServerApi::Srvgarbage::CSettValueSetReq request;
        request.SetField1(record.GetId());
        for (unsigned char byte : data)
            request.AddSettingvalue(byte);
        Qel::ServerApi::Srvgarbage::CSettValueSetResp response;
        ThrowIfFailed(m_pStream->SendAndWait(request, response));
        if (const DWORD status = response.GetField2(); status != kStatusOk)
            return ReportRefused(SettingsError::WriteRefused, record.GetId(), status, request, response);
        return S_OK;
    });
}

HRESULT CGarbageInfo::ReadFromPhone(Qel::Communication::CStream* stream, IDLogInterface* log)
{
    return CGarbageHandler(stream, log).ReadData(*this);
}

HRESULT CGarbageInfo::WriteToPhone(Qel::Communication::CStream* stream, IDLogInterface* log)
{
    return CGarbageHandler(stream, log).WriteData(*this);
}
