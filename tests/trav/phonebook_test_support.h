// What the tests of the phonebook-server messages share: the message object on a phone,
// the texts of its failures, and the hex form of byte strings.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trav/msgphonebook_new.h"
#include "support/trav_phone.h"

namespace phonebook_test {

using trav_test::Bytes;
using trav_test::Hex;

// "CMsgPhoneBook::<operation>(<reason>);VORN=<code>lx|", as the messages write their texts.
inline std::string Piece(const std::string& operation, const std::string& reason, LONG code)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(code));
    return "CMsgPhoneBook::" + operation + "(" + reason + ");VORN=" + hex + "lx|";
}

inline std::string ServerPiece(const std::string& operation, BYTE status)
{
    return Piece(operation, CMsgPhoneBook::PhoneBookStatusText(status), TravStatus::NoMessage);
}

// A buffer of the size the phonebook service reads replies into.
inline Bytes ReplyBuffer() { return Bytes(TRAV_DATA_MAX_LEN, 0xEE); }

// The first `size` bytes of `bytes`.
inline Bytes Prefix(const Bytes& bytes, std::size_t size)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

}  // namespace phonebook_test
