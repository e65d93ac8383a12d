// Phonebook entry replies and capability files from outside. The first byte picks the
// decoder: even, the rest is the data of an entry reply read into a record, which is then
// packed as an entry write, within its payload; odd, the rest is an INI text, whose values
// must read back as they were set.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "items/phonebook/profiletext.h"
#include "vorn/vorn_phonebook/vornphonebook.h"

namespace {

void Entry(const std::uint8_t* data, std::size_t size)
{
    static auto* book = new CVornPhoneBook(nullptr);
    book->Clear();
    book->SetMaxTextItems(10);
    PhoneBookStruct record(1, 5);
    std::array<WORD, kPhoneBookNumbers> indexes{};
    // No phone is connected: a photograph's path cannot be asked, which the message layer raises.
    try {
        if (book->ConvertMsgToStruct(std::span<const BYTE>(data, size), &record, 1, &indexes) != 0)
            return;
        std::vector<BYTE> payload(CVornPhoneBook::kPayloadSize);
        SHORT length = 0;
        book->ConvertStructToMsg(payload, &record, &length, 1);
        if (length < 0 || static_cast<std::size_t>(length) > payload.size())
            __builtin_trap();
    } catch (...) {
    }
}

void Profile(const std::uint8_t* data, std::size_t size)
{
    CProfileText text(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string section = size > 2 ? std::string(1, static_cast<char>('A' + data[0] % 26)) : "S";
    text.Get(section, "Url");
    text.Set(section, "Url", "12");
    text.Set("New", "Key", "v");
    const CProfileText again(text.Text());
    if (again.Get(section, "Url") != "12" || again.Get("New", "Key") != "v")
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0)
        Entry(data + 1, size - 1);
    else
        Profile(data + 1, size - 1);
    return 0;
}
