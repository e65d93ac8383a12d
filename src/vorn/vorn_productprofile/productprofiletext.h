// The product-profile text: the payload the product-profile item keeps in its stream, and
// its reader.
//
//     [Product Profile #A1D7BCB0-A2C9-11d5-AE38-00B0D06A3E29]
//     LOAD_CUSTOMER_ID 3          only when a customer's defaults are to be loaded first
//     SETS 2
//     ELEMENTS 2
//
//     SET 1
//     3 1                         feature number, value
//     4 0
//
//     SET 2
//     ...
//
// Every line ends in a single LF. The reader is wider than the writer: words are separated
// by any white space, keywords match without regard to case, numbers are decimal or
// hexadecimal after "0x", SETS and ELEMENTS come in either order, "SET 0" marks a set that is
// skipped (and counts one set less), the label line may be missing, and the text ends at the
// first line that begins with '['. Every set must be given once with exactly ELEMENTS pairs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

inline constexpr char kProductProfileName[] = "Product Profile";
inline constexpr char kProductProfileId[] = "A1D7BCB0-A2C9-11d5-AE38-00B0D06A3E29";
// The longest word the reader takes.
inline constexpr std::size_t kProductProfileWordMax = 20;
// The customer ids a text may ask the defaults of.
inline constexpr WORD kLastProductProfileCustomer = 10;

// One set: the pairs of one customer (or the one set of the data form), at the same positions.
struct ProductProfileSet {
    std::vector<WORD> features;
    std::vector<WORD> values;
    bool operator==(const ProductProfileSet&) const = default;
};

// A product profile: its sets, each of `elements` pairs, and the customer whose defaults a
// restore loads first (0: none).
struct ProductProfileTable {
    BYTE customerId = 0;
    WORD elements = 0;
    std::vector<ProductProfileSet> sets;
    bool operator==(const ProductProfileTable&) const = default;
};

// A number word: decimal, or hexadecimal after "0X" (the word is upper-cased); none for a
// word that is none, or one above 65535. "0X" alone is 0.
std::optional<WORD> VornParseNumber(std::string_view word);
// The same, above 255 none.
std::optional<BYTE> VornParseByte(std::string_view word);

// Why a text was refused: the code (0x80041008, or 0x80041002 for a word too long) and the
// text of the failure, formatted by the caller into its own piece.
struct ProductProfileFailure {
    LONG code = 0;
    std::string text;
    bool header = false;  // the text is the whole piece of a header failure
};

// Reads the section text (the lines after the label) into `table`; none on success.
std::optional<ProductProfileFailure> ParseProductProfileText(std::string_view text, ProductProfileTable& table);

