#include "serverapi/baseimpl.h"

#include "serverapi/errors.h"

namespace Qel::ServerApi {

counting_ptr<MessageBytes> CBaseImpl::GetData() { return counting_ptr<MessageBytes>(new MessageBytes(m_rawData)); }

void CBaseImpl::SetData(const MessageBytes&) { Raise(Error::NotSupported); }

}  // namespace Qel::ServerApi
