// The runtime of the generated classes. Each generated class is a thin CGenerated<...>
// whose layout is a ClassInfo (layout.h); CGeneratedImpl interprets that layout to encode
// and decode, so the generated code holds data and one-line accessors only.
#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "serverapi/baseimpl.h"
#include "serverapi/decoder.h"
#include "serverapi/encoder.h"
#include "serverapi/layout.h"

namespace Qel::ServerApi {

class CGeneratedImpl;

// A list of sub-blocks of any class, as the runtime sees it.
class BlockListRef {
public:
    template <class T>
    explicit BlockListRef(std::vector<T>& list) : m_list(&list), m_ops(&kOps<T>)
    {
    }
    std::size_t Size() const { return m_ops->size(m_list); }
    CGeneratedImpl& At(std::size_t index) const { return m_ops->at(m_list, index); }
    // A default element appended at the end.
    CGeneratedImpl& Append() const { return m_ops->append(m_list); }
    void Clear() const { m_ops->clear(m_list); }
    // Every element written into the message or block that holds the list, at `version`:
    // one loop over the element class, whose layout and storage are found without a
    // virtual call per element.
    void EncodeAll(const CIsiVersion& version, CIsiEncoder& enclosing) const { m_ops->encodeAll(m_list, version, enclosing); }
    // A default element appended and read from `enclosing`'s position on, at `version`,
    // without a virtual call.
    void DecodeAppended(const CIsiVersion& version, CIsiDecoder& enclosing) const { m_ops->decodeAppended(m_list, version, enclosing); }

private:
    struct Ops {
        std::size_t (*size)(const void*);
        CGeneratedImpl& (*at)(void*, std::size_t);
        CGeneratedImpl& (*append)(void*);
        void (*clear)(void*);
        void (*encodeAll)(void*, const CIsiVersion&, CIsiEncoder&);
        void (*decodeAppended)(void*, const CIsiVersion&, CIsiDecoder&);
    };
    template <class T>
    static std::vector<T>& Of(void* list)
    {
        return *static_cast<std::vector<T>*>(list);
    }
    template <class T>
    static constexpr Ops kOps = {
        [](const void* list) { return static_cast<const std::vector<T>*>(list)->size(); },
        [](void* list, std::size_t index) -> CGeneratedImpl& { return Of<T>(list)[index]; },
        [](void* list) -> CGeneratedImpl& { return Of<T>(list).emplace_back(); },
        [](void* list) { Of<T>(list).clear(); },
        [](void* list, const CIsiVersion& version, CIsiEncoder& enclosing) { T::EncodeElements(Of<T>(list), version, enclosing); },
        [](void* list, const CIsiVersion& version, CIsiDecoder& enclosing) { T::DecodeElement(Of<T>(list), version, enclosing); },
    };

    void* m_list;
    const Ops* m_ops;
};

// The scalar, flag, text and value-list storage of an object, as the runtime sees it.
struct FieldsView {
    std::span<DWORD> values;
    std::span<BYTE> flags;
    std::span<std::u16string> texts;
    std::span<std::vector<DWORD>> lists;
};

// How a sub-block is written when its values tell its size at once (only fields, fillers,
// alignments and counted 8-bit texts, on the wire at every version): the class's items
// compiled once, on the class's first use, into the steps of that write. The same steps read
// such a block straight from its bytes. A class with any other item has no steps and takes
// the item-by-item way.
struct DirectPlan {
    struct Step {
        Op op;             // Field, Filler, Count, Text or Align
        BYTE bytes = 0;    // Field, Count, Filler: its bytes on the wire
        WORD skip = 0;     // a write: the filler bytes passed over before it
        BYTE width = 8;    // Field, Count: bits
        BYTE order = kBigEndian;
        WORD slot = 0;     // Field: values, Count: count register, Text: texts
        BYTE count = 0;    // Text: its count register
        BYTE countWidth = 0;  // Text: that register's bits and order
        BYTE countOrder = kBigEndian;
        bool terminator = false;
        bool countCheck = false;  // Field: a decoded value above 65535 is refused
        DWORD largest = 0;  // Field: the largest value it takes
        const char* name = nullptr;
    };
    explicit DirectPlan(const ClassInfo& info);

