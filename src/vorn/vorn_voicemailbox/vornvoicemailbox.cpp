#include "vorn/vorn_voicemailbox/vornvoicemailbox.h"

#include "platform/hresult.h"

namespace {

constexpr int kFirstLine = 1;
constexpr int kLastLine = 5;
constexpr BYTE kReadSelector = 1;
constexpr DWORD kMemoryEmpty = 48;
constexpr DWORD kLocationEmpty = 51;
constexpr DWORD kInvalidLocation = 52;

}  // namespace

int VoiceMailboxLineToLocation(int line) { return line >= kFirstLine && line <= kLastLine ? line : -1; }

LONG CVornVoicemailbox::ServerRefused(const char* what, DWORD status)
{
    return Refuse(VornStatus::General, "%s;SRV_%ld=0x%lx|VORN=0x%lx", what, static_cast<LONG>(kResource), status,
                  VornStatus::General);
}

LONG CVornVoicemailbox::VornVoiceMailboxNumberRead(int line, CVoiceMailboxNumber* number)
{
    const int location = VoiceMailboxLineToLocation(line);
    if (location < 0)
        return Refuse(E_INVALIDARG, "%s;VORN=0x%lx", "VornVoiceMailBoxNumberRead, unknown number type", E_INVALIDARG);
    if (!number)
        return Refuse(E_POINTER, "%s;VORN=0x%lx", "VornVoiceMailBoxNumberRead, NULL passed", E_POINTER);
    DWORD status = 0;
    if (MsgVoiceMailboxNumberRead(kReadSelector, 0, static_cast<WORD>(location), number, &status) != 0) {
        AppendError("%s;VORN=0x%lx", "VornVoiceMailboxNumberRead", VornStatus::TravFailed);
        return VornStatus::TravFailed;
    }
    if (status != 0 && status != kMemoryEmpty && status != kLocationEmpty && status != kInvalidLocation)
        return ServerRefused("VornVoiceMailboxNumberRead,error in phone", status);
    return 0;
}

LONG CVornVoicemailbox::VornVoiceMailboxNumberWrite(int line, const char* hexNumber)
{
    const int location = VoiceMailboxLineToLocation(line);
    if (location < 0)
        return Refuse(E_INVALIDARG, "%s;VORN=0x%lx", "VornVoiceMailboxNumberWrite, unknown number type", E_INVALIDARG);
    if (!hexNumber)
        return Refuse(E_POINTER, "%s;VORN=0x%lx", "VornVoiceMailboxNumberWrite, NULL passed", E_POINTER);
    CVoiceMailboxNumber number;
    // A text that is no number is refused, never written as the empty number.
    if (!number.SetNumberFromHex(hexNumber))
        return Refuse(VornStatus::InvalidParameter,
                      "%s;VORN=0x%lx", "VornVoiceMailboxNumberWrite, not a number of hexadecimal groups",
                      VornStatus::InvalidParameter);
    DWORD status = 0;
    if (MsgVoiceMailboxNumberWrite(static_cast<WORD>(location), 0, &number, 1, &status) != 0) {
        AppendError("%s;VORN=0x%lx", "VornVoiceMailboxNumberWrite", VornStatus::TravFailed);
        return VornStatus::TravFailed;
    }
    if (status != 0)
        return ServerRefused("VornVoiceMailboxNumberWrite,error in phone", status);
    return 0;
}
