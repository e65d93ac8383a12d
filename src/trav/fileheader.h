// The header of one file of the older phone file system (FMAN) as plain values: the fixed
// part (name, time, numbers and flags) and the optional parts that sub-blocks of the header
// reply carry (an extended header, a Java header, a list of 32-bit ids). The file manager
// messages (msgfilemanager.h) fill them; nothing in the system reads more than the name and
// the file id, so the unnamed fields are kept as received.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "trav/ucs2.h"

class CDateTime {
public:
    CDateTime() = default;
    CDateTime(const CDateTime&) = default;
    CDateTime& operator=(const CDateTime&) = default;
    virtual ~CDateTime() = default;

    WORD GetYear() const { return m_wYear; }
    BYTE GetMonth() const { return m_byMonth; }
    BYTE GetDay() const { return m_byDay; }
    BYTE GetHour() const { return m_byHour; }
    BYTE GetMinute() const { return m_byMinute; }
    BYTE GetSecond() const { return m_bySecond; }
    void SetYear(WORD value) { m_wYear = value; }
    void SetMonth(BYTE value) { m_byMonth = value; }
    void SetDay(BYTE value) { m_byDay = value; }
    void SetHour(BYTE value) { m_byHour = value; }
    void SetMinute(BYTE value) { m_byMinute = value; }
    void SetSecond(BYTE value) { m_bySecond = value; }

private:
    WORD m_wYear = 0;
    BYTE m_byMonth = 0;
    BYTE m_byDay = 0;
    BYTE m_byHour = 0;
    BYTE m_byMinute = 0;
    BYTE m_bySecond = 0;
};

// The extended file header. The numbered fields are indexed 1 to 4; a flag setter stores
// true for any nonzero byte.
class CExtHeader {
public:
    CExtHeader() = default;
    CExtHeader(const CExtHeader&) = default;
    CExtHeader& operator=(const CExtHeader&) = default;
    virtual ~CExtHeader() = default;

    bool GetFlag1() const { return m_bFlag1; }
    bool GetFlag2() const { return m_bFlag2; }
    void SetFlag1(BYTE value) { m_bFlag1 = value != 0; }
    void SetFlag2(BYTE value) { m_bFlag2 = value != 0; }
    BYTE GetByte(int n) const { return m_abyByte[n - 1]; }
    WORD GetWord(int n) const { return m_awWord[n - 1]; }
    DWORD GetDword(int n) const { return m_adwDword[n - 1]; }
    void SetByte1(BYTE value) { m_abyByte[0] = value; }
    void SetByte2(BYTE value) { m_abyByte[1] = value; }
    void SetByte3(BYTE value) { m_abyByte[2] = value; }
    void SetByte4(BYTE value) { m_abyByte[3] = value; }
    void SetWord1(WORD value) { m_awWord[0] = value; }
    void SetWord2(WORD value) { m_awWord[1] = value; }
    void SetWord3(WORD value) { m_awWord[2] = value; }
    void SetWord4(WORD value) { m_awWord[3] = value; }
    void SetDword1(DWORD value) { m_adwDword[0] = value; }
    void SetDword2(DWORD value) { m_adwDword[1] = value; }
    void SetDword3(DWORD value) { m_adwDword[2] = value; }
    void SetDword4(DWORD value) { m_adwDword[3] = value; }
    const CDateTime& GetDateTime() const { return m_DateTime; }
    void SetDateTime(const CDateTime& value) { m_DateTime = value; }

private:
    bool m_bFlag1 = false;
    bool m_bFlag2 = false;
    BYTE m_abyByte[4] = {};
    WORD m_awWord[4] = {};
    DWORD m_adwDword[4] = {};
    CDateTime m_DateTime;
};

// The Java file header: Byte1 to Byte3, a flag, Byte4 to Byte7 (GetByte takes 1 to 7).
class CJavaHeader {
public:
    CJavaHeader() = default;
    CJavaHeader(const CJavaHeader&) = default;
    CJavaHeader& operator=(const CJavaHeader&) = default;
    virtual ~CJavaHeader() = default;

