// Replies to the hand-built message layer from outside: the link hands out the input's
// frames while one object of both phonebook-server interfaces, the permanent-memory, the
// FMAN and File2 file-manager, the settings, clock and presence-state messages waits for its
// replies, each request taking the next UTID.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "trav_link.h"
#include "platform/clock.h"
#include "trav/msgfilemanager.h"
#include "trav/msggarbage.h"
#include "trav/msgminfile2.h"
#include "trav/msgphonebook_new.h"
#include "trav/msgphonebook_old.h"
#include "trav/msgpm.h"
#include "trav/msgsett.h"
#include "trav/msgtime.h"

namespace {

// The message classes on one stream, each frame reaching them (fuzz::Listening).
class Messages : public CMsgPhonebook,
                 public CMsgPhoneBook,
                 public CMsgPM,
                 public CMsgFileManager,
                 public CMsgMinFile2,
                 public CMsgSett,
                 public CMsgTime {
public:
    Messages()
        : CMsgBase(nullptr), CMsgPhonebook(nullptr), CMsgPhoneBook(nullptr), CMsgPM(nullptr), CMsgFileManager(nullptr),
          CMsgMinFile2(nullptr), CMsgSett(nullptr), CMsgTime(nullptr)
    {
    }
};

// The presence-state query, on a link of its own that hands out the input's frames again: its
// phonebook messages are a virtual base, which it makes itself.
class Presence : public CMsgGarbage {
public:
    template <class Link>
    explicit Presence(Link& link) : CMsgBase(nullptr), CMsgPhoneBook(nullptr), CMsgGarbage(nullptr)
    {
        if (SetIKvtConnection(link->GetUnknown()) != 0)
            std::abort();
        m_pQelCommunication->EnableObjectIdFilter(0);
        SetTimeout(1);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static platform::ScopedVirtualClock clock;  // time-outs pass at no cost
    auto link = fuzz::LinkDelivering({data, size});
    fuzz::Listening<Messages> messages(link);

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

    // Last, so that the seeds of the messages above keep their UTIDs.
    WORD valueLength = 0;
    std::vector<BYTE> value;
    BYTE settingStatus = 0;
    messages.ReadValue(0x40, &valueLength, &value, &settingStatus, 0);
    messages.WriteValue(0x40, 1, entry.data(), &settingStatus);
    ClockSettingsRecord clockSettings{};
    messages.MsgReadClockSettings(&clockSettings);
    messages.MsgClockSettingReq(8, 1);
    messages.MsgSetTimeAndDate(2008, 1, 1, 0, 0, 0);

    auto presenceLink = fuzz::LinkDelivering({data, size});
    Presence presence(presenceLink);
    BYTE state = 0, error = 0;
    presence.MsgGarbagePresenceStateQuery(1, &state, &error);
    return 0;
}
