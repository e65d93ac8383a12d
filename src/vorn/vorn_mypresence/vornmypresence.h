// The presence service: the user's own presence records, kept as the entries of the phonebook
// server's memory 29 (0x1D), and moved between the phone and two text forms.
//
// The INI form, a section "MyPresence" of a CINIStream, which the MyPresence item stores:
//
//     PresenceCount = 2
//     PresenceStatus_0 = 1            the records counted from 0, five keys each
//     PublishingLevel_0 = 2
//     Instance_0 = 1
//     Category_0 = 0
//     StatusMessage_0 = 00480069      four upper-case hex digits per UCS-2 character
//     ...
//
// The settings-file form, a text file that the product verification and the settings-file
// operations use (key words read in any case; a record ends with its StatusMessage line):
//
//     [MY PRESENCE #7527091D-4927-11D5-AD57-00508BCD726B]
//     PresenceCount = 2
//     PresenceStatus = 1
//     PublishingLevel = 2
//     Instance = 1
//     Category = 0
//     StatusMessage = 00480069       lower-case hex digits
//     ...
//
// On the phone a record is one entry: the location header for memory 29 and one presence
// sub-block (type 0x3A: 4 0x80, 5 status, 6 publishing level, 7 the message's byte length
// with its 0 character, 8-11 instance, 12-15 category, the message as UCS-2 with its 0
// character, zeros to a multiple of 4). A status message holds at most 126 characters (the
// most its length byte can count); a longer stored one is cut to that, and the cut logged.
// A stored value must have its field's form: a status and a publishing level 0 to 255, an
// instance and a category 32-bit signed numbers, a message groups of four hex digits.
//
// A restore reads and checks the whole stored text and makes every entry before it empties
// memory 29: a text it cannot read leaves the phone's records as they were. Every operation
// answers 0 or a failure code and leaves its text in the error holder.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "trav/msggarbage.h"
#include "vorn/settingsbase.h"
#include "vorn/uisettingsbase.h"

class CINIStream;

struct MyPresenceStruct {
    BYTE PresenceStatus = 0;
    BYTE PublishingLevel = 0;
    LONG Instance = 0;
    LONG Category = 0;
    std::u16string StatusMessage;
    bool operator==(const MyPresenceStruct&) const = default;
};
using MyPresenceList = std::vector<MyPresenceStruct>;

class CVornMyPresence : public CMsgGarbage, public CVornUiSettingsBase, public CVornSettingsBase {
public:
    static constexpr BYTE kPresenceMemory = 0x1D;
    static constexpr DWORD kSettingsKind = 36000;
    static constexpr std::size_t kMaxStatusMessage = 126;
    static constexpr char kSection[] = "MyPresence";
    static constexpr char kLabelName[] = "MY PRESENCE";
    static constexpr char kLabelId[] = "7527091D-4927-11D5-AD57-00508BCD726B";

    // The error the product verification raises when it cannot open its settings file.
    enum EnumProductVericationErrorCodes : LONG { CannotOpenSettingsFile = static_cast<LONG>(0x80042104) };

    explicit CVornMyPresence(IDLogInterface* log);

    // The item's two operations: phone to the INI form, and the INI form to the phone.
    LONG VornMyPresenceBackupToXml(CINIStream* stream);
    LONG VornMyPresenceRestoreFromXml(CINIStream* stream);

    using CVornSettingsBase::ExecuteProductVerification;
    // When `settingsFile` holds the presence label, appends the phone's records to `outputFile`.
    LONG ExecuteProductVerification(const char* settingsFile, const char* outputFile) override;
    LONG ExecuteFileToPhone(const char* file, DWORD kind) override;
    LONG ExecutePhoneToFile(const char* file, DWORD kind) override;

    // Reads the phone's records and writes them out: mode 1 writes the file anew, another
    // appends to it; the stream form writes the INI keys.
    LONG VornMyPresenceFromPhoneToFile(const char* file, DWORD mode);
    LONG VornMyPresenceFromPhoneToFile(CINIStream* stream, DWORD mode);
    LONG VornMyPresenceSaveToFile(const MyPresenceList& records, const char* file, DWORD mode);
    LONG VornMyPresenceSaveToFile(const MyPresenceList& records, CINIStream* stream);
    // Reads and checks every record of the text.
    LONG VornMyPresenceLoadFromFile(const char* file, MyPresenceList& records);
    LONG VornMyPresenceLoadFromFile(CINIStream* stream, MyPresenceList& records);

    // The phone steps.
    LONG VornMyPresenceStateQuery(DWORD value, BYTE* state);
    LONG VornMyPresenceReadPresenceCount(WORD* count);
    LONG VornMyPresenceReadPresencies(WORD count, MyPresenceList& records);
    LONG VornMyPresenceReadPresency(WORD location, std::span<BYTE> buffer);
    LONG VornMyPresenceWriteToPhone(const std::vector<std::vector<BYTE>>& entries);
    LONG VornClearMyPresenceDataFromPb();

    // The entry of a record, and the record of a read entry (the reply's data from byte 0).
    static std::vector<BYTE> ConvertStructToMsg(const MyPresenceStruct& record);
    LONG ExtractMsgToStruct(std::span<const BYTE> buffer, MyPresenceStruct& record);
    // The message's big-endian 16-bit characters in host order, up to its 0 character.
    static std::u16string SwapByte(std::span<const BYTE> bytes);

    // A settings-file line without its leading blanks and control characters (7 to 13).
    static std::string VornProcessString(std::string_view line);
    // The kind of a settings-file line, and its value (the text after its last '='; a line
    // without '=' leaves `value` as it was).
    enum class LineType : WORD {
        Label = 0, Count = 1, Status = 2, Level = 3, Instance = 4, Category = 5, Message = 6, Unknown = 0xFF
    };
    LineType GetVariableTypeFromBuffer(std::string_view line, std::string& value);

    // A line of a settings file, and whether its line end followed it.
    struct SettingsLine {
        std::string_view text;
        bool ended;
    };

private:
    // Writes the entries once memory 29 is emptied.
    LONG ReplaceOnPhone(const MyPresenceList& records);
    LONG ReadAll(MyPresenceList& records);
    LONG ReadSettingsLines(const std::vector<SettingsLine>& lines, MyPresenceList& records);
    // Runs `body` and turns what escapes it into a code: std::bad_alloc 0x80041003.
    template <class Body>
    LONG Guarded(Body&& body);
};
