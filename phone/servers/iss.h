// The phone's ISA-settings server (resource 0xA7), as far as the operator variant goes: the
// import of the variant defaults from the settings files that a file transfer has put into the
// phone's settings folder beforehand.
//
//   0x04: nothing after the message id      0x05: 10 status, 11-13 zeros
//
// The import takes every file of the settings folder whose name ends in ".wbxml" (in any
// letter case), in the store's order. Each must be a WBXML document (its first byte the WBXML
// version, 0x01 to 0x03). When all are, the server takes them (status 0; a folder without
// one imports nothing and succeeds too); when one is not, it takes none, writes the reasons
// into its import log in the same folder, one line each, and answers status 1. Statuses tests
// force change nothing and write no log.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "phone/filestore.h"
#include "phone/servers/state_server.h"

namespace phone {

struct IssState {
    std::vector<std::u16string> imported;  // the names of the files the last import took
    bool operator==(const IssState&) const = default;
};

class IssServer final : public StateServer<IssState> {
public:
    using StateType = IssState;
    static constexpr const char* kSectionName = "VariantSettings";
    static constexpr BYTE kResource = 0xA7;
    static constexpr BYTE kObjectId = 0x4C;
    static constexpr IsiVersion kDefaultVersion{1, 1};

    static constexpr BYTE kImportVariantDefaults = 0x04;
    static constexpr BYTE kImportFailed = 1;
    static constexpr char16_t kSettingsFolder[] = u"C:\\predefhiddenfolder\\predefisasettings";
    static constexpr char16_t kImportLog[] = u"C:\\predefhiddenfolder\\predefisasettings\\ISM_error.log";

    IssServer(IssState state, IsiVersion version, std::shared_ptr<FileStore> files)
        : StateServer({kResource, version, false, kObjectId}, std::move(state)), m_files(std::move(files))
    {
    }

    std::vector<Frame> Handle(const Frame& request) override;

private:
    BYTE Import();

    std::shared_ptr<FileStore> m_files;
};

// The server's section of the phone profile; without one, nothing imported.
//
//     <VariantSettings><Imported Name="operator.wbxml"/></VariantSettings>
using IssSection = ServerSection<IssServer>;

}  // namespace phone
