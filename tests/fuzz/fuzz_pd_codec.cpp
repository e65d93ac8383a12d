// The raw bytes of a phone setting, read as the settings' types read them. The first byte
// picks the value's type, byte order, character type and size; the rest are the setting's
// bytes. A text read is written back at its size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "framework/pdcodec.h"

namespace {

constexpr int kFlag = 1;

void ReadText(const std::vector<unsigned char>& bytes, DWORD order, DWORD type, DWORD size, bool toEnd)
{
    std::u16string text;
    try {
        CPdDecoder decoder("Setting", bytes, nullptr, kFlag);
        if (toEnd)
            decoder.ReadStringToEnd(order, type, order, text);
        else
            decoder.ReadFixedString(order, type, order, text, size);
    } catch (const Qel::CException&) {
        return;
    }
    try {
        CPdEncoder encoder("Setting", nullptr, kFlag);
        encoder.WriteFixedString(order, type, false, text, size);
        encoder.GetResult();
    } catch (const Qel::CException&) {
    }
}

void ReadNumbers(const std::vector<unsigned char>& bytes, DWORD order, DWORD width)
{
    try {
        CPdDecoder decoder("Setting", bytes, nullptr, kFlag);
        while (decoder.BytesLeft() > 0) {
            LONG signedValue = 0;
            DWORD unsignedValue = 0;
            double real = 0;
            decoder.ReadSignedField(order, width, signedValue);
            decoder.ReadUnsignedField(order, width, unsignedValue);
            decoder.ReadDouble(order, width, real);
            decoder.Read64(order);
        }
    } catch (const Qel::CException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const BYTE choice = data[0];
    const std::vector<unsigned char> bytes(data + 1, data + size);
    const DWORD order = choice & 1;
    const DWORD type = (choice >> 1) & 3;
    const DWORD widths[] = {8, 16, 32, 7};
    if (choice & 0x80)
        ReadNumbers(bytes, order, widths[(choice >> 3) & 3]);
    else
        ReadText(bytes, order, type, static_cast<DWORD>(bytes.size() / (type == PdUcs2 ? 2 : 1)), choice & 0x40);
    return 0;
}
