// The statuses of the phonebook server (resource 0x03), which both the older and the newer
// phonebook messages put into their texts, each spelling the server's name its own way.
#pragma once

#include "platform/types.h"

// The reason of a status after the server's name: " busy" for 33, ": Memory full " for 47
// (the trailing blanks belong to the texts), ": Unknown Error" outside 33 to 62.
const char* PhonebookServerStatusReason(BYTE status);
