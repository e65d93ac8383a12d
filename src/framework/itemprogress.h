// What the items that move many records share beside the item base: the progress report in
// percent with the item's text and number, and the abort test of the running Backup or
// Restore (their warning lines go through base/log.h's WriteText). Neither holds state beyond
// the item's text and number; each works on the item that calls it.
#pragma once

#include <algorithm>

#include "base/log.h"
#include "platform/bstr.h"
#include "platform/cstringt.h"

// The item's progress text and number, which travel unchanged in every report of a Backup
// or Restore; empty and 0 until the item sets them.
struct CItemProgress {
    CStringA text;
    LONG number = 0;

    // A percentage is never reported above 100, also where an item's arithmetic goes beyond.
    static constexpr LONG kMaximum = 100;

    // Fires the item's progress event (text, number, value) to every advised sink; a sink's
    // failure does not reach the caller.
    template <class Item>
    void Report(Item& item, LONG value) const
    {
        CComBSTR bstr(std::u16string_view(CStringW(text).view()));
        item.Fire_Progress(bstr, number, std::min(value, kMaximum));
    }
};

// False once the host has signalled the abort event of the running call.
template <class Item>
bool CanContinue(Item& item)
{
    return item.IsAborted() == FALSE;
}
