// The phonebook service: the contacts of one phonebook memory as a list of entry records
// (phonebookstruct.h), what the phone's phonebook can hold, the entries' form on the wire,
// and the passes that read a memory into a list and write a list into a memory, with the
// speed dials, over the phonebook-server messages (trav/msgphonebook_new.h). The contacts
// item owns one and the push-to-talk groups item another.
//
// Every operation returns 0 or a failure: E_POINTER a null argument, E_INVALIDARG a value out
// of range, 0x80041003 no memory, 0x80041004 a missing or unusable item, 0x80041007 a full
// list, 0x8004100C no entry at a location or a bad number or key, 0x80041009 a failed
// exchange, 0x80041028 a phone that wants its security code; the messages' and the file
// services' own statuses pass through. A failure leaves "<operation>;VORN=<code>" pieces in
// the error text. No operation throws.
//
// Bounds of the wire: a text sub-block carries its byte length in one byte and an entry its
// sub-block count in one byte, so the writer cuts every text to kMaxSubBlockCharacters
// whatever the limits allow, and refuses an entry of more than 255 counted sub-blocks or
// more bytes than one request holds.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>

#include "kxapi/phonefilesystem.h"
#include "platform/comptr.h"
#include "trav/msgphonebook_new.h"
#include "trav/msgpm.h"
#include "vorn/uisettingsbase.h"
#include "vorn/vorn_phonebook/phonebookstruct.h"
#include "vorn/vornminfile2.h"
#include "vorn/vornminimalfilemanager.h"

// What the phone's phonebook can hold: set from the capability file through the setters, or
// from the phone by VornPhoneBookGetFieldNumber. Members in the order of their table.
struct PhoneBookCapabilities {
    DWORD maxEntries = 200;
    LONG maxTextItems = 1;
    DWORD maxTextLength = 30;
    DWORD maxNumberLength = 32;
    LONG callerGroups = -1;  // 1 or more: supported
    LONG maxNumbers = 5;
    DWORD maxNameLength = 30;
    LONG maxRingTones = 0;
    DWORD firstNameLength = 30;
    DWORD lastNameLength = 30;
    DWORD formattedNameLength = 30;
    BYTE imagesSupported = 0;
    BYTE videosSupported = 0;
    BYTE ringTonesSupported = 0;
    // m_lContactsLevel: above 2 the e-mail sub-type is read and the document's newer parts
    // are written and read.
    LONG contactsLevel = 2;
    LONG forceVoiceDialDataWrite = 0;
    LONG skipVoiceDialDataWrite = 1;
    LONG skipVoiceDialDataRead = 1;
    BYTE postalAddressText = 0;  // the write pass sets these from the field list
    BYTE extendedAddress = 0;
    BYTE separateNames = 0;  // first and last name instead of the whole name
    BYTE lastNamePronunciation = 0;
    BYTE firstNamePronunciation = 0;
    BYTE formattedName = 0;
    BYTE nickname = 0;
    BYTE company = 0;
    BYTE title = 0;
    BYTE birthday = 0;
    BYTE sipAddress = 0;
    BYTE favourites = 0;
};

// The contacts level that backs up every field the phone holds: 3 when the phone has any
// of the newer fields (nickname, birthday, title, company, SIP address, favourites, ring
// tones), else 2.
LONG ContactsLevelFor(const PhoneBookCapabilities& capabilities);

// The values the phone reports of its contacts' fields, in the order of the field-number
// query. A value the phone does not report keeps what the caller put in it.
struct PhoneBookFieldNumbers {
    SHORT nameLength = 0;    // 0x07
    SHORT callerGroups = 0;  // 0x1E, its count; set to 0 by the query
    SHORT numbers = 0;       // 0x0B
    SHORT numberLength = 0;
    SHORT emailCount = 0;  // 0x08
    SHORT emailLength = 0;
    SHORT addressCount = 0;  // 0x09
    SHORT addressLength = 0;
    SHORT noteCount = 0;  // 0x0A
    SHORT noteLength = 0;
    SHORT urlCount = 0;  // 0x2C
    SHORT urlLength = 0;
    DWORD numberTypes = 0;  // bit c - 1 for the number type c
    DWORD entries = 0;      // the memory's locations
    SHORT ringTones = 0;    // 0x0C
    BYTE images = 0;        // 0x33
    SHORT wvIdCount = 0;    // 0x38
    SHORT wvIdLength = 0;
    SHORT sipAddressCount = 0;  // 0x3F
    SHORT sipAddressLength = 0;
    SHORT firstNameLength = 0;      // 0x46
    SHORT lastNameLength = 0;       // 0x47
    SHORT formattedNameLength = 0;  // 0x52
    BYTE videos = 0;                // 0x45
    std::array<BYTE, 6> furtherFlags{};  // carried, not written
};

