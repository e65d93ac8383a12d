// The description of one configuration-described setting, as the product configuration gives
// it: where its value lives on the phone (the NVD server by identifier and offset, or the
// garbage-settings server by identifier), how its bytes read as a number or a text, and in
// which groups it sits. The handler (framework/handlerbase.h) owns the records; the bytes
// read from the phone or encoded for writing, and the value text of a backup, travel in them.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

struct IDLogInterface;
namespace Qel::Communication {
class CStream;
}

// The value type codes, from the configuration's "Type" and "Size".
enum SettingType : DWORD {
    SettingUInt8 = 0,
    SettingUInt16 = 1,
    SettingUInt32 = 2,
    SettingInt8 = 3,
    SettingInt16 = 4,
    SettingInt32 = 5,
    SettingDouble = 6,
    SettingStringFixed = 7,                  // a text in a field of fixed size, without terminator
    SettingStringFixedZeroTerminated = 8,    // a text in a field of fixed size, with terminator
    SettingStringDynamicZeroTerminated = 9,  // a text ended by a zero unit
    SettingFile = 10,                        // a phone file identifier, stored as the file's path
};
constexpr DWORD kLastSettingType = SettingFile;

// The byte orders of the configuration's "Endianess"; the codec's order flags.
enum SettingByteOrder : DWORD { SettingBigEndian = 0, SettingLittleEndian = 1 };

class CInfoBase {
public:
    CInfoBase(std::u16string name, DWORD type) : m_name(std::move(name)), m_type(type) {}
    virtual ~CInfoBase() = default;
    CInfoBase(const CInfoBase&) = delete;
    CInfoBase& operator=(const CInfoBase&) = delete;

    const std::u16string& GetName() const { return m_name; }
    DWORD GetType() const { return m_type; }

    // The server's side of the record: each kind of setting knows its server, so that the
    // handler needs no test of the record's type. The identifier names it in error texts.
    virtual DWORD GetId() const = 0;
    // The record's data read from, or written to, its server over `stream`.
    virtual HRESULT ReadFromPhone(Qel::Communication::CStream* stream, IDLogInterface* log) = 0;
    virtual HRESULT WriteToPhone(Qel::Communication::CStream* stream, IDLogInterface* log) = 0;
    // The operation that error texts name for a write of too many bytes.
    virtual const char* WriterName() const = 0;

    // The names of the enclosing groups, the nearest first.
    std::vector<std::u16string> GetGroupNames() const { return m_groupNames; }
    void SetGroupNames(std::vector<std::u16string> names) { m_groupNames = std::move(names); }

    // The number of bytes of the value on the phone.
    DWORD GetSize() const { return m_size; }
    void SetSize(DWORD size) { m_size = size; }
    // The character type of a text value (PdCharType); PdUcs2 for the other types.
    DWORD GetStringType() const { return m_stringType; }
    void SetStringType(DWORD type) { m_stringType = type; }
    DWORD GetByteOrder() const { return m_byteOrder; }
    void SetByteOrder(DWORD order) { m_byteOrder = order; }

    // The raw value bytes: as read from the phone, or as encoded for writing.
    std::vector<unsigned char> GetData() const { return m_data; }
    const std::vector<unsigned char>& Data() const { return m_data; }
    void SetData(std::vector<unsigned char> data) { m_data = std::move(data); }

    // The value as a backup document stores it (restore only).
    const std::u16string& GetValueText() const { return m_valueText; }
    void SetValueText(std::u16string text) { m_valueText = std::move(text); }

private:
    std::u16string m_name;
    DWORD m_type;
    std::vector<std::u16string> m_groupNames;
    DWORD m_size = 0;
    DWORD m_stringType = 2;  // PdUcs2
    DWORD m_byteOrder = SettingBigEndian;
    std::vector<unsigned char> m_data;
    std::u16string m_valueText;
};

// A setting of the NVD server: an area by identifier, the value at an offset in it.
class CNvdInfo final : public CInfoBase {
public:
    CNvdInfo(std::u16string name, DWORD type, DWORD id = 0, DWORD offset = 0)
        : CInfoBase(std::move(name), type), m_id(id), m_offset(offset)
    {
    }

    DWORD GetId() const override { return m_id; }
    DWORD GetOffset() const { return m_offset; }
    // Always 0: the second field of the NVD requests.
    DWORD GetThirdValue() const { return m_thirdValue; }

    // Defined with the NVD server's exchanges (framework/nvdhandler.cpp).
    HRESULT ReadFromPhone(Qel::Communication::CStream* stream, IDLogInterface* log) override;
    HRESULT WriteToPhone(Qel::Communication::CStream* stream, IDLogInterface* log) override;
    const char* WriterName() const override { return "CNvdHandler::WriteData"; }

private:
    DWORD m_id;
    DWORD m_offset;
    DWORD m_thirdValue = 0;
};

// A setting of the garbage-settings server, by identifier alone.
class CGarbageInfo final : public CInfoBase {
public:
    CGarbageInfo(std::u16string name, DWORD type, DWORD id = 0) : CInfoBase(std::move(name), type), m_id(id) {}

    DWORD GetId() const override { return m_id; }

    // Defined with the garbage-settings server's exchanges (framework/garbagehandler.cpp).
    HRESULT ReadFromPhone(Qel::Communication::CStream* stream, IDLogInterface* log) override;
    HRESULT WriteToPhone(Qel::Communication::CStream* stream, IDLogInterface* log) override;
    const char* WriterName() const override { return "CGarbageHandler::WriteData"; }

private:
    DWORD m_id;
};
