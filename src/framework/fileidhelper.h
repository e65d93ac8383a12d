// Phone file identifiers and paths of both file-system generations, converted by asking the
// phone's file server over a communication stream. An identifier with any of its top four
// bits set is a File2 identifier, otherwise an FMAN one; a path in drive form ("C:\data") is
// a File2 path, any other an FMAN path ("\Images\x.jpg").
//
// File2 gives and takes whole paths. FMAN gives a file's folder path and its name, which are
// joined here, and finds a file only by a search for its name: since the name alone may
// stand for files in other folders, a match counts only when its own path is the path asked
// for. Every failure is thrown (Qel::CHrException, or the standard out-of-range error for a
// search reply too short for what it claims); the out arguments then keep what they held.
#pragma once

#include "comm/stream.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "platform/cstringt.h"
#include "platform/hresult.h"

// FileStatusError (generated from messages/): File2First is File2 status 1, statuses 1 to 26
// in order, then File2Unknown; FManStatus0, FManFirst (status 2; statuses 2 to 25 in order),
// FManStatus255 and FManUnknown (also: a search without exactly one match).

class CFileIdHelper {
public:
    static constexpr int kFManId = 0;
    static constexpr int kFile2Id = 1;

    // Both are borrowed for the helper's life; `log` may be null.
    CFileIdHelper(Qel::Communication::CStream& stream, IDLogInterface* log);

    void GetFilePathFromId(DWORD id, CStringW& path) const;
    // Asks the file server for its version first when the path is an FMAN path, since the
    // search request's layout changed at 14.0.
    void GetFileIdFromPath(const CStringW& path, DWORD& id) const;

    int GetFileIdType(DWORD id) const;
    int GetFileIdType(const CStringW& path) const;

    void GetFilePathFromFile2Id(DWORD id, CStringW& path) const;
    void GetFile2IdFromFilePath(const CStringW& path, DWORD& id) const;
    // The FMAN search for file servers from ISI 14.0 on, and below it.
    void GetFManIdFromFilePath014_000(const CStringW& path, DWORD& id) const;
    void GetFManIdFromFilePath000_000(const CStringW& path, DWORD& id) const;
    void GetFolderPathFromFManId(DWORD id, CStringW& folderPath) const;
    void GetFileNameFromFManId(DWORD id, CStringW& name) const;
    // "\Images\x.jpg" from the folder "Data/Images" and the name "x.jpg".
    void GetFilePathFromFManId(DWORD id, CStringW& path) const;

    static HRESULT File2StatusToHResult(BYTE status);
    static HRESULT FManStatusToHResult(BYTE status);

private:
    enum class SearchLayout { Fixed, Counted };
    void GetFManIdFromFilePath(const CStringW& path, SearchLayout layout, DWORD& id) const;

    Qel::Communication::CStream& m_stream;
    IDLogInterface* m_log;
};
