// The phone's own backup server (resource 0xBA): the content types registered for backup,
// a backup of chosen types into a file of the phone's file store, and a restore from such a
// file. The server does the work itself, and answers a backup or a restore only when it has
// written or read the whole file: after the time it works (AnswerDelayMs, on the platform
// clock).
//
//   0x02: 10-11 filler                0x03: 10 status, 11 count, that many registered types
//   0x04: 10-11 filler, 12-15 type mask, 16-18 filler, 19 count, the path block
//                                     0x05: 10 status, 11 count, meta-information, path
//   0x08: as 0x04                     0x09: 10 status, 11 filler, 12-13 types restored
//
// Blocks: 0 id, 1 filler, 2-3 length of the whole block (a multiple of 4), then
//   id 1 registered type: 4-7 Field1, 8-11 Field2 (both type bits), 12-13 Field3 (the type's
//        data version), 14-15 filler
//   id 2 meta-information: 4-7 the types the file holds, 8-11 the file's size
//   id 8 path: 4-5 units with the terminator, the path in UCS-2 with a zero unit, zeros to 4
//
// The backup file: "VBF1", the 32-bit mask of the types it holds, their 32-bit count, then per
// type its bit, the 32-bit size of its data and the data (all big-endian).
//
// Statuses: 0 done; 4 no usable path block, or a path off the phone's drives or naming a
// folder; 6 (restore) no file at the path; 7 (backup) a file at the path already; 8 (backup)
// a phone without a file store; 10 (restore) a file that is no backup file; 14 (backup) none
// of the asked types registered. Statuses tests force change nothing.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "phone/filestore.h"
#include "phone/servers/state_server.h"

namespace phone {

struct RegisteredType {
    DWORD field1 = 0;
    DWORD field2 = 0;
    WORD field3 = 0;
    bool operator==(const RegisteredType&) const = default;
};

struct BackupServerState {
    std::vector<RegisteredType> types;
    // The phone's data of each type bit, as its backup file carries it; a type without data
    // has no entry.
    std::map<DWORD, std::vector<BYTE>> data;
    DWORD answerDelayMs = 0;  // how long a backup or a restore takes
    bool operator==(const BackupServerState&) const = default;
};

class BackupServer final : public StateServer<BackupServerState> {
public:
    using StateType = BackupServerState;
    static constexpr const char* kSectionName = "BackupServer";
    static constexpr BYTE kResource = 0xBA;
    static constexpr BYTE kObjectId = 0x4B;
    static constexpr IsiVersion kDefaultVersion{2, 0};

    static constexpr BYTE kGetRegisteredTypes = 0x02;
    static constexpr BYTE kBackup = 0x04;
    static constexpr BYTE kRestore = 0x08;

    static constexpr BYTE kBadPath = 4;
    static constexpr BYTE kNoFile = 6;
    static constexpr BYTE kFileExists = 7;
    static constexpr BYTE kNoFileStore = 8;
    static constexpr BYTE kNotABackup = 10;
    static constexpr BYTE kNothingRegistered = 14;

    BackupServer(BackupServerState state, IsiVersion version, std::shared_ptr<FileStore> files)
        : StateServer({kResource, version, false, kObjectId}, std::move(state)), m_files(std::move(files))
    {
    }

    std::vector<Frame> Handle(const Frame& request) override;
    DWORD WorkTime(const Frame& request) const override;

    // The bits of every registered type.
    DWORD RegisteredMask() const;
    // The backup file of the types of `mask`, as the server writes it.
    std::vector<BYTE> BackupFile(DWORD mask) const;

private:
    Frame RegisteredTypes(const Frame& request) const;
    Frame Backup(const Frame& request);
    Frame Restore(const Frame& request);

    std::shared_ptr<FileStore> m_files;
};

// The server's section of the phone profile; without one, no registered type and no data.
//
//     <BackupServer AnswerDelayMs="1500">
//       <Type Field1="0x1" Field2="0x0" Field3="1"/>
//       <Data Type="0x1" Bytes="536574"/>
//     </BackupServer>
using BackupServerSection = ServerSection<BackupServer>;

}  // namespace phone
