/*
 * Keeps an item's payload in memory between Create or Open and Close, and stores it in a storage
 * stream either as raw bytes or as the CDATA text of a versioned settings document. Reads and
 * writes work on the memory payload alone; Close copies it back when m_written is set. ReadLine
 * fetches more than it hands out, so the other calls that depend on the position first use
 * DropReadAhead to bring the payload back to where the caller is. CFeature gives each stream its
 * name, version and log before attaching it to the storage.
 */
#include "document/stream.h"

#include <algorithm>
#include <string_view>

#include "base/hextext.h"
#include "document/hostlog.h"
#include "document/memorystream.h"
#include "document/settingsdocument.h"
#include "platform/com.h"
#include "platform/errorinfo.h"
#include "platform/msxml.h"

namespace {

// STGM_CREATE replaces an existing stream of the same name. Compound files open their streams in
// exclusive mode only.
constexpr DWORD kCreateMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;  // 0x1012
constexpr DWORD kOpenMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;                  // 0x12
// The payload goes into the envelope in pieces, each taken as a zero-terminated text: a zero
// byte ends its piece. That is the stored format.
constexpr ULONG kPayloadPiece = 511;
// Unlike kPayloadPiece, this size has no influence on the bytes that are stored.
constexpr ULONG kCopyPiece = 512;
// What ReadLine reads ahead at a time.
constexpr ULONG kReadAheadPiece = 4096;

// A failed call of the XML layer, raised as its wrappers raise it; Open reports it with the
// HRESULT's description. Not a std::exception, so that Close's catch-all is the only other taker.
struct XmlLayerError {
    HRESULT hr;
};

// Success codes other than S_OK pass, so a caller to whom S_FALSE matters, as after load in
// LoadEnvelope, tests for it itself.
void CheckXml(HRESULT hr)
{
    if (FAILED(hr))
        throw XmlLayerError{hr};
}

}  // namespace

// Prefers the description that the failed call left in the thread's error info and falls back to
// the system's text for the code. GetErrorInfo also clears that info, so a second call for the
// same failure may give a different text.
std::u16string DescriptionOf(HRESULT hr)
{
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) == S_OK && info) {
        CComBSTR description;
        if (SUCCEEDED(info->GetDescription(&description)) && description.Length() > 0)
            return std::u16string(description.view());
    }
    std::u16string text = platform::format_message(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                                   static_cast<DWORD>(hr))
                              .value_or(u"");
    // System messages usually end with a line break, which would split the message this text is
    // inserted into.
    if (text.ends_with(u"\r\n"))
        text.resize(text.size() - 2);
    return text;
}

namespace {

CComPtr<IXMLDOMDocument2> NewDocument()
{
    CComPtr<IXMLDOMDocument2> document;
    CheckXml(CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_ALL, IID_IXMLDOMDocument2, reinterpret_cast<void**>(&document)));
    return document;
}

void Rewind(IStream* stream)
{
    LARGE_INTEGER start{};
    ThrowIfFailed(stream->Seek(start, STREAM_SEEK_SET, nullptr));
}

// Repeats the write until everything is taken, since a stream may accept less than it is offered:
// of 512 bytes with 200 taken, the next round offers the remaining 312.
void WriteAll(IStream* stream, const void* bytes, ULONG size)
{
    const auto* next = static_cast<const BYTE*>(bytes);
    while (size > 0) {
        ULONG written = 0;
        ThrowIfFailed(stream->Write(next, size, &written));
        // A success that took nothing would otherwise repeat forever.
        if (written == 0)
            ThrowIfFailed(STG_E_MEDIUMFULL);
        // A reported count above the offered one would make the unsigned size wrap and the loop
        // run past the buffer.
        written = std::min(written, size);
        next += written;
        size -= written;
    }
}

// Cuts the stream at its position, so that no bytes of a longer earlier content remain behind.
void CutAtPosition(IStream* stream)
{
    LARGE_INTEGER none{};
    ULARGE_INTEGER position{};
    ThrowIfFailed(stream->Seek(none, STREAM_SEEK_CUR, &position));
    ThrowIfFailed(stream->SetSize(position));
}

}  // namespace

const std::string& GetItemStreamsMessageDllPath()
{
    // Worked out on the first call and kept from then on, so the returned reference stays valid
    // for later callers.
    static const std::string path = GetSupportDllPath(kItemStreamsMessageDll);
    return path;
}

// ---------------------------------------------------------------------------------------------
// CStream

CStream::CStream() = default;

// With envelope false the payload is stored byte for byte, and neither name nor version is written
// or looked for.
CStream::CStream(bool envelope) : m_envelope(envelope) {}

