// The base of every generated message class: the raw bytes a response last received and
// the ISI version the object is coded for. Requests replace GetData by their encoding,
// responses SetData by their decoding.
#pragma once

#include "comm/messages.h"
#include "serverapi/version.h"

namespace Qel::ServerApi {

using Communication::counting_ptr;
using Communication::MessageBytes;

class CBaseImpl : public Communication::CMessageInterface {
public:
    explicit CBaseImpl(const CIsiVersion& version) : m_version(version) {}
    CBaseImpl(const CBaseImpl&) = default;
    CBaseImpl& operator=(const CBaseImpl&) = default;
    // Moved, so that a list of blocks grows without copying its elements.
    CBaseImpl(CBaseImpl&&) noexcept = default;
    CBaseImpl& operator=(CBaseImpl&&) noexcept = default;
    ~CBaseImpl() override = default;

    // A new copy of the raw bytes.
    counting_ptr<MessageBytes> GetData() override;
    // Not supported (0x84030005): what requests do.
    void SetData(const MessageBytes& data) override;
    DWORD GetType() override { return Communication::MessageType::Isi; }

    // Stores the version without any test; generated classes test their range first.
    void SetIsiVersion(const CIsiVersion& version) { m_version = version; }
    const CIsiVersion& GetIsiVersion() const { return m_version; }
    void SetRawData(const BYTE* first, const BYTE* last) { m_rawData.assign(first, last); }
    const MessageBytes& GetRawData() const { return m_rawData; }

protected:
    MessageBytes m_rawData;
    CIsiVersion m_version;
};

}  // namespace Qel::ServerApi