    const ClassInfo& info;
    bool direct = false;
    bool sizedByTexts = false;   // else every block of the class takes `size` bytes
    bool alignsAtEnd = true;     // no alignment before a fixed item or a text
    std::size_t header = 0;      // the id, filler and length bytes
    std::size_t fixedBytes = 0;  // the header and every fixed item, unaligned
    std::size_t size = 0;        // the header and every fixed item, aligned
    std::vector<BYTE> flags;    // to test before writing
    std::vector<Step> steps;
    std::vector<BYTE> texts;   // the Text steps
    std::vector<Step> writes;  // the steps that write, fillers folded into them, the last alignments dropped

private:
    bool Compile();  // false: the item-by-item way
};

class CGeneratedImpl : public CBaseImpl {
public:
    // A request: the encoded frame; a sub-block or data block: the block stand-alone; a
    // response: the bytes it last decoded.
    counting_ptr<MessageBytes> GetData() override;
    // A response: decodes the frame; a sub-block or data block: decodes the block; a
    // request: not supported (0x84030005).
    void SetData(const MessageBytes& data) override;
    // The class's range test (0x8403002A), then the store.
    void SetIsiVersion(const CIsiVersion& version);

    // A sub-block or data block written into the message or block that holds it.
    void Encode(CIsiEncoder& enclosing);
    // A sub-block or data block read from the start of `bytes`; answers the bytes it took.
    std::size_t Decode(std::span<const BYTE> bytes, const CIsiDecoder* enclosing = nullptr);

    virtual const ClassInfo& Info() const = 0;

protected:
    using CBaseImpl::CBaseImpl;
    CGeneratedImpl(const CGeneratedImpl&) = default;
    CGeneratedImpl& operator=(const CGeneratedImpl&) = default;
    CGeneratedImpl(CGeneratedImpl&&) noexcept = default;
    CGeneratedImpl& operator=(CGeneratedImpl&&) noexcept = default;

    virtual FieldsView Fields() = 0;
    virtual const DirectPlan& Plan() const = 0;
    // EncodeInside with the object's layout and storage already at hand.
    void EncodeInside(const DirectPlan& plan, const FieldsView& fields, const CIsiVersion& version, CIsiEncoder& enclosing);
    // DecodeAppended likewise: an element just appended to a list, read by its plan where the
    // plan has steps and the bytes follow them, else item by item.
    void DecodeAppended(const DirectPlan& plan, const FieldsView& fields, const CIsiVersion& version, CIsiDecoder& enclosing);
    virtual BlockListRef BlockList(std::size_t index);
    virtual CGeneratedImpl& MemberBlock(std::size_t index);

    // The errors of the accessors, naming "<class>::<getter>".
    [[noreturn]] void FieldNotSet(const char* getter) const;
    void CheckIndex(const char* getter, DWORD index, std::size_t count) const;

private:
    // The layout and the storage go down the calls of one object, looked up once.
    void EncodeBlock(const ClassInfo& info, const FieldsView& fields, CIsiEncoder& encoder);
    void EncodeItems(const ClassInfo& info, const FieldsView& fields, CIsiEncoder& encoder);
    // An element of a list or a member of the object encoding at `version`.
    void EncodeInside(const CIsiVersion& version, CIsiEncoder& enclosing) { EncodeInside(Plan(), Fields(), version, enclosing); }
    std::size_t DecodeBlock(const ClassInfo& info, const FieldsView& fields, CIsiDecoder& decoder);
    void DecodeMessage(const MessageBytes& data);
    void DecodeItems(const ClassInfo& info, const FieldsView& fields, CIsiDecoder& decoder);
    // `count` sub-blocks of the lists of a Blocks item.
    void DecodeBlocks(const Item& item, DWORD count, CIsiDecoder& decoder);
    // A default element just appended to a list of the object decoding at `version`,
    // read from the decoder's position on.
    void DecodeAppended(const CIsiVersion& version, CIsiDecoder& enclosing);
    void CheckFlags(const ClassInfo& info, const FieldsView& fields, const CIsiEncoder& encoder) const;
    void SetFlags(const ClassInfo& info, const FieldsView& fields) const;
    void CheckVersion(const ClassInfo& info, const CIsiVersion& version) const;
    // Default fields, empty texts and lists, unset flags; the version stays (and is tested
    // again by the class's range).
    void Reset();
    void ResetToDefault();
    bool Present(const Item& item) const { return item.when.Contains(m_version); }
};

// The storage of a class with V scalars, F flags, T texts and L value lists.
template <class Derived, std::size_t V, std::size_t F, std::size_t T = 0, std::size_t L = 0>
class CGenerated : public CGeneratedImpl {
public:
    const ClassInfo& Info() const override { return Derived::kInfo; }

protected:
    CGenerated() : CGeneratedImpl(Derived::kInfo.version)
    {
        if constexpr (V > 0)
            std::copy(Derived::kInfo.defaults.begin(), Derived::kInfo.defaults.end(), m_values.begin());
    }

