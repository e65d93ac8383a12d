// The item streams: every data item keeps its data in one stream of the host's storage. The
// item writes and reads its payload through a CStream, which holds it in a memory stream and
// wraps it, on Close, in the SettingsData envelope:
//
//     <?xml version="1.0" encoding="UTF-8" standalone="yes"?>
//     <SettingsData><NAME Version="VERSION"><![CDATA[payload]]></NAME></SettingsData>
//
// The payload is narrow text in the ANSI code page. On Open the element of the stream's name
// and version is selected and its text becomes the payload, with a line feed appended when it
// does not end with one. With the envelope off the payload is stored as raw bytes.
//
// CFeature is the item's side: it holds the item's name, version and storage, and creates or
// opens the item's stream in that storage.
#pragma once

#include <cstddef>
#include <string>

#include "base/errortext.h"
#include "base/exceptions.h"
#include "base/log.h"
#include "kxapi/subsystem.h"
#include "messages/kx_productdata_lib.h"
#include "platform/cstringt.h"
#include "platform/storage.h"

// StreamError (0x841E8001 ... 0x841E8005): generated with their texts from
// messages/kx_productdata_lib.txt.

// The item streams' error report: the text from "kx_productdata_lib.dll", set as error
// information and logged through `log` (may be null). Returns hr.
template <class... Inserts>
HRESULT ReportStreamError(IDLogInterface* log, HRESULT hr, const Inserts&... inserts);

class CStream : public CDiagnosticLogClient<CStream, kLogCategory>, public CErrorHandler<CStream> {
public:
    // The element name of a stream whose name was never set.
    static constexpr char16_t kUnsetName[] = u"NodeNameHasNotBeenSet";
    // The declaration of the envelope document.
    static constexpr char16_t kDeclaration[] = u"version='1.0' encoding='UTF-8' standalone='yes'";

    CStream();
    virtual ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    // Opens the storage's stream and loads the payload from it. Storage failures (a missing
    // stream) come back as their own HRESULTs.
    virtual HRESULT Open(const CStringW& name, IStorage* storage);
    // Creates (or replaces) the storage's stream; the payload starts empty and is saved on
    // Close. Storage failures are thrown as Qel::CHrException.
    virtual HRESULT Create(const CStringW& name, IStorage* storage);
    // The payload.
    virtual HRESULT Read(void* buffer, ULONG size, ULONG* read);
    virtual HRESULT Write(const void* buffer, ULONG size, ULONG* written);
    virtual HRESULT Seek(LONGLONG offset, DWORD origin, ULONGLONG* newPosition = nullptr);
    // The payload stream's commit (a memory stream: E_NOTIMPL).
    virtual HRESULT Commit();
    // Saves the payload when it was written, then releases the streams and the storage. False
    // when nothing was open, or when saving failed: then everything stays attached.
    virtual bool Close();
    // The payload's size; false when no stream is open.
    virtual bool GetSize(ULONGLONG& size);

    void SetNameAndVersion(const CStringW& name, const CStringW& version);

    // Text aids over the payload. WriteString and ReadHexLine let exceptions pass; the others
    // answer E_OUTOFMEMORY for any exception.
    HRESULT WriteString(const CStringA& text);
    HRESULT WriteLine(const CStringA& text);
    HRESULT WriteHexByte(BYTE value);                       // "%02X,"
    HRESULT WriteHexWord(WORD value);                       // "%02X,%02X,", high byte first
    HRESULT WriteHexLine(const BYTE* bytes, ULONG count);   // "%02X," per byte, then a line feed
    // The next line without its line feed (and a carriage return before it). At the end of
    // the payload `end` (may be null) is set and the text holds what followed the last line feed.
    HRESULT ReadLine(CStringA& text, bool* end = nullptr);
    // The next line's "%02X," numbers, at most `size` of them; past the end: none and S_OK.
    // A piece that is not hexadecimal is damage: 0x841E8006 naming it, with the count 0.
    HRESULT ReadHexLine(BYTE* buffer, ULONG size, ULONG* count);

protected:
    explicit CStream(bool envelope);
    // Whether a storage stream is attached (between Create or Open and Close).
    bool IsAttached() const { return m_storageStream && m_payloadStream; }
    // Cuts the payload at its position, after a rewrite that may be shorter than the old text.
    HRESULT CutPayload();

private:
    HRESULT LoadEnvelope(const CStringW& streamName);
    void SaveEnvelope();
    void CopyRawPayload(IStream* from, IStream* to);
    CStringA PayloadText();
    CStringW ElementXPath() const;
    void Detach();
    // ReadLine reads the payload ahead in pieces; every other use of the payload stream first
    // puts its position back to the end of the last line read.
    HRESULT FillReadAhead();
    HRESULT DropReadAhead();

    CComPtr<IStream> m_storageStream;
    CComPtr<IStream> m_payloadStream;
    CComPtr<IStorage> m_storage;
    CStringW m_name = kUnsetName;
    CStringW m_version;
    bool m_envelope = true;
    bool m_written = false;
    std::string m_readAhead;    // payload bytes read past the position the item sees
    std::size_t m_readNext = 0;  // the first of them not yet taken
};

// The stream class the items build; the second constructor switches the envelope.
class CStreamEx : public CStream {
public:
    CStreamEx() : CStream(true) {}
    explicit CStreamEx(bool envelope) : CStream(envelope) {}
    ~CStreamEx() override = default;
};

class CFeature : public CDiagnosticLogClient<CFeature, kLogCategory>, public CErrorHandler<CFeature> {
public:
    CFeature() = default;
    // The access is not counted: the host keeps it alive. Attaches the log client through it.
    CFeature(ISubsystemAccess* access, const CStringW& name, const CStringW& version);
    virtual ~CFeature() = default;

    // Holds the storage, committing and releasing one held before. Always true.
    bool SetStorage(IStorage* storage);
    // Commits (the result is not looked at) and releases the storage; false when none is held.
    bool ReleaseStorage();
    // Give the stream the item's name and version and the feature's log, then create or open
    // it in the held storage.
    HRESULT CreateStream(const CStringW& streamName, CStream* stream);
    HRESULT OpenStream(const CStringW& streamName, CStream* stream);
    HRESULT CreateStream(const CStringA& streamName, CStream* stream) { return CreateStream(CStringW(streamName), stream); }
    HRESULT OpenStream(const CStringA& streamName, CStream* stream) { return OpenStream(CStringW(streamName), stream); }

    const CStringW& GetName() const { return m_name; }

private:
    HRESULT Prepare(CStream* stream);

    CComPtr<IStorage> m_storage;
    ISubsystemAccess* m_access = nullptr;
    CStringW m_name;
    CStringW m_version;
};

const std::string& GetItemStreamsMessageDllPath();

// The description of a failure: the thread's error information its source set, or the
// system's text of `hr`.
std::u16string DescriptionOf(HRESULT hr);

template <class... Inserts>
HRESULT ReportStreamError(IDLogInterface* log, HRESULT hr, const Inserts&... inserts)
{
    const platform::MessageInsert list[] = {platform::MessageInsert(inserts)..., platform::MessageInsert(0)};
    return FormatErrorInfo(hr, 0, GetItemStreamsMessageDllPath().c_str(), MessageInserts(list, sizeof...(Inserts)), log);
}
