// The layout of a generated class as data: the class's identity, versions and wire items,
// which the runtime (generated.h) interprets to encode and decode the class. The generator
// writes one ClassInfo per class from the server's schema (see schema/README.md).
#pragma once

#include <span>

#include "serverapi/coding.h"
#include "serverapi/version.h"

namespace Qel::ServerApi {

struct ClassInfo;

// What one wire item is.
enum class Op : BYTE {
    Field,   // a scalar: values[slot], `width` bits, flag `flag`
    Filler,  // `width` bits of zeros
    Align,   // zero bytes up to a multiple of 4 from the first byte of the frame or block
    Count,   // a count written before what it counts: count register `slot`, `width` bits, on
             // the wire `size` more (blocks or members written apart and counted with it)
    Values,  // a list of scalars: lists[slot], `width` bits each, as many as `length` says
    Text,    // texts[slot] as `type` characters, as long as `length` says
    Bits,    // `size` Bit items packed into one `width`-bit field, the first in the top bits
    Bit,     // values[slot] in `width` bits of the Bits field before it
    Blocks,  // sub-blocks of the lists of `entries`, as many as count register `size` says
    Member,  // a data block held by value: member `slot`, flagged
    // An item the runtime cannot code: encoding stops with `name`, and so does decoding
    // unless `length` is ToEnd, when it takes the rest of the block unread and ends there.
    Unsupported,
    Zeros,  // the rest of the message or block: nothing written, zero bytes when decoded
    BlockLength,  // a sub-block's length field, `width` bits, where fields come between it and the id
};

// Where a list or text takes its length from.
enum class Length : BYTE {
    None,   // a text written as it is (and read to the end)
    Count,  // count register `size`
    Field,  // the value of values[size], a field read before (written as it stands)
    Fixed,  // exactly `size` elements or units
    ToEnd,  // everything left in the message or block
};

// One list of a Blocks item: the list's index, its element class and the versions at
// which a block of the element's id is read into it.
struct BlockEntry {
    BYTE list;
    const ClassInfo* element;
    VersionRange when = kAnyVersion;
};

struct Item {
    Op op;
    BYTE width = 8;
    BYTE order = kBigEndian;
    short slot = -1;
    short flag = -1;  // -1: without flag
    Length length = Length::None;
    WORD size = 0;
    CharType type = CharType::Bit8;
    bool terminator = false;
    bool countCheck = false;  // a decoded value above 65535 is refused (0x84030008)
    bool deferred = false;    // a Field written as a deferred field filled at once (0x8403001E when too large)
    const char* name = nullptr;
    VersionRange when = kAnyVersion;  // the item is on the wire only at these versions
    std::span<const BlockEntry> entries = {};
};

enum class ClassKind : BYTE { Request, Response, SubBlock, DataBlock };

struct ClassInfo {
    const char* name;  // "Qel::ServerApi::Nvd::CGetResp"
    ClassKind kind;
    CIsiVersion version;  // at construction
    VersionRange accepts;  // what SetIsiVersion takes
    BYTE resource;
    WORD id;            // message id, or sub-block id
    short subId;        // sub-message id of the common messages; -1 for none
    BYTE idWidth;       // sub-block header: id, filler, length (0: a BlockLength item holds it)
    BYTE headerFiller;
    BYTE lengthWidth;
    std::span<const Item> items;
    std::span<const DWORD> defaults;  // per value slot
    BYTE blockLists;
    BYTE members;
    // The server's common-response check, run first by every response but the common ones.
    void (*checkCommon)(const std::vector<BYTE>& bytes);
};

}  // namespace Qel::ServerApi