    FieldsView Fields() override { return OwnFields(); }
    const DirectPlan& Plan() const override { return ClassPlan(); }
    FieldsView OwnFields() { return {m_values, m_flags, m_texts, m_lists}; }
    static void EncodeElements(std::vector<Derived>& list, const CIsiVersion& version, CIsiEncoder& enclosing)
    {
        const DirectPlan& plan = ClassPlan();
        for (Derived& element : list)
            element.EncodeInside(plan, element.OwnFields(), version, enclosing);
    }
    static void DecodeElement(std::vector<Derived>& list, const CIsiVersion& version, CIsiDecoder& enclosing)
    {
        Derived& element = list.emplace_back();
        element.DecodeAppended(ClassPlan(), element.OwnFields(), version, enclosing);
    }
    friend class BlockListRef;
    static const DirectPlan& ClassPlan()
    {
        static const DirectPlan plan(Derived::kInfo);
        return plan;
    }

    DWORD Value(int slot) const { return m_values[slot]; }
    DWORD Value(int slot, int flag, const char* getter) const
    {
        if (!m_flags[flag])
            FieldNotSet(getter);
        return m_values[slot];
    }
    void SetValue(int slot, DWORD value) { m_values[slot] = value; }
    void SetValue(int slot, int flag, DWORD value)
    {
        m_values[slot] = value;
        m_flags[flag] = 1;
    }

    const std::u16string& Text(int slot) const { return m_texts[slot]; }
    const std::u16string& Text(int slot, int flag, const char* getter) const
    {
        if (!m_flags[flag])
            FieldNotSet(getter);
        return m_texts[slot];
    }
    void SetText(int slot, std::u16string_view text) { m_texts[slot] = text; }
    void SetText(int slot, int flag, std::u16string_view text)
    {
        m_texts[slot] = text;
        m_flags[flag] = 1;
    }

    DWORD Element(int list, DWORD index, const char* getter) const
    {
        CheckIndex(getter, index, m_lists[list].size());
        return m_lists[list][index];
    }
    DWORD Count(int list) const { return static_cast<DWORD>(m_lists[list].size()); }
    void Add(int list, DWORD value) { m_lists[list].push_back(value); }

    template <class E>
    const E& Element(const std::vector<E>& list, DWORD index, const char* getter) const
    {
        CheckIndex(getter, index, list.size());
        return list[index];
    }
    template <class E>
    const E& MemberValue(const E& member, int flag, const char* getter) const
    {
        if (!m_flags[flag])
            FieldNotSet(getter);
        return member;
    }
    template <class E>
    void SetMember(E& member, int flag, const E& value)
    {
        member = value;
        m_flags[flag] = 1;
    }
    template <class... Lists>
    static BlockListRef SelectList(std::size_t index, Lists&... lists)
    {
        const BlockListRef refs[] = {BlockListRef(lists)...};
        return refs[index];
    }
    template <class... Members>
    static CGeneratedImpl& SelectMember(std::size_t index, Members&... members)
    {
        CGeneratedImpl* const all[] = {&members...};
        return *all[index];
    }

private:
    std::array<DWORD, V> m_values{};
    std::array<BYTE, F> m_flags{};
    std::array<std::u16string, T> m_texts{};
    std::array<std::vector<DWORD>, L> m_lists{};
};

// Whether `response` decodes `bytes` without error.
bool Decodes(CGeneratedImpl& response, const MessageBytes& bytes);

// The common-response check of a server: a frame of at least 11 bytes with 0xF0 in byte 9
// that decodes as one of the server's common responses fails with its code (0x8403002C,
// 0x8403002D, 0x8403002E); anything else returns, and the response's own decoding goes on.
template <class NotIdentified, class NotReachable, class NotAuthenticated>
void CheckCommonMessage(const MessageBytes& bytes)
{
    constexpr std::size_t kSmallest = 11;
    constexpr BYTE kCommonMessage = 0xF0;
    if (bytes.size() < kSmallest || bytes[Communication::PhoNet::MessageId] != kCommonMessage)
        return;
    const DWORD resource = bytes[Communication::PhoNet::Resource];
    if (NotIdentified response; Decodes(response, bytes))
        Raise(Error::ServiceNotIdentified, resource, response.GetNotServedMessageid(), response.GetNotServedSubmessageid());
    if (NotReachable response; Decodes(response, bytes))
        Raise(Error::EntityNotReachable, resource, response.GetNotDeliveredMessageid());
    if (NotAuthenticated response; Decodes(response, bytes))
        Raise(Error::ServiceNotAuthenticated);
}

}  // namespace Qel::ServerApi