    BYTE GetByte(int n) const { return m_abyByte[n - 1]; }
    bool GetFlag() const { return m_bFlag; }
    void SetByte1(BYTE value) { m_abyByte[0] = value; }
    void SetByte2(BYTE value) { m_abyByte[1] = value; }
    void SetByte3(BYTE value) { m_abyByte[2] = value; }
    void SetFlag(BYTE value) { m_bFlag = value != 0; }
    void SetByte4(BYTE value) { m_abyByte[3] = value; }
    void SetByte5(BYTE value) { m_abyByte[4] = value; }
    void SetByte6(BYTE value) { m_abyByte[5] = value; }
    void SetByte7(BYTE value) { m_abyByte[6] = value; }

private:
    BYTE m_abyByte[7] = {};
    bool m_bFlag = false;
};

// A list of 32-bit ids with a 16-bit count.
class CItemList {
public:
    // What At throws for an index outside the list.
    class CException {
    public:
        explicit CException(const char* text) : m_text(text) {}
        const char* GetText() const { return m_text.c_str(); }

    private:
        std::string m_text;
    };

    CItemList() = default;
    explicit CItemList(WORD count) { Grow(count); }

    // Grows the list to `count` entries, keeping those it holds (the new ones are 0); false,
    // changing nothing, when `count` is not above the count or the room cannot be had.
    bool Grow(WORD count);
    void Clear() { m_entries.clear(); }
    // Throws CException("Unvalid index") for an index not below the count.
    DWORD& At(WORD index);
    const DWORD& At(WORD index) const;
    WORD GetCount() const { return static_cast<WORD>(m_entries.size()); }

private:
    std::vector<DWORD> m_entries;
};

class CFileHeaderRecord {
public:
    explicit CFileHeaderRecord(DWORD fileId = 0) : m_FileId(fileId) {}

    DWORD GetFileId() const { return m_FileId; }
    // The id is set once: a record whose id is 0 takes it, one with the same id stays as it
    // is, and one with another id throws that other id (a DWORD).
    void SetFileId(DWORD fileId);

    // The name in host order with its terminator; null when the record has none.
    const WCHAR16* GetName() const { return m_Name ? m_Name->c_str() : nullptr; }
    // Takes the name in the wire's big-endian order (null: none).
    void SetName(const WCHAR16* bigEndianName);

    const CExtHeader& GetExtHeader() const { return m_ExtHeader; }
    bool IsExtHeaderValid() const { return m_bExtHeaderValid; }
    void SetExtHeader(const CExtHeader& header);
    const CJavaHeader& GetJavaHeader() const { return m_JavaHeader; }
    bool IsJavaHeaderValid() const { return m_bJavaHeaderValid; }
    void SetJavaHeader(const CJavaHeader& header);
    const CItemList& GetItemList() const { return m_ItemList; }
    void SetItemList(const CItemList& list) { m_ItemList = list; }
    const CDateTime& GetDateTime() const { return m_DateTime; }
    void SetDateTime(const CDateTime& value) { m_DateTime = value; }

    DWORD GetDword1() const { return m_dwDword1; }
    WORD GetWord1() const { return m_wWord1; }
    WORD GetWord2() const { return m_wWord2; }
    DWORD GetDword2() const { return m_dwDword2; }
    DWORD GetDword3() const { return m_dwDword3; }
    void SetDword1(DWORD value) { m_dwDword1 = value; }
    void SetWord1(WORD value) { m_wWord1 = value; }
    void SetWord2(WORD value) { m_wWord2 = value; }
    void SetDword2(DWORD value) { m_dwDword2 = value; }
    void SetDword3(DWORD value) { m_dwDword3 = value; }
    // Flags 1 to 5; a setter stores true for any nonzero byte.
    bool GetFlag(int n) const { return m_abFlag[n - 1]; }
    void SetFlag1(BYTE value) { m_abFlag[0] = value != 0; }
    void SetFlag2(BYTE value) { m_abFlag[1] = value != 0; }
    void SetFlag3(BYTE value) { m_abFlag[2] = value != 0; }
    void SetFlag4(BYTE value) { m_abFlag[3] = value != 0; }
    void SetFlag5(BYTE value) { m_abFlag[4] = value != 0; }

private:
    CExtHeader m_ExtHeader;
    bool m_bExtHeaderValid = false;
    CJavaHeader m_JavaHeader;
    bool m_bJavaHeaderValid = false;
    CItemList m_ItemList;
    std::optional<std::u16string> m_Name;
    CDateTime m_DateTime;
    DWORD m_dwDword1 = 0;
    WORD m_wWord1 = 0;
    WORD m_wWord2 = 0;
    DWORD m_FileId;
    DWORD m_dwDword2 = 0xFFFFFFFF;
    DWORD m_dwDword3 = 0;
    bool m_abFlag[5] = {};
};
