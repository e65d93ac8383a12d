#include "vorn/vorn_phonebook/base64.h"

std::string Base64Encode(std::span<const BYTE>, std::size_t) { return {}; }
std::vector<BYTE> Base64Decode(std::string_view) { return {}; }
