// The FMAN service of the phone's files: an FMAN file id to its path and a path to its id.
// An FMAN path joins the names of the file's folders and of the file with backslashes, the
// outermost folder (the drive) left out: "Data\Images\x.jpg".
#pragma once

#include <memory>

#include "trav/msgfilemanager.h"

class CVornMinimalFileManager : public virtual CMsgFileManager {
public:
    // The folder the phonebook services search.
    static constexpr DWORD kPhonebookFolder = 0x10001;

    explicit CVornMinimalFileManager(IDLogInterface* log) : CMsgBase(log), CMsgFileManager(log) {}

    // `path` gets a new buffer with the path, the caller's.
    LONG VornGetPathFromItemId(DWORD fileId, std::unique_ptr<WCHAR16[]>& path);
    // The id of the file at `path` among the files of its name in `folderId` and below.
    LONG VornGetItemIdFromPath(DWORD folderId, const WCHAR16* path, DWORD* fileId);
};