// A virtual call from a destructor does not reach a derived class, so a stream with a Close of its
// own has to call it in its own destructor, as CINIStream does. After an earlier successful Close
// this one finds nothing attached and returns false.
CStream::~CStream() { Close(); }

// Has to come before Open and Close for an envelope: Open selects the element by this pair, and
// SaveEnvelope writes it.
void CStream::SetNameAndVersion(const CStringW& name, const CStringW& version)
{
    m_name = name;
    m_version = version;
}

HRESULT CStream::Create(const CStringW& name, IStorage* storage)
{
    if (!storage)
        return ReportStreamError(GetLog(), StreamError::NoStream);
    // One object serves one stream at a time; a successful Close frees it for the next.
    if (m_storage)
        return ReportStreamError(GetLog(), StreamError::AlreadyAttached, name);
    m_written = true;  // saved on Close even when nothing is written: an empty payload
    // Both streams are made before any pointer member is set, so an exception from either step
    // leaves the object unattached. Such failures leave this method as exceptions, whereas Open
    // turns them into a result.
    CComPtr<IStream> payload = CMemoryStream::Create();
    CComPtr<IStream> stream;
    ThrowIfFailed(storage->CreateStream(name, kCreateMode, 0, 0, &stream));
    m_storage = storage;
    m_payloadStream = payload;
    m_storageStream = stream;
    return S_OK;
}

HRESULT CStream::Open(const CStringW& name, IStorage* storage)
{
    if (!storage)
        return ReportStreamError(GetLog(), StreamError::NoStream);
    if (m_storage)
        return ReportStreamError(GetLog(), StreamError::AlreadyAttached, name);
    try {
        CComPtr<IStream> stream;
        ThrowIfFailed(storage->OpenStream(name, nullptr, kOpenMode, 0, &stream));
        // From here on the object is being attached. Open does not set m_written itself, so an
        // item that only reads has its Close detach without touching the stored bytes.
        m_storageStream = stream;
        m_payloadStream = CMemoryStream::Create();
        m_storage = storage;
        if (m_envelope) {
            if (HRESULT hr = LoadEnvelope(name); hr != S_OK)
                return hr;
        } else {
            CopyRawPayload(m_storageStream, m_payloadStream);
        }
        // Loading has moved both positions; without this the first read would start at the
        // payload's end.
        Rewind(m_payloadStream);
        Rewind(m_storageStream);
        return S_OK;
    } catch (const XmlLayerError& e) {
        const std::u16string description = DescriptionOf(e.hr);
        return ReportStreamError(GetLog(), StreamError::XmlLayer, e.hr, description);
    } catch (const std::exception& e) {
        return TranslateException(e);
    } catch (...) {
        return TranslateUnknownException();
    }
}

// For the name AutoSMS and the version 1.0 this gives /SettingsData/AutoSMS [@Version="1.0"]. An
// element with another version is not matched, and LoadEnvelope reports NoElement.
CStringW CStream::ElementXPath() const
{
    // The blank before the predicate is part of the stored selection.
    return CStringW(ItemElementPath(m_name.view())) + u" [@Version=\"" + m_version + u"\"]";
}

HRESULT CStream::LoadEnvelope(const CStringW& streamName)
{
    CComPtr<IXMLDOMDocument2> document = NewDocument();
    VARIANT_BOOL loaded = VARIANT_FALSE;
    const HRESULT hr = document->load(CComVariant(static_cast<IUnknown*>(m_storageStream.p)), &loaded);
    CheckXml(hr);
    // For text that is not well-formed, load answers S_FALSE, which CheckXml lets through; the
    // details are therefore taken from the parse error.
    if (hr != S_OK || loaded != VARIANT_TRUE) {
        CComPtr<IXMLDOMParseError> error;
        CheckXml(document->get_parseError(&error));
        CComBSTR reason, source;
        LONG line = 0, position = 0, code = 0;
        CheckXml(error->get_reason(&reason));
        CheckXml(error->get_srcText(&source));
        CheckXml(error->get_line(&line));
        CheckXml(error->get_linepos(&position));
        CheckXml(error->get_errorCode(&code));
        return ReportStreamError(GetLog(), StreamError::NotWellFormed, streamName, reason.view(), source.view(), line, position, code);
    }

    const CStringW xpath = ElementXPath();
    CComPtr<IXMLDOMNode> element;
    CheckXml(document->selectSingleNode(CComBSTR(xpath.GetString()), &element));
    if (!element)
        return ReportStreamError(GetLog(), StreamError::NoElement, xpath);

    // The payload is the text of the element's first child, its CDATA section; an element
    // without any child holds an empty payload.
    CComPtr<IXMLDOMNode> first;
    CheckXml(element->get_firstChild(&first));
    CComBSTR text;
    if (first)
        CheckXml(first->get_text(&text));
    std::string payload = platform::to_narrow(text.view());
    // The payload in memory ends with a line feed whether or not the stored text does; an empty
    // one becomes a single line feed.
    if (!payload.ends_with('\n'))
        payload += '\n';
    WriteAll(m_payloadStream, payload.data(), static_cast<ULONG>(payload.size()));
    return S_OK;
}

