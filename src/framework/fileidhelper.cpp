#include "framework/fileidhelper.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "base/errortext.h"
#include "base/exceptions.h"
#include "base/log.h"
#include "serverapi/file.h"

namespace File = Qel::ServerApi::File;
using Qel::Communication::CIsiMessage;
using Qel::Communication::CMessageInterface;
using Qel::Communication::MessageBytes;

namespace {

constexpr DWORD kFile2Bits = 0xF0000000;
constexpr DWORD kFManOk = 1;
constexpr DWORD kFile2Ok = 0;
constexpr Qel::ServerApi::CIsiVersion kCountedSearchVersion{14, 0};

// The search request from byte 9 up to the name: message id, two fillers, the folder searched
// from (0x00010001, all of them), 1, 0x0B, 1, a filler and three zero criteria fields.
constexpr BYTE kSearchRequestStart[] = {0x30, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x01, 0x0B, 0x01, 0x00, 0x00, 0x00, 0x00};
constexpr BYTE kFileServerResource = 0x6D;
constexpr DWORD kSearchRequestNameAt = 9 + sizeof kSearchRequestStart;
constexpr std::size_t kFixedNameUnits = 99;  // below 14.0 the name has a fixed room
constexpr std::size_t kLargestFrame = 6 + 0xFFFF;
// The search reply: status, filler, number of matches, then their identifiers.
constexpr std::size_t kSearchStatusAt = 10;
constexpr std::size_t kSearchCountAt = 12;
constexpr std::size_t kSearchMatchesAt = 16;

MessageBytes BytesOf(CMessageInterface& message) { return *message.GetData(); }

// Reports a status the file server answered, with the exchange's bytes, and throws it.
[[noreturn]] void ThrowStatus(HRESULT hr, CMessageInterface& request, CMessageInterface& response, const SourcePosition& where = {})
{
    const MessageBytes requestBytes = BytesOf(request);
    const MessageBytes responseBytes = BytesOf(response);
    const std::string server = GetServerNameFromMessage(requestBytes);
    const std::string requestHex = MessageToHexString(requestBytes);
    const std::string responseHex = MessageToHexString(responseBytes);
    ReportDataItemsError(hr, server, requestHex, responseHex);
    throw Qel::CHrException(where, hr);
}

// A reply read by offsets: a byte beyond its end is the standard out-of-range error.
BYTE ByteAt(const MessageBytes& bytes, std::size_t index)
{
    if (index >= bytes.size())
        throw std::out_of_range("invalid vector<T> subscript");
    return bytes[index];
}

DWORD Word32At(const MessageBytes& bytes, std::size_t index)
{
    return DWORD{ByteAt(bytes, index)} << 24 | DWORD{ByteAt(bytes, index + 1)} << 16 | DWORD{ByteAt(bytes, index + 2)} << 8 |
           ByteAt(bytes, index + 3);
}

void AppendUnit(std::vector<BYTE>& bytes, char16_t unit)
{
    bytes.push_back(static_cast<BYTE>(unit >> 8));
    bytes.push_back(static_cast<BYTE>(unit));
}

// The characters after the last backslash (all of them when there is none).
CStringW LastName(const CStringW& path) { return path.Mid(path.ReverseFind(u'\\') + 1); }

// Slashes become backslashes and whatever stands before the first backslash goes: the form
// in which FMAN paths are given.
CStringW FManPathForm(CStringW path)
{
    path.Replace(u'/', u'\\');
    const int firstBackslash = path.Find(u'\\');
    return firstBackslash > 0 ? path.Mid(firstBackslash) : path;
}

}  // namespace

CFileIdHelper::CFileIdHelper(Qel::Communication::CStream& stream, IDLogInterface* log) : m_stream(stream), m_log(log) {}

void CFileIdHelper::GetFilePathFromId(DWORD id, CStringW& path) const
{
    CScopeTracer tracer("CFileIdHelper::GetFilePathFromId", m_log);
    switch (GetFileIdType(id)) {
    case kFManId:
        return GetFilePathFromFManId(id, path);
    case kFile2Id:
        return GetFilePathFromFile2Id(id, path);
    default:
        throw Qel::CHrException(SourcePosition(), ReportDataItemsError(E_FAIL));
    }
}

