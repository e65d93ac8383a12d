#include "serverapi/generated.h"

#include <algorithm>
#include <optional>
#include <ranges>

namespace Qel::ServerApi {

namespace {

constexpr std::size_t kMaxCounts = 8;

CoderKind CoderOf(ClassKind kind) { return kind == ClassKind::DataBlock ? CoderKind::DataBlock : CoderKind::SubBlock; }
DWORD Mask(BYTE bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }
std::size_t BytesOf(BYTE width) { return width == 8 ? 1 : width == 16 ? 2 : 4; }
std::size_t AlignedTo4(std::size_t size) { return (size + 3) & ~std::size_t{3}; }

std::string Named(const ClassInfo& info, const char* member) { return std::string(info.name) + "::" + member; }

void ExpectZerosToEnd(CIsiDecoder& decoder)
{
    const auto end = static_cast<DWORD>(decoder.Position() + decoder.Remaining());
    while (decoder.Remaining() > 0)
        if (decoder.ReadFieldValue(kBigEndian, 8) != 0)
            Raise(Error::SubBlockEnd, decoder.Name().Text(), static_cast<DWORD>(decoder.Position() - 1), end);
}

// The size of a block by `plan`; 0 when a value needs the item-by-item way.
std::size_t DirectSize(const DirectPlan& plan, const FieldsView& fields)
{
    std::size_t units = 0;
    for (const BYTE index : plan.texts) {
        const DirectPlan::Step& step = plan.steps[index];
        const std::u16string& text = fields.texts[step.slot];
        char16_t all = 0;
        for (const char16_t c : text)
            all |= c;
        const std::size_t count = text.size() + (step.terminator ? 1 : 0);
        if (all > 0xFF || (step.countWidth == 8 && count > 0xFF) || (step.countWidth == 16 && count > 0xFFFF))
            return 0;
        units += count;
    }
    std::size_t size = plan.fixedBytes + units;
    if (!plan.alignsAtEnd) {
        size = plan.header;
        for (const DirectPlan::Step& step : plan.steps)
            if (step.op == Op::Align)
                size = AlignedTo4(size);
            else
                size += step.op == Op::Text ? fields.texts[step.slot].size() + (step.terminator ? 1 : 0) : step.bytes;
    }
    size = AlignedTo4(size);
    return size <= (plan.info.lengthWidth == 8 ? 0xFFu : 0xFFFFu) ? size : 0;
}

// What EncodeBlock writes, with every check it makes, but straight into its room.
void EncodeDirect(const DirectPlan& plan, const FieldsView& fields, std::size_t size, CIsiEncoder& enclosing)
{
    const ClassInfo& info = plan.info;
    for (const BYTE flag : plan.flags)
        if (!fields.flags[flag])
            Raise(Error::FieldNotSet, OperationName{info.name, "Encode()"}.Text());
    BYTE* const block = enclosing.Room(size);
    CIsiEncoder::Store(block, kBigEndian, info.idWidth, info.id);
    CIsiEncoder::Store(block + plan.header - BytesOf(info.lengthWidth), kBigEndian, info.lengthWidth, static_cast<DWORD>(size));
    std::size_t at = plan.header;
    std::array<std::size_t, kMaxCounts> countPositions;  // each set by its Count before its text
    for (const DirectPlan::Step& step : plan.writes) {
        at += step.skip;
        switch (step.op) {
        case Op::Field: {
            const DWORD value = fields.values[step.slot];
            if (value > step.largest)
                CIsiEncoder::RaiseValueTooLarge({info.name, "Encode()"}, step.width, value, step.name);
            CIsiEncoder::Store(block + at, step.order, step.width, value);
            break;
        }
        case Op::Count:
            countPositions[step.slot] = at;
            break;
        case Op::Text: {
            const std::u16string& text = fields.texts[step.slot];
            for (std::size_t i = 0; i < text.size(); ++i)
                block[at + i] = static_cast<BYTE>(text[i]);
            const std::size_t units = text.size() + (step.terminator ? 1 : 0);
            CIsiEncoder::Store(block + countPositions[step.count], step.countOrder, step.countWidth, static_cast<DWORD>(units));
            at += units;
            break;
        }
        default:  // Align
            at = AlignedTo4(at);
        }
        at += step.bytes;
    }
}

// What DecodeBlock reads by `plan`, straight from `bytes`: the bytes the block takes, or 0
// when a check fails (the item-by-item way then reads the block again and raises its error).
// Reads and skips go as the decoder's do: a read inside the bytes given, a filler or an
// alignment at most to their end, then the declared length and its zero padding.
std::size_t DecodeDirect(const DirectPlan& plan, const FieldsView& fields, std::span<const BYTE> bytes)
{
    const ClassInfo& info = plan.info;
    const std::size_t end = bytes.size();
    const std::size_t idBytes = BytesOf(info.idWidth);
    if (plan.header > end || CIsiDecoder::Load(bytes.data(), kBigEndian, idBytes) != info.id)
        return 0;
    const std::size_t lengthBytes = BytesOf(info.lengthWidth);
    const std::size_t length = CIsiDecoder::Load(bytes.data() + plan.header - lengthBytes, kBigEndian, lengthBytes);
    if (length > end)
        return 0;
    std::size_t at = plan.header;
    std::array<DWORD, kMaxCounts> counts{};
    for (const DirectPlan::Step& step : plan.steps) {
        switch (step.op) {
        case Op::Field:
        case Op::Count: {
            if (step.bytes > end - at)
                return 0;
            const DWORD value = CIsiDecoder::Load(bytes.data() + at, step.order, step.bytes);
            if (value > 0xFFFF && (step.op == Op::Count || step.countCheck))
                return 0;
            if (step.op == Op::Field)
                fields.values[step.slot] = value;
            else
                counts[step.slot] = value;
            at += step.bytes;
            break;
        }
        case Op::Text: {
            const std::size_t units = counts[step.count];
            if (units > end - at)
                return 0;
            const BYTE* first = bytes.data() + at;
            fields.texts[step.slot].append(first, std::find(first, first + units, BYTE{0}));
            at += units;
            break;
        }
        case Op::Filler:
            at += std::min<std::size_t>(step.bytes, end - at);
            break;
        default:  // Align
            at = std::min(end, AlignedTo4(at));
        }
    }
    if (at > length || std::any_of(bytes.begin() + at, bytes.begin() + length, [](BYTE b) { return b != 0; }))
        return 0;
    for (const BYTE flag : plan.flags)
        fields.flags[flag] = 1;
    return length;
}

}  // namespace

DirectPlan::DirectPlan(const ClassInfo& classInfo) : info(classInfo)
{
    direct = Compile();
    if (!direct) {
        steps.clear();
        writes.clear();
        texts.clear();
        flags.clear();
    }
}

bool DirectPlan::Compile()
{
    // A length field among the items (lengthWidth 0) and longer than 16 bits take the other way.
    if (info.kind != ClassKind::SubBlock || info.lengthWidth == 0 || info.lengthWidth > 16)
        return false;
    std::array<BYTE, kMaxCounts> countWidths{};
    std::array<BYTE, kMaxCounts> countOrders{};
    header = BytesOf(info.idWidth) + info.headerFiller / 8 + BytesOf(info.lengthWidth);
    size = header;
    for (const Item& item : info.items) {
        if (item.when.from != CIsiVersion{} || item.when.below)
            return false;
        Step step{.op = item.op, .width = item.width, .order = item.order, .name = item.name};
        switch (item.op) {
        case Op::Field:
            if (item.deferred)
                return false;
            step.slot = static_cast<WORD>(item.slot);
            step.bytes = static_cast<BYTE>(BytesOf(item.width));
            step.largest = Mask(item.width == 8 || item.width == 16 ? item.width : 32);
            step.countCheck = item.countCheck;
            break;
        case Op::Count:
            if (item.size != 0)  // counting more than the text
                return false;
            step.slot = static_cast<WORD>(item.slot);
            step.bytes = static_cast<BYTE>(BytesOf(item.width));
            countWidths[item.slot] = item.width;
            countOrders[item.slot] = item.order;
            break;
        case Op::Text:
            if (item.length != Length::Count || item.type != CharType::Bit8 || countWidths[item.size] == 0)
                return false;
            step.slot = static_cast<WORD>(item.slot);
            step.count = static_cast<BYTE>(item.size);
            step.countWidth = countWidths[item.size];
            step.countOrder = countOrders[item.size];
            step.terminator = item.terminator;
            sizedByTexts = true;
            break;
        case Op::Filler:
            step.bytes = static_cast<BYTE>(item.width / 8);
            break;
        case Op::Align:
            break;
        default:
            return false;
        }
        if (item.flag >= 0)
            flags.push_back(static_cast<BYTE>(item.flag));
        const bool aligned = std::ranges::any_of(steps, [](const Step& before) { return before.op == Op::Align; });
        if (aligned && item.op != Op::Align && (step.bytes || item.op == Op::Text))
            alignsAtEnd = false;
        if (item.op == Op::Text)
            texts.push_back(static_cast<BYTE>(steps.size()));
        size = item.op == Op::Align ? AlignedTo4(size) : size + step.bytes;
        fixedBytes += step.bytes;
        steps.push_back(step);
    }
    fixedBytes += header;
    size = AlignedTo4(size);
    WORD skip = 0;
    for (const Step& step : steps) {
        if (step.op == Op::Filler) {
            skip = static_cast<WORD>(skip + step.bytes);
            continue;
        }
        writes.push_back(step);
        writes.back().skip = skip;
        skip = 0;
    }
    // The block's size is aligned already, and its room zeros.
    while (!writes.empty() && writes.back().op == Op::Align)
        writes.pop_back();
    return sizedByTexts || size <= (info.lengthWidth == 8 ? 0xFFu : 0xFFFFu);
}

counting_ptr<MessageBytes> CGeneratedImpl::GetData()
{
    const ClassInfo& info = Info();
    if (info.kind == ClassKind::Response)
        return CBaseImpl::GetData();
    if (info.kind == ClassKind::Request) {
        const FieldsView fields = Fields();
        CIsiEncoder encoder({info.name, "GetData()"}, m_version, CoderKind::Message, info.resource);
        CheckFlags(info, fields, encoder);
        encoder.WriteTransactionId();
        encoder.WriteId(kBigEndian, 8, info.id);
        if (info.subId >= 0)
            encoder.WriteId(kBigEndian, 8, static_cast<DWORD>(info.subId));
        EncodeItems(info, fields, encoder);
        return encoder.Finish();
    }
    CIsiEncoder encoder({info.name, "Encode()"}, m_version, CoderOf(info.kind));
    EncodeBlock(info, Fields(), encoder);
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
    CheckVersion(Info(), version);
    CBaseImpl::SetIsiVersion(version);
}

void CGeneratedImpl::CheckVersion(const ClassInfo& info, const CIsiVersion& version) const
{
    if (!info.accepts.Contains(version))
        Raise(Error::VersionOutOfRange, Named(info, "SetIsiVersion()"), DWORD{version.GetMajor()}, DWORD{version.GetMinor()});
}

void CGeneratedImpl::Encode(CIsiEncoder& enclosing)
{
    const ClassInfo& info = Info();
    CIsiEncoder encoder({info.name, "Encode()"}, m_version, CoderOf(info.kind), 0, &enclosing);
    EncodeBlock(info, Fields(), encoder);
    encoder.Complete();
}

void CGeneratedImpl::EncodeInside(const DirectPlan& plan, const FieldsView& fields, const CIsiVersion& version,
                                  CIsiEncoder& enclosing)
{
    if (!plan.info.accepts.Contains(version))
        CheckVersion(plan.info, version);
    m_version = version;
    if (!plan.direct) {
        Encode(enclosing);
        return;
    }
    const std::size_t size = plan.sizedByTexts ? DirectSize(plan, fields) : plan.size;
    if (size == 0)
        Encode(enclosing);
    else
        EncodeDirect(plan, fields, size, enclosing);
}

std::size_t CGeneratedImpl::Decode(std::span<const BYTE> bytes, const CIsiDecoder* enclosing)
{
    const ClassInfo& info = Info();
    CIsiDecoder decoder({info.name, "Decode()"}, m_version, CoderOf(info.kind), bytes, 0, enclosing);
    const FieldsView fields = Fields();
    Reset();
    m_rawData.clear();
    return DecodeBlock(info, fields, decoder);
}

void CGeneratedImpl::DecodeAppended(const CIsiVersion& version, CIsiDecoder& enclosing)
{
    // What Decode does, but the object is in its default state already.
    const ClassInfo& info = Info();
    CheckVersion(info, version);
    m_version = version;
    CIsiDecoder decoder({info.name, "Decode()"}, m_version, CoderOf(info.kind), enclosing.Rest(), 0, &enclosing);
    enclosing.Advance(DecodeBlock(info, Fields(), decoder));
}

void CGeneratedImpl::DecodeAppended(const DirectPlan& plan, const FieldsView& fields, const CIsiVersion& version,
                                    CIsiDecoder& enclosing)
{
    if (plan.direct && plan.info.accepts.Contains(version)) {
        m_version = version;
        if (const std::size_t taken = DecodeDirect(plan, fields, enclosing.Rest())) {
            enclosing.Advance(taken);
            return;
        }
        // Read again item by item, from the default state, for the error it raises.
        ResetToDefault();
    }
    DecodeAppended(version, enclosing);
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

void CGeneratedImpl::EncodeBlock(const ClassInfo& info, const FieldsView& fields, CIsiEncoder& encoder)
{
    CheckFlags(info, fields, encoder);
    if (info.kind == ClassKind::SubBlock) {
        encoder.WriteId(kBigEndian, info.idWidth, info.id);
        if (info.lengthWidth) {
            encoder.WriteFiller(info.headerFiller);
            encoder.BeginLength(kBigEndian, info.lengthWidth);
        }
    }
    EncodeItems(info, fields, encoder);
    if (info.kind == ClassKind::SubBlock)
        encoder.AlignTo(32);
}

void CGeneratedImpl::EncodeItems(const ClassInfo& info, const FieldsView& fields, CIsiEncoder& encoder)
{
    const std::span<const Item> items = info.items;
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
            for (const BlockEntry& entry : item.entries)
                BlockList(entry.list).EncodeAll(m_version, encoder);
            break;
        }
        case Op::Member:
            MemberBlock(static_cast<std::size_t>(item.slot)).EncodeInside(m_version, encoder);
            break;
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
    const FieldsView fields = Fields();
    DecodeItems(info, fields, decoder);
    SetFlags(info, fields);
    decoder.EndSubBlock();
}

std::size_t CGeneratedImpl::DecodeBlock(const ClassInfo& info, const FieldsView& fields, CIsiDecoder& decoder)
{
    if (info.kind == ClassKind::SubBlock) {
        decoder.ExpectSubBlockId(kBigEndian, info.idWidth, info.id);
        if (info.lengthWidth) {
            decoder.SkipFiller(info.headerFiller);
            decoder.ReadSubBlockLength(kBigEndian, info.lengthWidth);
        }
    }
    DecodeItems(info, fields, decoder);
    SetFlags(info, fields);
    return decoder.EndSubBlock();
}

void CGeneratedImpl::DecodeItems(const ClassInfo& info, const FieldsView& fields, CIsiDecoder& decoder)
{
    const std::span<const Item> items = info.items;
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
            DecodeBlocks(item, counts[item.size], decoder);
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

void CGeneratedImpl::DecodeBlocks(const Item& item, DWORD count, CIsiDecoder& decoder)
{
    // Blocks of one kind come in runs: the list of the last id read is kept for the next.
    DWORD lastId = 0;
    std::optional<BlockListRef> list;
    for (DWORD n = 0; n < count; ++n) {
        const DWORD id = decoder.PeekSubBlockId(item.width);
        if (!list || id != lastId) {
            const auto chosen = std::ranges::find_if(
                item.entries, [&](const BlockEntry& entry) { return entry.element->id == id && entry.when.Contains(m_version); });
            if (chosen == item.entries.end())
                Raise(Error::UnexpectedSubBlock, decoder.Name().Text(), id);
            list.emplace(BlockList(chosen->list));
            lastId = id;
        }
        list->DecodeAppended(m_version, decoder);
    }
}

void CGeneratedImpl::CheckFlags(const ClassInfo& info, const FieldsView& fields, const CIsiEncoder& encoder) const
{
    for (const Item& item : info.items)
        if (item.flag >= 0 && !fields.flags[item.flag] && Present(item))
            Raise(Error::FieldNotSet, encoder.Name().Text());
}

void CGeneratedImpl::SetFlags(const ClassInfo& info, const FieldsView& fields) const
{
    for (const Item& item : info.items)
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
