#include "item_support.h"

#include "platform/bstr.h"
#include "platform/codepage.h"

namespace test_support {

HRESULT ProgressRecorder::OnProgress(BSTR text, LONG number, LONG value)
{
    events.push_back({platform::wide_to_utf8(std::u16string(platform::view(text))), number, value});
    return S_OK;
}

std::vector<LONG> ProgressRecorder::Values() const
{
    std::vector<LONG> values;
    for (const Progress& event : events)
        values.push_back(event.value);
    return values;
}

std::vector<std::vector<BYTE>> RequestsOf(const std::vector<std::string>& lines, BYTE id)
{
    std::vector<std::vector<BYTE>> frames;
    for (const std::string& line : lines) {
        if (line.rfind("> ", 0) != 0)
            continue;
        std::vector<BYTE> frame;
        std::string digits;
        for (const char c : line.substr(2))
            if (c != ' ')
                digits += c;
        for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
            frame.push_back(static_cast<BYTE>(std::stoul(digits.substr(i, 2), nullptr, 16)));
        if (frame.size() > 9 && frame[9] == id)
            frames.push_back(std::move(frame));
    }
    return frames;
}

DWORD Big(const std::vector<BYTE>& frame, std::size_t at, std::size_t size)
{
    DWORD value = 0;
    for (std::size_t i = 0; i < size && at + i < frame.size(); ++i)
        value = value << 8 | frame[at + i];
    return value;
}

}  // namespace test_support
