// The host's phone file-system service: the folders and files of the connected phone, read
// and written by path, and a lister that writes a folder's structure into an XML document.
// Its identifier as a service (SID_PhoneFileSystemService) is the interface's own; the same
// object answers IPhoneFileSystemService2.
//
// Paths are whole phone paths, the drive first: "C:\Data\ring.mp3"; a folder may end with a
// backslash. Names compare without regard to letter case and keep the case they were made
// with. Flags of an entry are 0 not supported, 1 true, 2 false.
//
// No caller reaches these interfaces by method position, so they derive from IUnknown. The
// identifiers of IPhoneFileSystemService and IPhoneFileSystemService2 are the ones callers
// ask for; the others are our own.
#pragma once

#include "kxapi/subsystem.h"
#include "platform/msxml.h"

// File-system types (SetFileSystemType, ListStructure).
inline constexpr LONG PHONE_FILE_SYSTEM_FILE2 = 1;
inline constexpr LONG PHONE_FILE_SYSTEM_FMAN = 2;
inline constexpr LONG PHONE_FILE_SYSTEM_VYR = 4;
inline constexpr LONG PHONE_FILE_SYSTEM_EPOC = 8;

// Flag values of IPhoneFileEntry.
inline constexpr LONG PHONE_FLAG_NOT_SUPPORTED = 0;
inline constexpr LONG PHONE_FLAG_TRUE = 1;
inline constexpr LONG PHONE_FLAG_FALSE = 2;

// Bits of IPhoneFileSystem::SetAttributes.
inline constexpr LONG PHONE_ATTRIBUTE_READONLY = 0x01;
inline constexpr LONG PHONE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr LONG PHONE_ATTRIBUTE_SYSTEM = 0x04;
inline constexpr LONG PHONE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr LONG PHONE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr LONG PHONE_ATTRIBUTE_COPYRIGHT = 0x40;

// Answers that callers tell apart.
inline constexpr HRESULT PHONE_FS_E_NOT_FOUND = hr(0x84131000);       // a path without an entry
inline constexpr HRESULT PHONE_FS_E_CREATED_ON_THE_WAY = hr(0x84132001); // (not answered: a folder's missing parents are made)
inline constexpr HRESULT PHONE_FS_E_NO_DRIVE = hr(0x84132002);        // the path's drive is not the phone's
inline constexpr HRESULT PHONE_FS_E_REPLACED = hr(0x84132003);        // (not answered: a file is replaced with S_OK)
inline constexpr HRESULT PHONE_FS_E_EXISTS = hr(0x84132004);          // CreateDirectory of a folder that is there
inline constexpr HRESULT PHONE_FS_E_KIND = hr(0x84132005);            // a folder where a file is named, or back
inline constexpr HRESULT PHONE_FS_E_NO_FOLDER = hr(0x84132006);       // ListEntries of a folder that is not there
inline constexpr HRESULT PHONE_FS_E_READ_ONLY = hr(0x8413200A);       // (not answered)

struct IPhoneFileTime : IUnknown {
    virtual HRESULT GetYear(LONG* value) = 0;
    virtual HRESULT GetMonth(LONG* value) = 0;
    virtual HRESULT GetDay(LONG* value) = 0;
    virtual HRESULT GetHour(LONG* value) = 0;
    virtual HRESULT GetMinute(LONG* value) = 0;
    virtual HRESULT GetSecond(LONG* value) = 0;
    virtual HRESULT SetYear(LONG value) = 0;
    virtual HRESULT SetMonth(LONG value) = 0;
    virtual HRESULT SetDay(LONG value) = 0;
    virtual HRESULT SetHour(LONG value) = 0;
    virtual HRESULT SetMinute(LONG value) = 0;
    virtual HRESULT SetSecond(LONG value) = 0;
};
KX_INTERFACE_ID(IPhoneFileTime, "4181AE3E-A5B7-492E-AC8E-2E0106A79F10");