void CFileIdHelper::GetFileIdFromPath(const CStringW& path, DWORD& id) const
{
    CScopeTracer tracer("CFileIdHelper::GetFileIdFromPath", m_log);
    switch (GetFileIdType(path)) {
    case kFile2Id:
        return GetFile2IdFromFilePath(path, id);
    case kFManId: {
        File::CCommIsiVersionGetReq request;
        File::CCommIsiVersionGetResp response;
        ThrowIfFailed(m_stream.SendAndWait(request, response));
        const Qel::ServerApi::CIsiVersion version(static_cast<WORD>(response.GetIsiVersionZzz()),
                                                  static_cast<WORD>(response.GetIsiVersionYyy()));
        if (version >= kCountedSearchVersion)
            return GetFManIdFromFilePath014_000(path, id);
        return GetFManIdFromFilePath000_000(path, id);
    }
    default:
        throw Qel::CHrException(SourcePosition(), ReportDataItemsError(E_FAIL));
    }
}

int CFileIdHelper::GetFileIdType(DWORD id) const
{
    CScopeTracer tracer("CFileIdHelper::GetFileIdType", m_log);
    return (id & kFile2Bits) ? kFile2Id : kFManId;
}

int CFileIdHelper::GetFileIdType(const CStringW& path) const
{
    CScopeTracer tracer("CFileIdHelper::GetFileIdType", m_log);
    const bool driveForm = path.GetLength() >= 2 && path[0] != u'\\' && path[1] == u':';
    return driveForm ? kFile2Id : kFManId;
}

void CFileIdHelper::GetFilePathFromFile2Id(DWORD id, CStringW& path) const
{
    CScopeTracer tracer("CFileIdHelper::GetFilePathFromFile2Id", m_log);
    File::C2FimFileNamePathGetReq request(id);
    File::C2FimFileNamePathGetResp response;
    ThrowIfFailed(m_stream.SendAndWait(request, response));
    if (response.GetField1() != kFile2Ok)
        ThrowStatus(File2StatusToHResult(static_cast<BYTE>(response.GetField1())), request, response);
    path = CStringW(response.GetFilename());
}

void CFileIdHelper::GetFile2IdFromFilePath(const CStringW& path, DWORD& id) const
{
    CScopeTracer tracer("CFileIdHelper::GetFile2IdFromFilePath", m_log);
    File::C2FimFixedIdCreateReq request(path.view());
    File::C2FimFixedIdCreateResp response;
    ThrowIfFailed(m_stream.SendAndWait(request, response));
    if (response.GetField1() != kFile2Ok)
        ThrowStatus(File2StatusToHResult(static_cast<BYTE>(response.GetField1())), request, response);
    id = response.GetFimId();
}

void CFileIdHelper::GetFManIdFromFilePath014_000(const CStringW& path, DWORD& id) const
{
    CScopeTracer tracer("CFileIdHelper::GetFManIdFromFilePath014_000", m_log);
    GetFManIdFromFilePath(path, SearchLayout::Counted, id);
}

void CFileIdHelper::GetFManIdFromFilePath000_000(const CStringW& path, DWORD& id) const
{
    CScopeTracer tracer("CFileIdHelper::GetFManIdFromFilePath000_000", m_log);
    GetFManIdFromFilePath(path, SearchLayout::Fixed, id);
}