// Copies from the current position of the source, so the caller rewinds it first where needed. A
// read of zero bytes is the end; the S_FALSE that CMemoryStream gives there is a success code and
// does not throw.
void CStream::CopyRawPayload(IStream* from, IStream* to)
{
    BYTE piece[kCopyPiece];
    for (;;) {
        ULONG read = 0;
        ThrowIfFailed(from->Read(piece, kCopyPiece, &read));
        if (read == 0)
            return;
        WriteAll(to, piece, std::min(read, kCopyPiece));
    }
}

// Starts at the payload's current position and relies on the rewind in Close.
CStringA CStream::PayloadText()
{
    std::string text;
    char piece[kPayloadPiece];
    for (;;) {
        ULONG read = 0;
        ThrowIfFailed(m_payloadStream->Read(piece, kPayloadPiece, &read));
        if (read == 0)
            return CStringA(std::move(text));
        read = std::min(read, kPayloadPiece);
        // A zero at offset 100 of a full piece drops bytes 100 to 510, and the text goes on with
        // byte 511. Another piece size would thus change what is stored for a payload that holds
        // zeros.
        text.append(piece, std::find(piece, piece + read, '\0'));
    }
}

void CStream::SaveEnvelope()
{
    CComPtr<IXMLDOMDocument2> document = NewDocument();
    CheckXml(document->put_preserveWhiteSpace(VARIANT_TRUE));
    SettingsFrame frame;
    CheckXml(AddSettingsFrame(document, kDeclaration, CItemIdentity{m_name, m_version}, frame));
    CComPtr<IXMLDOMCDATASection> payload;
    CheckXml(document->createCDATASection(CComBSTR(platform::to_wide(PayloadText().view())), &payload));
    // Has to be the first node under the item element, because LoadEnvelope takes the payload from
    // the first child.
    CheckXml(frame.item->appendChild(payload, nullptr));

    CheckXml(document->save(CComVariant(static_cast<IUnknown*>(m_storageStream.p))));
}

// Answers true only when a stream was attached and, if it was written to, its bytes were saved.
// After a failed save m_written is still set, so a later Close, the destructor's included, tries
// again.
bool CStream::Close()
{
    if (!m_storageStream || !m_payloadStream)
        return false;
    try {
        if (FAILED(DropReadAhead()))
            return false;
        if (m_written) {
            Rewind(m_payloadStream);
            Rewind(m_storageStream);
            if (m_envelope)
                SaveEnvelope();
            else
                CopyRawPayload(m_payloadStream, m_storageStream);
            // Has to follow the save directly, as the position then marks the new end: 300 bytes
            // written over 500 would otherwise keep the last 200 old ones.
            CutAtPosition(m_storageStream);
            // A virtual call: for a CINIStream it runs that class's Commit, which writes nothing
            // more because its Close has already stored the lines and cleared m_dirty.
            Commit();
        }
    } catch (...) {
        return false;  // nothing reported; everything stays attached
    }
    Detach();
    return true;
}

// Makes the object ready for another Create or Open; its name and version stay.
void CStream::Detach()
{
    m_storageStream.Release();
    m_payloadStream.Release();
    m_storage.Release();
    m_written = false;
    m_readAhead.clear();
    m_readNext = 0;
}

// Moves the payload back over the bytes fetched but not handed out: with 4096 fetched and 100
// used, by -3996. With nothing unread there is no seek.
HRESULT CStream::DropReadAhead()
{
    const std::size_t unread = m_readAhead.size() - m_readNext;
    m_readAhead.clear();
    m_readNext = 0;
    if (unread == 0 || !m_payloadStream)
        return S_OK;
    LARGE_INTEGER back{};
    back.QuadPart = -static_cast<LONGLONG>(unread);
    return m_payloadStream->Seek(back, STREAM_SEEK_CUR, nullptr);
}