// The FMAN file header: a file type and eight bytes, which hold values when it is valid (1).
struct IPhoneFileHeader : IUnknown {
    virtual HRESULT GetFiletype(LONG* value) = 0;
    virtual HRESULT SetFiletype(LONG value) = 0;
    virtual HRESULT GetValidationStatus(BYTE* value) = 0;
    virtual HRESULT SetValidationStatus(BYTE value) = 0;
    virtual HRESULT GetIconStatus(BYTE* value) = 0;
    virtual HRESULT SetIconStatus(BYTE value) = 0;
    virtual HRESULT GetNetworkAccess(BYTE* value) = 0;
    virtual HRESULT SetNetworkAccess(BYTE value) = 0;
    virtual HRESULT GetUsegameSettings(BYTE* value) = 0;
    virtual HRESULT SetUsegameSettings(BYTE value) = 0;
    virtual HRESULT GetNetwSvcSettingId(BYTE* value) = 0;
    virtual HRESULT SetNetwSvcSettingId(BYTE value) = 0;
    virtual HRESULT GetFuture1(BYTE* value) = 0;
    virtual HRESULT SetFuture1(BYTE value) = 0;
    virtual HRESULT GetFuture2(BYTE* value) = 0;
    virtual HRESULT SetFuture2(BYTE value) = 0;
    virtual HRESULT GetFuture3(BYTE* value) = 0;
    virtual HRESULT SetFuture3(BYTE value) = 0;
    virtual HRESULT GetHeaderValid(LONG* valid) = 0;
    virtual HRESULT SetHeaderValid(LONG valid) = 0;
};
KX_INTERFACE_ID(IPhoneFileHeader, "B3B1BB93-3984-43FD-90EF-5FB7AE2D048E");

// A file's bytes with its time and header. GetFileTime and GetFileHeader answer S_FALSE with
// a null object when the data has none.
struct IPhoneFileData : IUnknown {
    virtual HRESULT GetSize(LONG* size) = 0;
    // Copies at most *count bytes; *count becomes the number copied.
    virtual HRESULT GetContents(BYTE* buffer, LONG* count) = 0;
    virtual HRESULT SetContents(const BYTE* bytes, LONG count) = 0;
    virtual HRESULT GetFileTime(IPhoneFileTime** time) = 0;
    virtual HRESULT CreateFileTime(IPhoneFileTime** time) = 0;
    virtual HRESULT SetFileTime(IPhoneFileTime* time) = 0;
    virtual HRESULT GetFileHeader(IPhoneFileHeader** header) = 0;
    virtual HRESULT CreateFileHeader(IPhoneFileHeader** header) = 0;
    virtual HRESULT SetFileHeader(IPhoneFileHeader* header) = 0;
};
KX_INTERFACE_ID(IPhoneFileData, "3AB0F0E4-58A9-4934-8AC9-34851488E9E2");

// One entry of a listing, as it was when listed.
struct IPhoneFileEntry : IUnknown {
    virtual HRESULT GetHidden(LONG* flag) = 0;
    virtual HRESULT GetReadonly(LONG* flag) = 0;
    virtual HRESULT GetDirectory(LONG* flag) = 0;
    virtual HRESULT GetArchive(LONG* flag) = 0;
    virtual HRESULT GetSystem(LONG* flag) = 0;
    virtual HRESULT GetCopyright(LONG* flag) = 0;
    // The full path, the drive first; a folder without a trailing backslash.
    virtual HRESULT GetPath(BSTR* path) = 0;
    virtual HRESULT GetName(BSTR* name) = 0;
    // The entry's identifiers on the phone's file server: "FMAN 0x00010005 File2 0x10000005".
    virtual HRESULT GetExtraText(BSTR* text) = 0;
    virtual HRESULT GetSize(LONG* size) = 0;
    virtual HRESULT GetTime(IPhoneFileTime** time) = 0;
};
KX_INTERFACE_ID(IPhoneFileEntry, "D197AE88-B1C1-4BDE-B205-B9EFAFA5DD7B");

struct IPhoneFileEntryCollection : IUnknown {
    virtual HRESULT GetCount(LONG* count) = 0;
    // index from 1 to count; another index answers DISP_E_BADINDEX.
    virtual HRESULT GetItem(LONG index, IPhoneFileEntry** entry) = 0;
};
KX_INTERFACE_ID(IPhoneFileEntryCollection, "97321619-339C-43FC-8AE4-C08F2F638AEE");

struct IPhoneDrive : IUnknown {
    // "C:".
    virtual HRESULT GetName(BSTR* name) = 0;
    // The number of entries on the drive.
    virtual HRESULT GetInfo(LONG* info) = 0;
};
KX_INTERFACE_ID(IPhoneDrive, "B441D640-EA55-4DA9-8ABB-DCC50860ED8D");

struct IPhoneDriveCollection : IUnknown {
    virtual HRESULT GetCount(LONG* count) = 0;
    // index from 1 to count; another index answers DISP_E_BADINDEX.
    virtual HRESULT GetItem(LONG index, IPhoneDrive** drive) = 0;
};
KX_INTERFACE_ID(IPhoneDriveCollection, "0563A2C4-86FF-4833-84D3-957191CFCD53");

