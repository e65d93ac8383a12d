// The phone's file server (resource 0x6D) over a file store. It answers for both file-system
// generations: FMAN (names, folder paths, headers and name searches by FMAN identifier,
// status 1 on success) and File2 (whole paths by File2 identifier and back; open, CRC and
// close of a file by its path, status 0 on success). A request too short for its fields gets
// its reply with the status "bad request"; an identifier or path the store does not hold,
// "not found". The ISI messages and the hand-built TRAV messages share these layouts.
//
// The name search reads the name where the requests of the server's ISI version put it:
// below 14.0 from byte 23 (at most 99 units), from 14.0 after the count byte 23. Either way
// the name ends at its first zero unit; the count byte is not relied on, since requesters
// fill it differently. The TRAV form (224 bytes, the name in a 200-byte field from byte 24)
// is read from byte 24 whatever the version.
//
// A file header (0x15) is the fixed part of 232 bytes: the name (100 units), the time, at
// 216 the file's size in bytes, at 224 the FMAN file type, at 232-236 the flags read-only,
// hidden, system, archive and copyright. A file whose FMAN header is valid has a Java-header
// sub-block after it (length 16, type 4, the header's eight bytes).
//
// File2 open (0x72: bytes 10-11 modes, 12-13 the path's byte length with its zero unit, then
// the path) answers a handle at 12-15; CRC (0x66) and close (0x74) take it at 12-15. The CRC
// (at 12-13) is the store's Checksum of the file, which the host's file-system service gives
// too. A path of an identifier (0x85) is counted without a terminator.
#pragma once

#include <map>
#include <memory>

#include "phone/filestore.h"
#include "phone/profile.h"
#include "phone/server.h"

namespace phone {

namespace fman {
constexpr BYTE kOk = 0x01;
constexpr BYTE kNotFound = 0x02;
constexpr BYTE kBadRequest = 0x03;
}  // namespace fman

namespace file2 {
constexpr BYTE kOk = 0x00;
constexpr BYTE kNotFound = 0x01;
constexpr BYTE kBadRequest = 0x02;   // also a handle that is not open ("not a valid file descriptor")
constexpr BYTE kNoSuchFile = 0x06;   // open: no file at the path
}  // namespace file2

class FileServer final : public Server {
public:
    static constexpr BYTE kResource = 0x6D;
    static constexpr BYTE kObjectId = 0x16;
    static constexpr IsiVersion kDefaultVersion{28, 1};
    // From this version on the search request carries a count byte before the name.
    static constexpr IsiVersion kCountedSearchVersion{14, 0};

    // Message ids of the requests; each reply's is one more.
    static constexpr BYTE kReadHeader = 0x14;
    static constexpr BYTE kSearchForMatchingFiles = 0x30;
    static constexpr BYTE kQueryFolderPath = 0x38;
    static constexpr BYTE kQueryFolderPathString = 0x4C;
    static constexpr BYTE kNameGet = 0x4E;
    static constexpr BYTE kFixedIdCreate = 0x82;
    static constexpr BYTE kFileNamePathGet = 0x84;
    static constexpr BYTE kFileOpen = 0x72;
    static constexpr BYTE kFileClose = 0x74;
    static constexpr BYTE kFileCrc = 0x66;

    explicit FileServer(std::shared_ptr<FileStore> store = std::make_shared<FileStore>(), IsiVersion version = kDefaultVersion);

    FileStore& Store() { return *m_store; }
    const std::shared_ptr<FileStore>& SharedStore() const { return m_store; }

    std::vector<Frame> Handle(const Frame& request) override;

    // The files opened and not yet closed, by handle (their File2 identifiers).
    const std::map<DWORD, DWORD>& OpenFiles() const { return m_open; }

private:
    Frame ReadHeader(const Frame& request) const;
    Frame SearchForMatchingFiles(const Frame& request) const;
    Frame QueryFolderPath(const Frame& request) const;
    Frame QueryFolderPathString(const Frame& request) const;
    Frame NameGet(const Frame& request) const;
    Frame FixedIdCreate(const Frame& request) const;
    Frame FileNamePathGet(const Frame& request) const;
    Frame FileOpen(const Frame& request);
    Frame FileClose(const Frame& request);
    Frame FileCrc(const Frame& request) const;
    // The open file of the handle at bytes 12-15; none for a handle not open, or a file gone.
    const FileStore::Entry* OpenFile(const Frame& request) const;

    std::shared_ptr<FileStore> m_store;
    std::map<DWORD, DWORD> m_open;
    DWORD m_nextHandle = 1;
};

// One entry of the store as the profile holds it.
struct StoredEntry {
    std::u16string path;
    bool folder = false;
    FileIds ids;
    FileTime modified;
    FileFlags flags;
    FmanHeader header;
    std::vector<BYTE> content;
    bool operator==(const StoredEntry&) const = default;
};

// The server's section of the phone profile: a phone without the section has the demo's
// files (the two that the demo's settings name and a small tree on the drives C: and E:);
// one with it, the entries it lists, after the demo's files when DemoFiles="1". Each entry is
// one element by its whole path, each folder before what it holds; a drive is a folder of
// one name. File bytes are held in the profile itself, in base64.
//
//     <FileSystem IsiVersion="28.1" DemoFiles="1">
//       <Folder Path="C:" Fman="0x00010001" File2="0x10000001"/>
//       <Folder Path="C:\Data" Fman="0x10" File2="0x10000010" Time="2024-05-01 10:20:30" Flags="Hidden"/>
//       <PhoneFile Path="C:\Data\a.txt" Fman="0x11" File2="0x10000011" Time="..." Flags="ReadOnly Archive"
//                  Header="3 1 0 0 0 0 0 0 0" Content="YWJj"/>
//     </FileSystem>
//
// Flags are the words ReadOnly, Hidden, System, Archive, Copyright; Header the FMAN file
// type and its eight bytes (absent: no valid header); Time and Content may be left out.
// Once the phone's files differ from what its profile made, the profile lists them all.
struct FileSection final : SectionStateOf<FileSection> {
    static constexpr char kName[] = "FileSystem";
    bool demoFiles = true;
    IsiVersion version = FileServer::kDefaultVersion;
    std::vector<StoredEntry> entries;
    bool operator==(const FileSection&) const = default;
};

// The demo's files: the tree of photos, tones, nested, hidden, read-only and system files, an
// empty folder and a file of 3 MiB, whose bytes are made by a fixed rule, the contacts' files
// and those that its settings name. Every file that the demo's data names by an identifier
// keeps a fixed one: the push-to-talk groups' pictures are these two.
void AddDemoFiles(FileStore& store);
inline constexpr DWORD kDemoHolidayFile2Id = 0x10000008;     // C:\Data\Images\Holiday.jpg
inline constexpr DWORD kDemoCameraImageFmanId = 0x0001000A;  // C:\Data\Images\Camera\IMG_0001.jpg
// The entries of a store, as a profile holds them.
std::vector<StoredEntry> StoredEntries(const FileStore& store);

}  // namespace phone