// Called when the buffer is used up, so no unread byte is overwritten. A success that leaves the
// buffer empty tells ReadLine that the payload has ended.
HRESULT CStream::FillReadAhead()
{
    m_readAhead.resize(kReadAheadPiece);
    m_readNext = 0;
    ULONG read = 0;
    const HRESULT hr = m_payloadStream->Read(m_readAhead.data(), kReadAheadPiece, &read);
    m_readAhead.resize(FAILED(hr) ? 0 : std::min(read, kReadAheadPiece));
    return hr;
}

HRESULT CStream::Read(void* buffer, ULONG size, ULONG* read)
{
    if (!buffer || !read || !m_storageStream || !m_payloadStream)
        return ReportStreamError(GetLog(), StreamError::NoStream);
    if (HRESULT hr = DropReadAhead(); FAILED(hr))
        return hr;
    return m_payloadStream->Read(buffer, size, read);
}

HRESULT CStream::Write(const void* buffer, ULONG size, ULONG* written)
{
    // Set ahead of the checks, so an attempt that fails also makes Close save the payload.
    m_written = true;
    if (!buffer || !written || !m_storageStream || !m_payloadStream)
        return ReportStreamError(GetLog(), StreamError::NoStream);
    if (HRESULT hr = DropReadAhead(); FAILED(hr))
        return hr;
    return m_payloadStream->Write(buffer, size, written);
}

HRESULT CStream::Seek(LONGLONG offset, DWORD origin, ULONGLONG* newPosition)
{
    if (!m_payloadStream)
        return ReportStreamError(GetLog(), StreamError::NoStream);
    // A move relative to the current position must count from the caller's place: after one
    // 10-byte line out of a 4096-byte fill, the payload stands at 4096 and the caller at 10.
    if (HRESULT hr = DropReadAhead(); FAILED(hr))
        return hr;
    LARGE_INTEGER move{};
    move.QuadPart = offset;
    ULARGE_INTEGER position{};
    const HRESULT hr = m_payloadStream->Seek(move, origin, &position);
    if (newPosition && SUCCEEDED(hr))
        *newPosition = position.QuadPart;
    return hr;
}

// Reaches only the memory payload, for which CMemoryStream answers E_NOTIMPL. The bytes go into
// the storage's stream in Close.
HRESULT CStream::Commit()
{
    if (!m_payloadStream)
        return ReportStreamError(GetLog(), StreamError::NoStream);
    return m_payloadStream->Commit(STGC_DEFAULT);
}

HRESULT CStream::CutPayload()
{
    if (!m_payloadStream)
        return ReportStreamError(GetLog(), StreamError::NoStream);
    try {
        // The cut is made at the payload's real position, which after a ReadLine may lie beyond
        // the last line handed out.
        ThrowIfFailed(DropReadAhead());
        CutAtPosition(m_payloadStream);
        return S_OK;
    } catch (const Qel::CHrException& e) {
        return e.GetHResult();
    }
}

