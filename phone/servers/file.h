// The phone's file server (resource 0x6D) over a file store. It answers for both file-system
// generations: FMAN (names, folder paths, headers and name searches by FMAN identifier,
// status 1 on success) and File2 (whole paths by File2 identifier and back, status 0 on
// success). A request too short for its fields gets its reply with the status "bad
// request"; an identifier or path the store does not hold, "not found".
//
// The name search reads the name where the requests of the server's ISI version put it:
// below 14.0 from byte 23 (at most 99 units), from 14.0 after the count byte 23. Either way
// the name ends at its first zero unit; the count byte is not relied on, since requesters
// fill it differently.
#pragma once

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
constexpr BYTE kBadRequest = 0x02;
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

    explicit FileServer(std::shared_ptr<FileStore> store = std::make_shared<FileStore>(), IsiVersion version = kDefaultVersion);

    FileStore& Store() { return *m_store; }
    const std::shared_ptr<FileStore>& SharedStore() const { return m_store; }

    std::vector<Frame> Handle(const Frame& request) override;

private:
    Frame ReadHeader(const Frame& request) const;
    Frame SearchForMatchingFiles(const Frame& request) const;
    Frame QueryFolderPath(const Frame& request) const;
    Frame QueryFolderPathString(const Frame& request) const;
    Frame NameGet(const Frame& request) const;
    Frame FixedIdCreate(const Frame& request) const;
    Frame FileNamePathGet(const Frame& request) const;

    std::shared_ptr<FileStore> m_store;
};

// The server's section of the phone profile. Profiles hold no files yet: a phone without the
// section has the files that the demo's settings name; one with it, the files it lists (none
// yet), or the demo's files too when DemoFiles="1".
//
//     <FileSystem IsiVersion="28.1" DemoFiles="1"/>
struct FileSection final : SectionStateOf<FileSection> {
    static constexpr char kName[] = "FileSystem";
    bool demoFiles = true;
    IsiVersion version = FileServer::kDefaultVersion;
    bool operator==(const FileSection&) const = default;
};

}  // namespace phone
