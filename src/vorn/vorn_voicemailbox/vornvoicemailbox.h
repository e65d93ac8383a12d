// The voice-mailbox service: the phone's voice-mailbox numbers, one per line (1 primary,
// 2 alternative, 3 fax, 4 data, 5 video), over the older phonebook-server messages; and the
// voice service, the permanent-memory messages with a settings file, which the contacts
// item holds.
#pragma once

#include "trav/msgphonebook_old.h"
#include "trav/msgpm.h"
#include "vorn/uisettingsbase.h"

// The phonebook location of a line 1 to 5 (the line itself); -1 for any other.
int VoiceMailboxLineToLocation(int line);

class CVornVoicemailbox : public CMsgPhonebook {
public:
    explicit CVornVoicemailbox(IDLogInterface* log) : CMsgBase(log), CMsgPhonebook(log) {}

    // Fills `number` with the line's number. The statuses 48 (memory empty), 51 (location
    // empty) and 52 (invalid location) mean the line has none: `number` keeps what it held.
    LONG VornVoiceMailboxNumberRead(int line, CVoiceMailboxNumber* number);
    // Writes the number given as "%04X" groups (as GetNumberAsHex makes them).
    LONG VornVoiceMailboxNumberWrite(int line, const char* hexNumber);

private:
    LONG ServerRefused(const char* what, DWORD status);
};

class CVornVoice : public CMsgVoice, public CVornUiSettingsBase {
public:
    explicit CVornVoice(IDLogInterface* log) : CMsgBase(log), CMsgVoice(log) {}
};
