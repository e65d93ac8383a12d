// What the Info tests share: the message API's test helpers (frames as hex text, the code
// and text of a raised error), the generated Info namespaces, and a few byte helpers.
#pragma once

#include "serverapi/errors.h"
#include "serverapi/info.h"
#include "serverapi/infoshared.h"
#include "serverapi_golden.h"

namespace info_test {

using namespace isi_test;

inline Bytes operator+(Bytes head, const Bytes& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

inline Bytes Zeros(std::size_t count) { return Bytes(count, 0x00); }

}  // namespace info_test
