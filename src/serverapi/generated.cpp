#include "serverapi/generated.h"

#include <ranges>

namespace Qel::ServerApi {

namespace {

constexpr std::size_t kMaxCounts = 8;

CoderKind CoderOf(ClassKind kind) { return kind == ClassKind::DataBlock ? CoderKind::DataBlock : CoderKind::SubBlock; }
DWORD Mask(BYTE bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }
std::string Named(const ClassInfo& info, const char* member) { return std::string(info.name) + "::" + member; }

void ExpectZerosToEnd(CIsiDecoder& decoder)
{
    const auto end = static_cast<DWORD>(decoder.Position() + decoder.Remaining());
    while (decoder.Remaining() > 0)
        if (decoder.ReadFieldValue(kBigEndian, 8) != 0)
            Raise(Error::SubBlockEnd, decoder.Name().Text(), static_cast<DWORD>(decoder.Position() - 1), end);
}

}  // namespace

counting_ptr<MessageBytes> CGeneratedImpl::GetData()
{
    const ClassInfo& info = Info();
    if (info.kind == ClassKind::Response)
        return CBaseImpl::GetData();
    if (info.kind == ClassKind::Request) {
        CIsiEncoder encoder({info.name, "GetData()"}, m_version, CoderKind::Message, info.resource);
        CheckFlags(encoder);
        encoder.WriteTransactionId();
        encoder.WriteId(kBigEndian, 8, info.id);
        if (info.subId >= 0)
            encoder.WriteId(kBigEndian, 8, static_cast<DWORD>(info.subId));
        EncodeItems(encoder);
        return encoder.Finish();
    }
    CIsiEncoder encoder({info.name, "Encode()"}, m_version, CoderOf(info.kind));
    EncodeBlock(encoder);
    return encoder.Finish();
}

void CGeneratedImpl::SetData(const MessageBytes& data)
{
    switch (Info().kind) {
    case ClassKind::Request:
        CBaseImpl::SetData(data);
        break;
    case ClassKind::Response:
        DecodeMessage(data);
        break;
    default:
        Decode(data);
    }
}

void CGeneratedImpl::SetIsiVersion(const CIsiVersion& version)
{
    const ClassInfo& info = Info();
    if (!info.accepts.Contains(version))
        Raise(Error::VersionOutOfRange, Named(info, "SetIsiVersion()"), DWORD{version.GetMajor()}, DWORD{version.GetMinor()});
    CBaseImpl::SetIsiVersion(version);
}

void CGeneratedImpl::Encode(CIsiEncoder& enclosing)
{
    const ClassInfo& info = Info();
    CIsiEncoder encoder({info.name, "Encode()"}, m_version, CoderOf(info.kind), 0, &enclosing);
    EncodeBlock(encoder);
    encoder.Complete();
}

std::size_t CGeneratedImpl::Decode(std::span<const BYTE> bytes, const CIsiDecoder* enclosing)
{
    const ClassInfo& info = Info();
    CIsiDecoder decoder({info.name, "Decode()"}, m_version, CoderOf(info.kind), bytes, 0, enclosing);
    return DecodeBlock(decoder);
}

BlockListRef CGeneratedImpl::BlockList(std::size_t) { throw std::logic_error("a class without sub-block lists was asked for one"); }

CGeneratedImpl& CGeneratedImpl::MemberBlock(std::size_t) { throw std::logic_error("a class without data blocks was asked for one"); }

void CGeneratedImpl::FieldNotSet(const char* getter) const { Raise(Error::FieldNotSet, Named(Info(), getter)); }

void CGeneratedImpl::CheckIndex(const char* getter, DWORD index, std::size_t count) const
{
    if (count == 0)
        Raise(Error::ListEmpty, Named(Info(), getter), index);
    if (index >= count)
        Raise(Error::IndexPastEnd, Named(Info(), getter), index, static_cast<DWORD>(count - 1));
}

void CGeneratedImpl::EncodeBlock(CIsiEncoder& encoder)
{
    const ClassInfo& info = Info();
    CheckFlags(encoder);
    if (info.kind == ClassKind::SubBlock) {
        encoder.WriteId(kBigEndian, info.idWidth, info.id);
        if (info.lengthWidth) {
            encoder.WriteFiller(info.headerFiller);
            encoder.BeginLength(kBigEndian, info.lengthWidth);
        }
    }
    EncodeItems(encoder);
    if (info.kind == ClassKind::SubBlock)
        encoder.AlignTo(32);
}

void CGeneratedImpl::EncodeItems(CIsiEncoder& encoder)
{
    const std::span<const Item> items = Info().items;
    const FieldsView fields = Fields();
    std::array<CFieldRef, kMaxCounts> counts;
    std::array<WORD, kMaxCounts> plus{};
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (!Present(item))
            continue;
        switch (item.op) {
        case Op::Field:
            if (item.deferred)
                encoder.WriteFieldRef(item.order, item.width, fields.values[item.slot]);
            else
                encoder.WriteField(item.order, item.width, fields.values[item.slot], item.name);
            break;
        case Op::Filler:
            encoder.WriteFiller(item.width);
            break;
        case Op::Align:
            encoder.AlignTo(32);
            break;
        case Op::Count:
            counts[item.slot] = encoder.ReserveField(item.order, item.width);
            plus[item.slot] = item.size;
            break;
        case Op::BlockLength:
            encoder.BeginLength(item.order, item.width);
            break;
        case Op::Values: {
            const std::vector<DWORD>& list = fields.lists[item.slot];
            std::size_t count = list.size();
            if (item.length == Length::Count)
                counts[item.size].SetValue(static_cast<LONGLONG>(count + plus[item.size]));
            else if (item.length == Length::Field)
                count = fields.values[item.size];
            else if (item.length == Length::Fixed)
                count = item.size;
            encoder.EncodeValueList(item.order, item.width, list, count);
            break;
        }
        case Op::Text: {
            const std::u16string& text = fields.texts[item.slot];
            if (item.length == Length::Count)
                encoder.WriteCountedString(item.order, item.type, item.terminator, text, counts[item.size]);
            else if (item.length == Length::Fixed)
                encoder.WriteFixedString(item.order, item.type, item.terminator, text, item.size);
            else
                encoder.WriteString(item.order, item.type, item.terminator, text);
            break;
        }
        case Op::Bits: {
            ULONGLONG packed = 0;
            for (const Item& bit : items.subspan(i + 1, item.size))
                packed = (packed << bit.width) + (fields.values[bit.slot] & Mask(bit.width));
            encoder.WriteField(item.order, item.width, static_cast<DWORD>(packed), item.name);
            i += item.size;
            break;
        }
        case Op::Bit:
            break;
        case Op::Blocks: {
            std::size_t total = 0;
            for (const BlockEntry& entry : item.entries)
                total += BlockList(entry.list).Size();
            counts[item.size].SetValue(static_cast<LONGLONG>(total + plus[item.size]));
            for (const BlockEntry& entry : item.entries) {
                const BlockListRef list = BlockList(entry.list);
                for (std::size_t n = 0; n < list.Size(); ++n) {
                    CGeneratedImpl& element = list.At(n);
                    element.SetIsiVersion(m_version);
                    element.Encode(encoder);
                }
            }
            break;
        }
        case Op::Member: {
            CGeneratedImpl& member = MemberBlock(static_cast<std::size_t>(item.slot));
            member.SetIsiVersion(m_version);
            member.Encode(encoder);
            break;
        }
        case Op::Unsupported:
            Raise(Error::EncodeUnsupported, encoder.Name().Text(), item.name);
        case Op::Zeros:
            break;
        }
    }
}

