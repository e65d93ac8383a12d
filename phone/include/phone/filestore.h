// The files and folders of the simulated phone, as both phone file-system generations see
// them. Every entry has an FMAN identifier (top four bits clear) and a File2 identifier (one
// of the top four bits set); the file server answers by either, and the host's phone
// file-system service reads and writes the same store.
//
// Paths are the File2 form: the root's name (a drive, "C:"), then the folders and the file,
// joined by backslashes ("C:\Images\x.jpg"). The first root gets the FMAN identifier
// 0x00010001, the folder that FMAN searches start from. A path's names compare without regard
// to ASCII letter case, as on the phone's drives, and keep the case they were made with; the
// name search (Search) compares exactly. A name is refused when it is empty, longer than 255
// units, "." or "..", or holds a control character or one of / : * ? " < > | (a root's name
// may hold its colon).
//
// Every entry carries its flags, its time and, for a file, its bytes and its FMAN header.
#pragma once

#include <array>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/types.h"

namespace phone {

struct FileTime {
    WORD year = 0;
    BYTE month = 0;
    BYTE day = 0;
    BYTE hour = 0;
    BYTE minute = 0;
    BYTE second = 0;
    bool operator==(const FileTime&) const = default;
};

// The flags of an entry that the phone keeps.
struct FileFlags {
    bool readOnly = false;
    bool hidden = false;
    bool system = false;
    bool archive = false;
    bool copyright = false;
    bool operator==(const FileFlags&) const = default;
};

// The FMAN file header: a 32-bit file type and eight bytes, meaningful when valid.
struct FmanHeader {
    bool valid = false;
    DWORD fileType = 0;
    std::array<BYTE, 8> bytes{};  // validation, icon, network access, game settings, network service id, three reserved
    bool operator==(const FmanHeader&) const = default;
};

// Identifiers to give a new entry of the store; 0 takes the next free one of its generation.
struct FileIds {
    DWORD fman = 0;
    DWORD file2 = 0;
    bool operator==(const FileIds&) const = default;
};

class FileStore {
public:
    using Ids = FileIds;
    static constexpr DWORD kFmanRootId = 0x00010001;
    static constexpr DWORD kFirstFile2Id = 0x10000001;
    static constexpr DWORD kGenerationBits = 0xF0000000;  // any set: a File2 identifier
    static constexpr std::size_t kMaxNameUnits = 255;      // per component

    struct Entry {
        std::u16string name;
        bool folder = false;
        DWORD fmanId = 0;
        DWORD file2Id = 0;
        std::vector<BYTE> content;  // replaced through AddFile, which forgets the checksum kept of it
        mutable std::optional<WORD> checksum;  // of the content, kept once computed, as the phone does
        FileTime modified;
        FileFlags flags;
        FmanHeader header;
        Entry* parent = nullptr;  // none for a root
        std::vector<Entry*> children;  // in the order they were made
        std::unordered_map<std::u16string, Entry*> byName;  // the children by their case-folded name
    };

    FileStore() = default;
    FileStore(const FileStore&) = delete;
    FileStore& operator=(const FileStore&) = delete;

    // Adds the folder and the folders above it that are missing; an existing folder is
    // returned as it is (`ids` then applies to nothing). Throws std::invalid_argument for a
    // malformed path, a path through a file, or identifiers taken or of the wrong generation.
    Entry& AddFolder(std::u16string_view path, Ids ids = {});
    // Adds the file (and its missing folders), or replaces an existing file's content,
    // keeping its identifiers. Throws as AddFolder, and when a folder stands at the path.
    Entry& AddFile(std::u16string_view path, std::vector<BYTE> content = {}, Ids ids = {});

    const Entry* Find(std::u16string_view path) const;
    Entry* Find(std::u16string_view path);
    // Removes a file or an empty folder (not a root); false when there is none at the path or
    // the folder is not empty. Its identifiers are not given again.
    bool Remove(std::u16string_view path);
    // The roots (drives), in the order they were made.
    const std::vector<Entry*>& Roots() const { return m_roots; }
    // Every entry, each folder before what it holds, in the order they were added.
    std::vector<const Entry*> Entries() const;
    // The store's checksum of bytes: the 16-bit CRC (polynomial 0x1021, a 32-bit register from
    // 0xFFFF whose top byte indexes the table, no final XOR); "abc" gives 0xA635.
    static WORD Checksum(const std::vector<BYTE>& bytes);
    // The checksum of a file's content, computed on first use and kept.
    static WORD ChecksumOf(const Entry& file);
    const Entry* FindFman(DWORD id) const;
    const Entry* FindFile2(DWORD id) const;

    // The entry's path, as AddFolder and AddFile take it.
    static std::u16string PathOf(const Entry& entry);
    // The entry, its folder, that folder's folder ... up to its root.
    static std::vector<const Entry*> ChainOf(const Entry& entry);
    // The files called `name` in `folder` and in the folders below it, depth first in the
    // order they were added.
    static std::vector<const Entry*> Search(const Entry& folder, std::u16string_view name);

private:
    Entry& Add(std::u16string_view path, bool folder, Ids ids);
    Entry& NewEntry(Entry* parent, std::u16string name, bool folder, Ids ids);
    DWORD TakeFmanId(DWORD wanted);
    DWORD TakeFile2Id(DWORD wanted);

    std::deque<Entry> m_entries;  // stable addresses
    std::vector<Entry*> m_roots;
    std::unordered_map<std::u16string, Entry*> m_rootsByName;  // by case-folded name
    std::map<DWORD, Entry*> m_byFman;
    std::map<DWORD, Entry*> m_byFile2;
    // Below them no identifier is free: identifiers are never given back, so the lowest free
    // one only grows.
    DWORD m_freeFman = kFmanRootId;
    DWORD m_freeFile2 = kFirstFile2Id;
};

}  // namespace phone
