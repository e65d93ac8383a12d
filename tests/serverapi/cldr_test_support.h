// What the calendar server's tests share: the generated namespace, a sample entry in both
// date-time layouts, and the golden replies.
#pragma once

#include <string>

#include "serverapi/cldr.h"
#include "serverapi/errors.h"
#include "support/serverapi_golden.h"

namespace cldr_test {

using namespace isi_test;
using namespace Qel::ServerApi;
using namespace Qel::ServerApi::Cldr;

inline constexpr CIsiVersion kNewLayout{4, 0};

// An entry with the summary "Hi", category 2 and a start at 2009-12-31 23:59:58, from 4.0 on
// with a zone of minus two hours; the summary is added first and written after the category.
inline CSbEntry SampleEntry(const CIsiVersion& version)
{
    CSbEntry entry;
    entry.AddSbSummaryText(CSbSummaryText(u"Hi"));
    entry.AddSbCategoryValue(CSbCategoryValue(2));
    if (version < kNewLayout)
        entry.AddSbDtstartDateTime_000_000(CSbDtstartDateTime_000_000(2009, 12, 31, 23, 59, 58));
    else
        entry.AddSbDtstartDateTime_004_000(CSbDtstartDateTime_004_000(2009, 12, 31, 23, 59, 58, 1, 1, 8));
    return entry;
}

// The sample entry's bytes; `zone` is the last byte of its start.
inline std::string SampleEntryHex(const std::string& zone)
{
    return "00 01 00 28 00 00 00 03, 01 03 00 08 00 00 00 02, 02 01 00 0C 00 02 00 48 00 69 00 00, "
           "03 01 00 0C 07 D9 0C 1F 17 3B 3A " +
           zone;
}

inline const Bytes kUsedIds = Frame(kResource, "01 9F 03 07 00 00 00 0C 00 00 00 05 00 00 00 09 00 00 00 0C");
inline const Bytes kDeleted = Frame(kResource, "01 A7 09 00 00 00 00 10");
inline const Bytes kEntryRead = Frame(kResource, "01 B6 00 01 " + SampleEntryHex("C8"));
inline const Bytes kEntryReadOld = Frame(kResource, "01 B6 00 01 " + SampleEntryHex("00"));
inline const Bytes kEntryWritten = Frame(kResource, "01 B8 00 01 01 01 00 08 00 00 00 2A");
inline const Bytes kVersion = Frame(kResource, "01 F0 13 05 07 00 00 00");

// Decodes into a fresh object set to `version` first.
template <class Decoded>
Decode At(CIsiVersion version)
{
    return [version](const Bytes& bytes) {
        Decoded decoded;
        decoded.SetIsiVersion(version);
        decoded.SetData(bytes);
    };
}

}  // namespace cldr_test