// Gives the size of the payload, not of the envelope around it, and leaves size untouched when it
// returns false.
bool CStream::GetSize(ULONGLONG& size)
{
    if (!m_storageStream || !m_payloadStream)
        return false;
    STATSTG stat{};
    if (FAILED(m_payloadStream->Stat(&stat, STATFLAG_NONAME)))
        return false;
    size = stat.cbSize.QuadPart;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Text aids

HRESULT CStream::WriteString(const CStringA& text)
{
    ULONG written = 0;
    return Write(text.GetString(), static_cast<ULONG>(text.GetLength()), &written);
}

HRESULT CStream::WriteLine(const CStringA& text)
{
    try {
        // The feed is joined to a copy of the text, so line and feed go out in one write.
        return WriteString(text + '\n');
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CStream::WriteHexByte(BYTE value)
{
    try {
        std::string text;
        // The byte 10 becomes "0A,", the three characters per byte that ReadHexLine steps by.
        hextext::AppendUpper(text, value);
        return WriteString(CStringA(text + ','));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CStream::WriteHexWord(WORD value)
{
    try {
        // High byte first: 0x1A2B becomes "1A,2B,".
        return WriteString(CStringA(platform::format("%02X,%02X,", value >> 8, value & 0xFF)));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CStream::WriteHexLine(const BYTE* bytes, ULONG count)
{
    try {
        // A null pointer is accepted with a count of 0 and gives an empty line.
        if (!bytes && count > 0)
            return ReportStreamError(GetLog(), StreamError::NoStream);
        std::string line;
        line.reserve(std::size_t{count} * 3);
        for (ULONG i = 0; i < count; ++i) {
            hextext::AppendUpper(line, bytes[i]);
            line += ',';
        }
        return WriteLine(CStringA(line));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// Gathers one line over as many fills as it takes. The text "a", a feed and "b" gives "a" and then
// "b" with end true; a text that finishes with a feed gives a last empty line with end true.
HRESULT CStream::ReadLine(CStringA& text, bool* end)
{
    try {
        if (end)
            *end = false;
        text.Empty();
        if (!m_payloadStream)
            return ReportStreamError(GetLog(), StreamError::NoStream);
        std::string& line = text.str();
        for (;;) {
            if (m_readNext == m_readAhead.size()) {
                if (HRESULT hr = FillReadAhead(); FAILED(hr))
                    return hr;
                if (m_readAhead.empty()) {
                    if (end)
                        *end = true;
                    return S_OK;
                }
            }
            const std::size_t feed = m_readAhead.find('\n', m_readNext);
            const std::size_t stop = feed == std::string::npos ? m_readAhead.size() : feed;
            line.append(m_readAhead, m_readNext, stop - m_readNext);
            m_readNext = stop;
            if (feed != std::string::npos) {
                ++m_readNext;
                // Tested on the gathered line and not in the buffer, since the carriage return and
                // its line feed may arrive in different fills.
                if (line.ends_with('\r'))
                    line.pop_back();
                return S_OK;
            }
        }
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CStream::ReadHexLine(BYTE* buffer, ULONG size, ULONG* count)
{
    if (!count || (!buffer && size > 0))
        return ReportStreamError(GetLog(), StreamError::NoStream);
    CStringA line;
    const HRESULT hr = ReadLine(line);
    if (FAILED(hr))
        return hr;
    // Every third character starts a number of at most two hexadecimal digits ("%02X" of the
    // writer, so the last needs no comma), after blanks, ended by its comma or the line's end;
    // nothing but blanks left is the end. A piece that is not such a number is damage, never
    // a byte.
    *count = 0;
    const std::string_view text = line.view();
    // "0A,FF" gives 10 at offset 0 and 255 at offset 3. ReadLine has already taken the whole line,
    // so when the buffer fills up first, the next call still starts on the following line.
    for (std::size_t i = 0; i < text.size() && *count < size; i += 3) {
        std::size_t next = text.find_first_not_of(" \t\r\n\v\f", i);
        if (next == std::string_view::npos)
            break;
        unsigned value = 0;
        std::size_t digits = 0;
        for (; digits < 2 && next < text.size() && hextext::DigitValue(text[next]) >= 0; ++digits, ++next)
            value = value * 16 + static_cast<unsigned>(hextext::DigitValue(text[next]));
        // "0G," is refused because a G follows its only digit. The count returns to 0 so that
        // bytes stored before the damage are not taken for a result.
        if (digits == 0 || (next < text.size() && text[next] != ',')) {
            *count = 0;
            return ReportStreamError(GetLog(), StreamError::NotHex, m_name, platform::to_wide(text.substr(i, 2)),
                                     static_cast<LONG>(i));
        }
        buffer[(*count)++] = static_cast<BYTE>(value);
    }
    return hr;
}

// ---------------------------------------------------------------------------------------------
// CFeature

CFeature::CFeature(ISubsystemAccess* access, const CStringW& name, const CStringW& version)
    : m_access(access), m_name(name), m_version(version)
{
    AttachLogThroughAccess(*this, m_access);
}

// A storage already held is committed and released before the new one is taken. Passing null just
// lets go of the current one.
bool CFeature::SetStorage(IStorage* storage)
{
    if (m_storage)
        ReleaseStorage();
    m_storage = storage;
    return true;
}

// Streams in this storage have to be closed first: their bytes reach it in Close, and this commit
// covers only what has arrived by then.
bool CFeature::ReleaseStorage()
{
    if (!m_storage)
        return false;
    m_storage->Commit(STGC_DEFAULT);
    m_storage.Release();
    return true;
}

// Runs before the stream is attached, so that errors met while creating or opening it already go
// to the log reached through m_access.
HRESULT CFeature::Prepare(CStream* stream)
{
    if (!stream)
        return ReportStreamError(GetLog(), StreamError::NoStream);
    stream->SetNameAndVersion(m_name, m_version);
    AttachLogThroughAccess(*stream, m_access);
    return S_OK;
}

HRESULT CFeature::CreateStream(const CStringW& streamName, CStream* stream)
{
    if (HRESULT hr = Prepare(stream); FAILED(hr))
        return hr;
    // Without a storage set, m_storage is null and the stream reports NoStream.
    return stream->Create(streamName, m_storage);
}

HRESULT CFeature::OpenStream(const CStringW& streamName, CStream* stream)
{
    if (HRESULT hr = Prepare(stream); FAILED(hr))
        return hr;
    return stream->Open(streamName, m_storage);
}