// The phone's file system. A path that is no phone path (an empty name, "." or "..", a
// control character or one of / : * ? " < > | inside a name) answers E_INVALIDARG.
struct IPhoneFileSystem : IUnknown {
    // 1 File2, 2 FMAN, 4 Vyr; another type answers E_INVALIDARG.
    virtual HRESULT SetFileSystemType(LONG type) = 0;
    virtual HRESULT GetFileSystemType(LONG* type) = 0;
    virtual HRESULT GetDrives(IPhoneDriveCollection** drives) = 0;
    // "FOLDER\*" or "FOLDER\PATTERN" ("*" and "?" wildcards, "*.*" all): the folder's entries
    // whose names match, in the order they were made (PHONE_FS_E_NO_FOLDER without the folder);
    // "FOLDER\": all its entries; a path: the entry itself (PHONE_FS_E_NOT_FOUND without one).
    virtual HRESULT ListEntries(BSTR path, IPhoneFileEntryCollection** entries) = 0;
    virtual HRESULT ReadFile(BSTR path, IPhoneFileData** data) = 0;
    virtual HRESULT CreateFileData(IPhoneFileData** data) = 0;
    // Makes or replaces the file, with the missing folders on its way; the data's time and
    // header, where it has them, go with it.
    virtual HRESULT WriteFile(BSTR path, IPhoneFileData* data) = 0;
    // Makes the folder and those missing on its way; PHONE_FS_E_EXISTS when it is there.
    virtual HRESULT CreateDirectory(BSTR path) = 0;
    // Sets the flags of the mask's bits and clears the others; the directory bit is not set.
    virtual HRESULT SetAttributes(BSTR path, LONG mask) = 0;
    // The 16-bit checksum of the file's bytes; 0xFFFF for an empty file.
    virtual HRESULT GetChecksum(BSTR path, LONG* checksum) = 0;
    // Removes a file or an empty folder.
    virtual HRESULT DeleteFile(BSTR path) = 0;
};
KX_INTERFACE_ID(IPhoneFileSystem, "906790FD-28E3-459D-8F72-DC8328C0DC74");

// Writes a folder's listing into `document`:
//
//   <Drive directory="C:\Data\" filesystem="1">
//     <Contains>
//       <Directory name="Images" date="2024-03-01T09:00:00" attributes="Hidden"><Contains>...</Contains></Directory>
//       <File name="a.jpg" size="1024" date="2024-07-14T18:30:02" crc="42549" attributes="ReadOnly Archive"/>
//     </Contains>
//   </Drive>
//
// `path` is the folder with "*" or "*.*", or with a file pattern; "directory" is the path
// without it. A folder that is not there lists empty. Options (0xFFFF true, 0 false):
// directories first, ascending order, recursive (without it a Directory's Contains is empty).
// The attribute filter keeps entries with any of its bits (0x01 no attributes, 0x02 folder,
// 0x04 hidden, 0x08 system, 0x10 archive, 0x20 read-only, 0x40 copyright); -1 keeps all.
// Sorting order "Name" (the default, also for an empty or unknown text), "Size", "Date" or
// "Extension". Suppressed fields: the words "Size", "Date", "CRC", each followed by a comma.
// Suppressed attributes: the bits above (0x02 to 0x40) left out of "attributes", -1 all.
struct IPhoneFileSystemStructure : IUnknown {
    virtual HRESULT ListStructure(BSTR path, LONG fileSystemType, LONG directoriesFirst, LONG attributeFilter,
                                  LONG ascendingOrder, LONG recursive, BSTR sortingOrder, BSTR suppressedFields,
                                  LONG suppressedAttributes, IXMLDOMDocument2* document) = 0;
};
KX_INTERFACE_ID(IPhoneFileSystemStructure, "C9029ECB-2805-4D57-837E-10049C850EDD");

struct IPhoneFileSystemService : IUnknown {
    // A new file-system object on each call, of type File2 until told otherwise.
    virtual HRESULT GetFileSystem(IPhoneFileSystem** fileSystem) = 0;
};
KX_INTERFACE_ID(IPhoneFileSystemService, "57A0048A-3E4B-496D-954A-EAFD33F4F8FE");
static_assert(IID_IPhoneFileSystemService == SID_PhoneFileSystemService);

struct IPhoneFileSystemService2 : IPhoneFileSystemService {
    virtual HRESULT GetFileSystemStructure(IPhoneFileSystemStructure** structure) = 0;
};
KX_INTERFACE_ID(IPhoneFileSystemService2, "A266EA23-F031-408D-822C-8C8ECA6AC9C9");
