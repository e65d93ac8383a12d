// Replies to the hand-built message layer from outside: the link hands out the input's
// frames while one object of both phonebook-server interfaces, the permanent-memory and the
// FMAN and File2 file-manager messages waits for its replies, each request taking the next
// UTID.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/trav_link.h"
#include "trav/msgfilemanager.h"
#include "trav/msgminfile2.h"
#include "trav/msgphonebook_new.h"
#include "trav/msgphonebook_old.h"
#include "trav/msgpm.h"

namespace {

// The message classes on one stream, whose object-id filter is off so that every frame
// reaches them.
class Messages : public CMsgPhonebook, public CMsgPhoneBook, public CMsgPM, public CMsgFileManager, public CMsgMinFile2 {
public:
    Messages()
        : CMsgBase(nullptr), CMsgPhonebook(nullptr), CMsgPhoneBook(nullptr), CMsgPM(nullptr), CMsgFileManager(nullptr),
          CMsgMinFile2(nullptr)
    {
    }
    void TakeEveryFrame() { m_pQelCommunication->EnableObjectIdFilter(0); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto link = fuzz::LinkOfFrames({data, size});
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

    std::vector<BYTE> reply(TRAV_DATA_MAX_LEN);
    BYTE serverStatus = 0;
    WORD location = 0;
    WORD count = 0;
    messages.MsgPhoneBookReadEntryNext(0x07, 0xFF, 5, reply, &location, 0, &serverStatus);
    messages.MsgPhoneBookReadSpeedDial(0x07, reply, 2, 0, &serverStatus);
    messages.MsgPhoneBookGetFieldNumber(reply);
    messages.MsgPhoneBookMemoryStatus(5, &count);
    messages.MsgPhoneBookMemoryStatus(0x1D, &count, &serverStatus);
    messages.MsgPhoneBookMemoryReserve(5, 0x1010, 0, &serverStatus);
    std::vector<BYTE> entry(32, 0x01);
    messages.MsgPhoneBookWriteEntry(0x0B, entry.data(), 0, static_cast<SHORT>(entry.size()), &serverStatus);
    messages.MsgPhoneBookDeleteEntry(0x0F, 0xFFFF, 0x18, 0, &serverStatus);
    std::u16string name(20, 0), sip(20, 0), nickname(20, 0);
    DWORD flags = 0, groupStatus = 0, picture = 0;
    messages.MsgReadpoCDatafromPhone(name, nullptr, nullptr, sip, nickname, &flags, &groupStatus, &picture, &location,
                                     1, &serverStatus);
    char productType[16];
    messages.MsgPhoneBookGetProductType(productType);
    return 0;
}