void CGeneratedImpl::DecodeMessage(const MessageBytes& data)
{
    const ClassInfo& info = Info();
    SetRawData(data.data(), data.data() + data.size());
    if (info.checkCommon)
        info.checkCommon(data);
    CIsiDecoder decoder({info.name, "SetData()"}, m_version, CoderKind::Message, data, info.resource);
    Reset();
    decoder.SkipTransactionId();
    decoder.ExpectMessageId(kBigEndian, 8, info.id);
    if (info.subId >= 0)
        decoder.ExpectSubMessageId(kBigEndian, 8, static_cast<DWORD>(info.subId));
    DecodeItems(decoder);
    SetFlags();
    decoder.EndSubBlock();
}

std::size_t CGeneratedImpl::DecodeBlock(CIsiDecoder& decoder)
{
    const ClassInfo& info = Info();
    Reset();
    m_rawData.clear();
    if (info.kind == ClassKind::SubBlock) {
        decoder.ExpectSubBlockId(kBigEndian, info.idWidth, info.id);
        if (info.lengthWidth) {
            decoder.SkipFiller(info.headerFiller);
            decoder.ReadSubBlockLength(kBigEndian, info.lengthWidth);
        }
    }
    DecodeItems(decoder);
    SetFlags();
    return decoder.EndSubBlock();
}