class CVornPhoneBook : public virtual CMsgPhoneBook,
                       public virtual CMsgVoice,
                       public virtual CVornMinimalFileManager,
                       public virtual CVornUiSettingsBase {
public:
    static constexpr std::size_t kMaxSubBlockCharacters = 126;
    // The payload of one entry-write request.
    static constexpr std::size_t kPayloadSize = kTravMaxRequestData - 4;
    static constexpr DWORD kLargestMaxEntries = 65534;
    static constexpr LONG kLargestNumberLength = 120;
    static constexpr LONG kLargestTextLength = 65534;
    // Pauses that give the phone time to store what it was sent.
    static constexpr DWORD kWritePauseMs = 5000;
    static constexpr DWORD kSpeedDialPauseMs = 2000;
    static constexpr int kEntriesBetweenPauses = 50;
    static constexpr WORD kWriteTimeoutExtra = 5;

    explicit CVornPhoneBook(IDLogInterface* log);
    ~CVornPhoneBook() override;

    // Records and lists. A list head owns its list.
    LONG VornInitPhoneBookStruct(PhoneBookStruct* record, WORD location, BYTE memory);
    // A new list of `count` empty records (one for a count of 0) for locations 1, 2, ... of
    // `memory` into `*head`, which must hold no list; a failure leaves it unchanged.
    LONG VornAllocateMemory(PhoneBookStruct** head, LONG count, BYTE memory);
    // A location from 1 to the maximum entries empties that record, which stays in the list
    // as new (E_INVALIDARG when none has it); any other releases the whole list.
    LONG VornFreePhoneBookStruct(SHORT location, PhoneBookStruct** head);
    void FreeAllEntries();

    // Text items: an empty text adds nothing; a text is cut to the maximum text length. On a
    // full list, replace 1 removes the first item of the type (else the last) to make room,
    // any other gives 0x80041007.
    LONG AllocateTextItems(PhoneBookStruct* record);
    LONG AddTextItem(PhoneBookStruct* record, std::u16string_view text, DWORD type, BYTE replace);
    LONG AddTextItem(PhoneBookStruct* record, std::u16string_view text, DWORD type, DWORD subType, BYTE replace);
    LONG RemoveTextItem(PhoneBookStruct* record, LONG index);
    LONG FreeTextItems(PhoneBookStruct* record);
    // Into the first free number slot; the first slot makes it the preferred number.
    LONG AddPhoneNumber(PhoneBookStruct* record, const char* number, BYTE type, BYTE subBlockId);
    // Path, category and checksum (and file id) of the contact's files; an empty path E_INVALIDARG.
    LONG AddImagePath(PhoneBookStruct* record, std::u16string_view path, DWORD category, DWORD checksum);
    LONG AddVideoPath(PhoneBookStruct* record, std::u16string_view path, DWORD fileId, DWORD category, DWORD checksum);
    LONG AddRingToneSourcePathAndCategory(PhoneBookStruct* record, std::u16string_view path, DWORD fileId,
                                          DWORD category, DWORD checksum);
    // A new extended address at the end of the record's list, counted; null when `record` is.
    ExtendedAddressStruct* AppendExtendedAddress(PhoneBookStruct* record, BYTE subfieldCount, BYTE kind);
    // A sub-block text's big-endian 16-bit characters in host order.
    static std::u16string SwapByte(std::span<const BYTE> bytes);

    // Numbers of the entry at `location` of the first list, by slot `index` 1 to 5. Setting
    // checks the digits ('0'-'9', '#', '*', '+', 'w', 'p') and the length; a key 2 to 9 is
    // first cleared from every other number, -1 sets none. An empty number removes the slot's.
    LONG SetNumberAndType(WORD location, int index, const char* number, const WORD* type, SHORT speedKey);
    LONG VornChangeNumber(PhoneBookStruct** head, int index, WORD location, const char* number, const WORD* type,
                          SHORT speedKey);
    LONG VornGetNumberAndType(WORD location, int index, std::optional<std::string>& number, WORD* type, WORD* speedKey);
    LONG DoesPhoneExists(const PhoneBookStruct* record, int index);
    // The entry and slot that a speed dial names by the entry's name and the number.
    LONG VornCheckSpeedDialNumber(PhoneBookStruct* first, const char16_t* name, const char* number,
                                  std::string* foundNumber, WORD* type, WORD* location, WORD* index);
    LONG VornReSetSpeedDialNumber(PhoneBookStruct** head, SHORT speedKey);
    LONG VornCheckDigitOfNumber(const char* number, const char* message);

    // Type names and codes (an unknown code: the first name; an unknown name: code 1).
    static const char* GetNumberTypeName(int code);
    static const char* GetEmailTypeName(int code);
    static int GetNumberTypeCode(std::string_view name);
    static int GetEmailTypeCode(std::string_view name);
    LONG VornFindCallerGroupString(std::string* text, SHORT group);

    // Deletes every entry of `memory` on the phone; an empty memory is no failure.
    LONG VornDeleteAllFromPhone(BYTE memory);
    // Hands the connection to the File2 service the object holds.
    LONG SetConnection(IUnknown* connection);

    // Capabilities.
    LONG VornPhoneBookGetFieldNumber(PhoneBookFieldNumbers& values, bool* answered = nullptr);
    // Only which of the fields without limits of their own the phone keeps (the newer names,
    // title, company, nickname, birthday, SIP address, favourites, videos, ring tones), for
    // limits taken from elsewhere; a phone that does not answer leaves them as they were.
    LONG VornPhoneBookGetFieldSupport();
    LONG VornPhoneBookGetAddressType(BYTE* postalText, BYTE* extendedAddress);
    LONG VornPhoneBookGetNameType(BYTE* separateNames);
    LONG SetMaxEntries(DWORD count);
    LONG SetMaxTextItems(LONG value);
    LONG SetMaxTextLength(LONG value);
    LONG SetMaxNumbers(LONG value);
    LONG SetMaxNumberLength(LONG value);
    LONG SetMaxNameLength(LONG value);
    LONG SetFieldLengthLimitA(LONG value);
    LONG SetFieldLengthLimitB(LONG value);
    LONG SetFieldLengthLimitC(LONG value);
    LONG SetMaxRingTones(LONG value);
    LONG SetImagesSupported(BYTE value);
    LONG SetFieldFlagA(BYTE value);
    LONG SetCallerGroupSupport(LONG value);
    void SetForceVoiceDialDataWrite(LONG yes);
    void SetSkipVoiceDialDataWrite(LONG yes);
    void SetSkipVoiceDialDataRead(LONG yes);

    // The number of sub-blocks an entry-write request of the record counts (exactly those
    // ConvertStructToMsg writes); refreshes the file ids of its photograph, video and ring
    // tone first. The result is the status of the last file lookup.
    LONG FindNumberOfSubBlock(PhoneBookStruct* record, WORD* count);
    // Sub-block 0x2F; nothing (0 bytes) when voice-dial data is skipped.
    std::size_t PackVoiceDialSubBlock(CTravWriter& out, WORD voiceDialId, BYTE index, BYTE numberIndex) const;

    // Entries on the wire. The payload of an entry write, head and sub-blocks, of the record
    // at `location` (its texts cut to the limits in place).
    LONG ConvertStructToMsg(std::span<BYTE> payload, PhoneBookStruct* entry, SHORT* length, WORD location);
    // Fills `entry` from reply data (byte 19 the sub-block count, the first at 20); the
    // phone's index of each number goes into `indexes` (at most five).
    LONG ConvertMsgToStruct(std::span<const BYTE> reply, PhoneBookStruct* entry, WORD entryNumber,
                            std::array<WORD, kPhoneBookNumbers>* indexes);
    // The passes: the non-empty records of a list into `memory`, inside a reservation that
    // is released on every road; every location of a memory into a new list.
    LONG WritePhone(PhoneBookStruct* first, BYTE memory);
    LONG VornWritePhone();
    // The walk ends where the phone says there is no next entry, beyond `locations` too (a
    // count of more than 5,000 locations reads in the other byte order); VornReadPhone then
    // checks that it read every entry the phone counts (CheckWalkWhole).
    LONG ReadPhoneFast(PhoneBookStruct** first, LONG locations, BYTE memory, LONG* locationCount);
    LONG VornReadPhone(IPhoneFileSystem* fileSystem);
    // Speed dials: memory 0x0E, one location per key 2 to 9, each naming a number of an entry.
    LONG VornSetSpeedDialNumber(const char16_t* name, const char* number, WORD speedKey);
    LONG VornWriteAllSpeedNumbersToPhone();
    LONG VornReadAllSpeedNumberFromPhone();

    // The contacts document: the entry list as a "SettingsData" document with the contact
    // files inside it as Base64 text, and the document read back into a new list. The level
    // decides which fields are written and read: 2 the older document, above 2 also the
    // nickname, birthday, ring tone, title, company and the extensions. An SMS distribution
    // list travels as one hex digit per byte, at most kMaxGroupIdCharacters of them.
    static constexpr std::size_t kMaxGroupIdCharacters = 99;
    LONG VornSaveItemsToStream(IXMLDOMDocument2* document, LONG level);
    LONG SaveFile(IXMLDOMDocument2* document, PhoneBookStruct* first);
    // A new child `name` of `parent`, with `text` when it is not empty; null on any failure.
    CComPtr<IXMLDOMElement> CreateXmlElment(IXMLDOMNode* parent, const char16_t* name, std::u16string_view text = {});
    // Reads the whole document into a new list and converts it before anything is written:
    // only then the contact files go to the phone and the list replaces the object's. Refused
    // first: a document without its own SettingsData/Contacts element (kNotContactsDocument),
    // a value outside its field's form, a contact file that is damaged, lies outside the
    // contact-file folders or would replace a protected file (0x8004102A, the contact and
    // field named in the error text).
    LONG VornLoadItemsFromStream(IXMLDOMDocument2* document, IPhoneFileSystem* fileSystem, LONG fileSystemKind);
    LONG VornReadFile(IXMLDOMDocument2* document);
    // One contact file: the phone file at `path` as Base64 text in a new child `valueName`
    // of `parent`; the text of child `valueName` of `fileElement` stored as the phone file
    // at `path`, with the stored file's checksum out.
    LONG SaveFileDataToXML(const char16_t* valueName, std::u16string_view path, IXMLDOMNode* parent);
    LONG LoadFileElementDataToTerminal(const char16_t* valueName, std::u16string_view path, IXMLDOMNode* fileElement,
                                       DWORD* checksum);
    // The two halves of LoadFileElementDataToTerminal, so that a restore decodes every file
    // and checks where it goes before it writes the first. The bytes of child `valueName` of
    // `fileElement`: 0, kNoContactFileValue without such a child, kDamagedContactFile for a
    // text that is no Base64, kContactFileValueNotRead when the DOM fails to give it; `bytes`
    // stored as the phone file at `path` with its checksum out (pieces 1, 3, 4 and 5 of the
    // store).
    static constexpr LONG kNoContactFileValue = VornStatus::NotFound;
    static constexpr LONG kDamagedContactFile = VornStatus::InvalidParameter;
    static constexpr LONG kContactFileValueNotRead = VornStatus::XmlReadException;
    LONG ReadContactFileValue(const char16_t* valueName, IXMLDOMNode* fileElement, std::vector<BYTE>& bytes);
    LONG StoreContactFile(std::u16string_view path, std::span<const BYTE> bytes, DWORD* checksum);
    // Why the phone's entry at `path` may not be replaced by a contact file (a folder, a
    // read-only, hidden or system file, or an entry the phone does not describe); none for
    // no entry or a plain file.
    std::optional<std::string> RefusedContactFileTarget(std::u16string_view path);
    // The folders a restore writes contact files below (contactfilepaths.h); the demo's
    // C:\Contacts until the item names those of the product configuration.
    void SetContactFileFolders(const std::vector<std::u16string>& folders);
    const std::vector<std::u16string>& ContactFileFolderList() const { return m_contactFileFolders; }
    // The document's refusal when it is not a contacts document (no SettingsData/Contacts).
    static constexpr LONG kNotContactsDocument = VornStatus::XmlNotRead;
    // Texts the last restore cut to the phone's limits, each also logged (NoteCut) with what
    // it was and its lengths.
    int CutTexts() const { return m_cutTexts; }
    // Whether the last field-list query went unanswered: the exchange failed or its reply was
    // cut. A phone that answers with a status of its server has answered, and the defaults
    // serve; a restore that lacks the answer would write its contacts by the wrong limits.
    bool FieldListUnanswered() const { return m_fieldListUnanswered; }
    void NoteCut(const std::string& what, std::size_t from, std::size_t to);
    // The file-system object of the contact files, as VornReadPhone and the restore keep it.
    void SetFileSystem(IPhoneFileSystem* fileSystem) { m_fileSystem = fileSystem; }

    // Push-to-talk groups: memory 0x18 and its document (pushtotalkgroups.cpp gives the form),
    // each group's graphic as its phone path. The backup keeps every group the phone lists.
    // The restore reads and converts the whole document (the groups of its own element,
    // SettingsData/<item> with the Version), and looks up every graphic, before it deletes the
    // phone's groups: a document it cannot use, or a graphic the phone does not have
    // (0x80041008 with its path), leaves them as they are. The form without names takes
    // PushToTalkGroups 1.0.
    static constexpr std::size_t kMaxGraphicPathCharacters = 255;
    static constexpr DWORD kGroupPauseMs = 5;
    static constexpr DWORD kFile2IdPauseMs = 50;
    LONG VornSaveAllpoCDatafromPhone(IStream* stream, const char16_t* itemName, const char16_t* version);
    static constexpr char16_t kPushToTalkGroupsItem[] = u"PushToTalkGroups";
    LONG VornSaveAllpoCDatatoPhone(IStream* stream);
    LONG VornSaveAllpoCDatatoPhone(IStream* stream, const char16_t* itemName, const char16_t* version);

    const PhoneBookCapabilities& Capabilities() const { return m_capabilities; }
    // The values as they stand, for a caller that knows the phone's flags (the write pass
    // refreshes the address and name flags from the phone itself).
    PhoneBookCapabilities& Capabilities() { return m_capabilities; }
    PhoneBookStruct* FirstEntry() const { return m_entryLists[0].pFirstEntry; }
    // The head of the object's list, for the operations that take a list's head.
    PhoneBookStruct** FirstEntryHead() { return &m_entryLists[0].pFirstEntry; }
    LONG LocationCount() const { return m_entryLists[0].lLocationCount; }
    // Makes `first` (a list it takes over) the object's list of `locationCount` locations.
    void ReplaceEntries(PhoneBookStruct* first, LONG locationCount);
    void SetContactsLevel(LONG level) { m_capabilities.contactsLevel = level; }
    IPhoneFileSystem* FileSystem() const { return m_fileSystem; }

private:
    struct FieldFormat {
        BYTE type;
        SHORT length;
        BYTE count;
    };
    struct FieldList {
        std::vector<FieldFormat> fields;
        std::optional<DWORD> numberTypes;
    };
    // The phone's field list of the contacts.
    LONG ReadFieldList(FieldList& list);

    // Appends `piece` (a format with one VORN code) and answers the code.
    LONG Appended(const char* piece, LONG code);
    // Sets `piece` as the error text and code, and answers the code.
    LONG Set(const char* piece, LONG code);

    LONG AddContactFile(PhoneBookStruct* record, ContactFile& (*select)(PhoneBookStruct&), std::u16string_view path,
                        std::optional<DWORD> fileId, DWORD category, DWORD checksum, const char* text);
    LONG SetNumber(int index, WORD location, const char* number, const WORD* type, SHORT speedKey);
    LONG RefreshFileIds(PhoneBookStruct& record);
    LONG RefreshFileWithCrc(ContactFile& file);
    // The File2 id of a drive-letter path, else the FMAN id in the phonebook's folder.
    LONG LookUpFileId(const std::u16string& path, DWORD* fileId);
    // Packs the record's sub-blocks (none when `out` has no room: it only counts) and answers
    // their count, an extended address with its subfields counting once. `cut` shortens the
    // record's texts that are packed to their limits first.
    struct PackedCount {
        int counted = 0;   // what byte 15 of the head says
        int physical = 0;  // the sub-blocks, each with its running index
    };
    PackedCount PackEntry(CTravWriter& out, PhoneBookStruct& entry, bool cut);
    // The photograph, video or ring tone of a read entry, with its path and CRC from the phone.
    void ReadContactFile(PhoneBookStruct& entry, BYTE type, BYTE kind, DWORD fileId, DWORD category);
    // The speed-dial bind of `speedKey` to number slot `slot` of `record`, by the index under
    // which the phone holds that number.
    LONG BindSpeedKey(const PhoneBookStruct& record, int slot, WORD speedKey);
    // After a walk of memory 5: a walk that read fewer entries than the phone counts in use
    // fails (0x80041005, "N of the M contacts ... were read"), so that no short walk passes for
    // a whole backup; a phone that does not answer the count is taken at its walk's word.
    LONG CheckWalkWhole();
    // Releases the reservation of `memory` with `code` and pauses `pauseMs`.
    void ReleaseMemory(BYTE memory, WORD code, DWORD pauseMs);

    // Cuts `text` of `field` to `limit` characters (and what one sub-block carries); a cut is
    // logged and counted.
    template <class Text>
    void CutToLimit(Text& text, DWORD limit, BYTE field, WORD location);

    PhoneBookCapabilities m_capabilities;
    std::vector<std::u16string> m_contactFileFolders;
    int m_cutTexts = 0;
    DWORD m_entriesWalked = 0;  // the entries the last walk read
    bool m_fieldListUnanswered = false;
    CComPtr<IPhoneFileSystem> m_fileSystem;
    LONG m_fileSystemKind = 0;  // 1 File2, 2 FMAN: as the restore was told
    CVornMinFile2 m_file2;
    IDLogInterface* m_log;
};
