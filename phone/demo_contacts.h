// The files that the demo phone's contacts show: a photograph each, a video greeting and ring
// tones for calls and for messages. The phonebook names them by their File2 identifiers, the
// file store holds them (both in the demo only); a few KiB each, so that a contacts backup of
// the demo phone stays small.
#pragma once

#include "platform/types.h"

namespace phone {

struct DemoContactFile {
    const char16_t* path;
    DWORD file2Id;
    DWORD size;  // bytes
};

inline constexpr DemoContactFile kDanaPhoto{u"C:\\Contacts\\Photos\\dana.jpg", 0x10000201, 2048};
inline constexpr DemoContactFile kDanaGreeting{u"C:\\Contacts\\Videos\\dana_hello.3gp", 0x10000202, 4096};
inline constexpr DemoContactFile kDanaCallTone{u"C:\\Contacts\\Tones\\dana_call.amr", 0x10000203, 1200};
inline constexpr DemoContactFile kEliasPhoto{u"C:\\Contacts\\Photos\\elias.jpg", 0x10000204, 1536};
inline constexpr DemoContactFile kEliasMessageTone{u"C:\\Contacts\\Tones\\elias_sms.amr", 0x10000205, 700};

inline constexpr const DemoContactFile* kDemoContactFiles[] = {&kDanaPhoto, &kDanaGreeting, &kDanaCallTone,
                                                              &kEliasPhoto, &kEliasMessageTone};

}  // namespace phone