void CGeneratedImpl::DecodeItems(CIsiDecoder& decoder)
{
    const std::span<const Item> items = Info().items;
    const FieldsView fields = Fields();
    std::array<DWORD, kMaxCounts> counts{};
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (!Present(item))
            continue;
        switch (item.op) {
        case Op::Field:
            fields.values[item.slot] = decoder.ReadFieldValue(item.order, item.width);
            if (item.countCheck)
                decoder.CheckCount16(fields.values[item.slot]);
            break;
        case Op::Filler:
            decoder.SkipFiller(item.width);
            break;
        case Op::Align:
            decoder.AlignTo(32);
            break;
        case Op::Count:
            // Less what is counted with it and read apart; a wire value below that wraps and
            // is refused as too large.
            counts[item.slot] = decoder.ReadCount16(item.order, item.width) - item.size;
            if (item.size)
                decoder.CheckCount16(counts[item.slot]);
            break;
        case Op::BlockLength:
            decoder.ReadSubBlockLength(item.order, item.width);
            break;
        case Op::Values: {
            const std::size_t unit = item.width == 8 ? 1 : item.width == 16 ? 2 : 4;
            const std::size_t count = item.length == Length::Count ? counts[item.size]
                                      : item.length == Length::Field ? fields.values[item.size]
                                      : item.length == Length::Fixed ? item.size
                                                                     : decoder.Remaining() / unit;
            decoder.DecodeValueList(item.order, item.width, fields.lists[item.slot], count);
            break;
        }
        case Op::Text: {
            std::u16string& text = fields.texts[item.slot];
            if (item.length == Length::Count)
                decoder.ReadFixedString(item.order, item.type, text, counts[item.size]);
            else if (item.length == Length::Fixed)
                decoder.ReadFixedString(item.order, item.type, text, item.size);
            else
                decoder.ReadStringToEnd(item.order, item.type, text);
            break;
        }
        case Op::Bits: {
            DWORD packed = decoder.ReadFieldValue(item.order, item.width);
            for (const Item& bit : std::views::reverse(items.subspan(i + 1, item.size))) {
                fields.values[bit.slot] = packed & Mask(bit.width);
                packed = bit.width >= 32 ? 0 : packed >> bit.width;
            }
            i += item.size;
            break;
        }
        case Op::Bit:
            break;
        case Op::Blocks:
            for (DWORD n = 0; n < counts[item.size]; ++n) {
                const DWORD id = decoder.PeekSubBlockId(item.width);
                const BlockEntry* chosen = nullptr;
                for (const BlockEntry& entry : item.entries)
                    if (entry.element->id == id && entry.when.Contains(m_version)) {
                        chosen = &entry;
                        break;
                    }
                if (!chosen)
                    Raise(Error::UnexpectedSubBlock, decoder.Name().Text(), id);
                CGeneratedImpl& element = BlockList(chosen->list).Append();
                element.SetIsiVersion(m_version);
                decoder.Advance(element.Decode(decoder.Rest(), &decoder));
            }
            break;
        case Op::Member: {
            CGeneratedImpl& member = MemberBlock(static_cast<std::size_t>(item.slot));
            member.SetIsiVersion(m_version);
            decoder.Advance(member.Decode(decoder.Rest(), &decoder));
            break;
        }
        case Op::Unsupported:
            if (item.length != Length::ToEnd)
                Raise(Error::DecodeUnsupported, decoder.Name().Text(), item.name);
            decoder.Advance(decoder.Remaining());
            return;
        case Op::Zeros:
            ExpectZerosToEnd(decoder);
            break;
        }
    }
}

void CGeneratedImpl::CheckFlags(const CIsiEncoder& encoder)
{
    const FieldsView fields = Fields();
    for (const Item& item : Info().items)
        if (item.flag >= 0 && Present(item) && !fields.flags[item.flag])
            Raise(Error::FieldNotSet, encoder.Name().Text());
}

void CGeneratedImpl::SetFlags()
{
    const FieldsView fields = Fields();
    for (const Item& item : Info().items)
        if (item.flag >= 0 && Present(item))
            fields.flags[item.flag] = 1;
}

void CGeneratedImpl::Reset()
{
    const CIsiVersion version = m_version;
    ResetToDefault();
    SetIsiVersion(version);
}

void CGeneratedImpl::ResetToDefault()
{
    const ClassInfo& info = Info();
    const FieldsView fields = Fields();
    for (std::size_t i = 0; i < info.defaults.size(); ++i)
        fields.values[i] = info.defaults[i];
    for (BYTE& flag : fields.flags)
        flag = 0;
    for (std::u16string& text : fields.texts)
        text.clear();
    for (std::vector<DWORD>& list : fields.lists)
        list.clear();
    for (std::size_t i = 0; i < info.blockLists; ++i)
        BlockList(i).Clear();
    for (std::size_t i = 0; i < info.members; ++i)
        MemberBlock(i).ResetToDefault();
    m_version = info.version;
}

bool Decodes(CGeneratedImpl& response, const MessageBytes& bytes)
{
    try {
        response.SetData(bytes);
        return true;
    } catch (const CException&) {
        return false;
    }
}

}  // namespace Qel::ServerApi
