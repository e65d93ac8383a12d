// Replies to the hand-built message layer from outside: the link hands out the input's
// frames while one object of the older phonebook-server, the permanent-memory and the FMAN
// and File2 file-manager messages waits for its replies, each request taking the next UTID.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "commlib/test_link.h"
#include "fuzz/frames.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/test_support.h"
#include "trav/msgfilemanager.h"
#include "trav/msgminfile2.h"
#include "trav/msgphonebook.h"
#include "trav/msgpm.h"

namespace {

constexpr char16_t kLinkKey[] = u"HKEY_LOCAL_MACHINE\\Software\\Velmora\\QEL\\Communication API";

void UseTheProgramsLibrary()
{
    static const bool done = [] {
        platform::test::SetRegistryValue(kLinkKey, u"StreamsDll", test_support::program_folder_backslashed());
        return true;
    }();
    (void)done;
}

// The message classes on one stream, whose object-id filter is off so that every frame
// reaches them.
class Messages : public CMsgPhonebook, public CMsgPM, public CMsgFileManager, public CMsgMinFile2 {
public:
    Messages() : CMsgBase(nullptr), CMsgPhonebook(nullptr), CMsgPM(nullptr), CMsgFileManager(nullptr), CMsgMinFile2(nullptr) {}
    void TakeEveryFrame() { m_pQelCommunication->EnableObjectIdFilter(0); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    UseTheProgramsLibrary();
    static platform::ScopedVirtualClock clock;  // time-outs pass at no cost
    auto link = olktest::TestLink::Create();
    for (auto frame : fuzz::Frames({data, size}))
        link->Deliver(olktest::Bytes(frame.begin(), frame.end()));
    Messages messages;
    if (messages.SetIKvtConnection(link->GetUnknown()) != 0)
        std::abort();  // the program's library is there and takes the link
    messages.TakeEveryFrame();
    messages.SetTimeout(1);

    CVoiceMailboxNumber number;
    DWORD status = 0;
    messages.MsgVoiceMailboxNumberRead(1, 0, 1, &number, &status);
    messages.MsgVoiceMailboxNumberWrite(1, 0, &number, 1, &status);
    BYTE entryStatus = 0;
    messages.MsgPhonebookReadEntry(4, 1, 0, 1, 2, 14, 0, 1, &entryStatus);
    std::vector<BYTE> record(2500);
    BYTE pmStatus = 0;
    messages.RecordRead(0x37, 0, 100, static_cast<DWORD>(record.size()), record.data(), &pmStatus);
    DWORD recordSize = 0;
    messages.RecordSizeQuery(0x37, 0, &recordSize, &pmStatus);
    messages.MsgPmGrpReservationQuery(0x37, &recordSize, &pmStatus);

    CFileHeaderRecord header(3);
    messages.MsgGetHeader(header);
    CItemList folders;
    messages.MsgQueryFolderPath(3, folders);
    CItemList matches;
    messages.MsgSearchForMatchingFiles(0x10001, u"x.jpg", matches);
    DWORD handle = 0;
    WORD crc = 0;
    DWORD itemId = 0;
    BYTE file2Status = 0;
    WCHAR16 path[260];
    messages.MsgMinFile2FileOpen(0, 1, u"C:\\x.jpg", &handle, &file2Status);
    messages.MsgMinFile2CRCCalculation(handle, &crc, &file2Status);
    messages.MsgMinFile2FileClose(handle, &file2Status);
    messages.MsgMinFile2GetItemIdFromPath(u"C:\\x.jpg", &itemId, &file2Status);
    messages.MsgMinFile2GetPathFromItemId(itemId, path, std::size(path), &file2Status);
    return 0;
}