void CFileIdHelper::GetFManIdFromFilePath(const CStringW& path, SearchLayout layout, DWORD& id) const
{
    // The server is asked for files of the path's last name; the folders are not sent.
    const CStringW name = LastName(path);
    std::vector<BYTE> criteria;
    if (layout == SearchLayout::Counted) {
        // The count says the name's length with its backslash, plus one, in 8 bits.
        criteria.push_back(static_cast<BYTE>(name.GetLength() + 2));
        for (char16_t unit : name.view())
            AppendUnit(criteria, unit);
        AppendUnit(criteria, 0);
    } else {
        for (char16_t unit : name.view())
            AppendUnit(criteria, unit);
        while (criteria.size() < 2 * kFixedNameUnits)
            AppendUnit(criteria, 0);
    }
    if (kSearchRequestNameAt + criteria.size() > kLargestFrame)
        throw Qel::CHrException(SourcePosition(), ReportDataItemsError(E_INVALIDARG));

    CIsiMessage request(m_log);
    ThrowIfFailed(request.SetHeaderByte(Qel::Communication::PhoNet::Resource, kFileServerResource));
    ThrowIfFailed(request.SetBytes(Qel::Communication::PhoNet::MessageId, kSearchRequestStart, sizeof kSearchRequestStart));
    ThrowIfFailed(request.SetBytes(kSearchRequestNameAt, criteria.data(), static_cast<DWORD>(criteria.size())));
    CIsiMessage response(m_log);
    ThrowIfFailed(m_stream.SendAndWait(request, response));

    const MessageBytes reply = BytesOf(response);
    const BYTE status = ByteAt(reply, kSearchStatusAt);
    if (status != kFManOk)
        ThrowStatus(FManStatusToHResult(status), request, response);
    const DWORD matches = Word32At(reply, kSearchCountAt);
    if (kSearchMatchesAt + 4 * ULONGLONG{matches} > reply.size())
        throw std::out_of_range("invalid vector<T> subscript");
    // The first match whose own path is the path asked for; files of that name in other
    // folders are not it.
    const CStringW wanted = FManPathForm(path);
    for (DWORD match = 0; match < matches; ++match) {
        const DWORD candidate = Word32At(reply, kSearchMatchesAt + 4 * std::size_t{match});
        CStringW candidatePath;
        GetFilePathFromFManId(candidate, candidatePath);
        if (candidatePath.view() == wanted.view()) {
            id = candidate;
            return;
        }
    }
    ThrowStatus(FileStatusError::FManUnknown, request, response);
}

void CFileIdHelper::GetFolderPathFromFManId(DWORD id, CStringW& folderPath) const
{
    CScopeTracer tracer("CFileIdHelper::GetFolderPathFromFManId", m_log);
    File::CQueryFolderPathStringReq request(id);
    File::CQueryFolderPathStringResp response;
    ThrowIfFailed(m_stream.SendAndWait(request, response));
    if (response.GetField1() != kFManOk)
        ThrowStatus(FManStatusToHResult(static_cast<BYTE>(response.GetField1())), request, response);
    CStringW folder;
    for (DWORD i = 0; i < response.GetPathStringCount(); ++i)
        folder.AppendChar(static_cast<char16_t>(response.GetPathString(i)));
    folderPath = folder;
}

void CFileIdHelper::GetFileNameFromFManId(DWORD id, CStringW& name) const
{
    CScopeTracer tracer("CFileIdHelper::GetFileNameFromFManId", m_log);
    File::CNameGetReq request(id);
    File::CNameGetResp response;
    ThrowIfFailed(m_stream.SendAndWait(request, response));
    if (response.GetField1() != kFManOk)
        ThrowStatus(FManStatusToHResult(static_cast<BYTE>(response.GetField1())), request, response);
    CStringW fileName;
    for (DWORD i = 0; i < response.GetNameCount(); ++i)
        fileName.AppendChar(static_cast<char16_t>(response.GetName(i)));
    name = fileName;
}

void CFileIdHelper::GetFilePathFromFManId(DWORD id, CStringW& path) const
{
    CScopeTracer tracer("CFileIdHelper::GetFilePathFromFManId", m_log);
    CStringW name;
    GetFileNameFromFManId(id, name);
    CStringW folder;
    GetFolderPathFromFManId(id, folder);
    if (folder.IsEmpty() || folder[folder.GetLength() - 1] != u'/')
        folder.AppendChar(u'/');
    folder.Append(name.view());
    path = FManPathForm(folder);
}

HRESULT CFileIdHelper::File2StatusToHResult(BYTE status)
{
    constexpr BYTE kLastKnown = 26;
    if (status == kFile2Ok)
        return S_OK;
    if (status <= kLastKnown)
        return FileStatusError::File2First + (status - 1);
    return FileStatusError::File2Unknown;
}

HRESULT CFileIdHelper::FManStatusToHResult(BYTE status)
{
    constexpr BYTE kFirstKnown = 2;
    constexpr BYTE kLastKnown = 25;
    if (status == 0)
        return FileStatusError::FManStatus0;
    if (status >= kFirstKnown && status <= kLastKnown)
        return FileStatusError::FManFirst + (status - kFirstKnown);
    if (status == 0xFF)
        return FileStatusError::FManStatus255;
    return FileStatusError::FManUnknown;
}
