// What the encoder and the decoder share: the kinds of coder, the byte order flag and the
// character types of texts.
#pragma once

#include "platform/types.h"

namespace Qel::ServerApi {

// A message is a whole PhoNet frame; a sub-block has an id and a length and is padded to
// a multiple of 4; a data block has neither id nor length nor padding.
enum class CoderKind : BYTE { SubBlock = 0, Message = 1, DataBlock = 2 };

// The byte-order flag of every multi-byte value: 0 big-endian, non-zero little-endian.
inline constexpr BYTE kBigEndian = 0;
inline constexpr BYTE kLittleEndian = 1;

enum class CharType : BYTE { Bit8 = 0, Bcd = 1, Ucs2 = 2, Utf8 = 3 };

}  // namespace Qel::ServerApi
