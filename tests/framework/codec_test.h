// What the codec tests share: running a read or write that must fail, and taking the code
// and the error text it leaves.
#pragma once

#include "support/error_info.h"
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "framework/pdcodec.h"
#include "platform/bstr.h"
#include "platform/codepage.h"
#include "platform/comptr.h"
#include "platform/errorinfo.h"

namespace codec_test {

using Bytes = std::vector<unsigned char>;

inline constexpr char kName[] = "Volume";

inline CPdDecoder Decoder(Bytes bytes) { return CPdDecoder(kName, std::move(bytes), nullptr, 0); }
inline CPdEncoder Encoder() { return CPdEncoder(kName, nullptr, 0); }
inline Bytes Result(CPdEncoder& encoder) { return *encoder.GetResult(); }

using test_support::TakeErrorDescription;

struct Failure {
    HRESULT code = S_OK;  // S_OK: nothing was thrown
    std::string text;
};

template <class Operation>
Failure Fails(Operation&& operation)
{
    SetErrorInfo(0, nullptr);
    try {
        operation();
    } catch (const Qel::CHrException& e) {
        return {e.GetHResult(), TakeErrorDescription()};
    }
    return {};
}

// The operation throws `code` with an error text that holds each of `parts`.
template <class Operation>
void ExpectFailure(Operation&& operation, HRESULT code, std::initializer_list<std::string> parts)
{
    const Failure failure = Fails(operation);
    EXPECT_EQ(static_cast<DWORD>(failure.code), static_cast<DWORD>(code));
    for (const std::string& part : parts)
        EXPECT_NE(failure.text.find(part), std::string::npos) << "'" << part << "' not in: " << failure.text;
}

}  // namespace codec_test
