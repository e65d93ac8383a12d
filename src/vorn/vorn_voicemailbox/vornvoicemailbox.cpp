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

LONG CVornVoicemailbox::Refuse(LONG code, const char* what)
{
    SetErrorCode(code);
    SetError("%s;VORN=0x%lx", what, code);
    return code;
}

LONG CVornVoicemailbox::ServerRefused(const char* what, DWORD status)
{
    constexpr LONG code = VornStatus::General;
    SetErrorCode(code);
    SetError("%s;SRV_%ld=0x%lx|VORN=0x%lx", what, static_cast<LONG>(kResource), status, code);
    return code;
}

LONG CVornVoicemailbox::VornVoiceMailboxNumberRead(int line, CVoiceMailboxNumber* number)
{
    const int location = VoiceMailboxLineToLocation(line);
    if (location < 0)
        return Refuse(E_INVALIDARG, "VornVoiceMailBoxNumberRead, unknown number type");
    if (!number)
        return Refuse(E_POINTER, "VornVoiceMailBoxNumberRead, NULL passed");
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
        return Refuse(E_INVALIDARG, "VornVoiceMailboxNumberWrite, unknown number type");
    if (!hexNumber)
        return Refuse(E_POINTER, "VornVoiceMailboxNumberWrite, NULL passed");
    CVoiceMailboxNumber number;
    // A text that is no number is refused, never written as the empty number.
    if (!number.SetNumberFromHex(hexNumber))
        return Refuse(VornStatus::InvalidParameter, "VornVoiceMailboxNumberWrite, not a number of hexadecimal groups");
    DWORD status = 0;
    if (MsgVoiceMailboxNumberWrite(static_cast<WORD>(location), 0, &number, 1, &status) != 0) {
        AppendError("%s;VORN=0x%lx", "VornVoiceMailboxNumberWrite", VornStatus::TravFailed);
        return VornStatus::TravFailed;
    }
    if (status != 0)
        return ServerRefused("VornVoiceMailboxNumberWrite,error in phone", status);
    return 0;
}
