// Every prefix of every golden reply: cut as it stands (its length field then lies) and
// with its length field made to fit, so that decoding runs out of bytes at every field.
// Each gives an error of the message API, or decodes only where the prefix is itself a
// whole message; none reads past the bytes (the sanitizers watch).
#include "support/serverapi_golden.h"
#include "serverapi/nvd.h"
#include "serverapi/probe.h"
#include "serverapi/srvgarbage.h"

namespace {

using namespace isi_test;
using namespace Qel::ServerApi;

struct GoldenReply {
    const char* name;
    Decode decode;
    Bytes frame;
    std::set<std::size_t> wholeAt;  // shorter sizes at which a fitted prefix still decodes
    HRESULT whole = S_OK;           // what the whole reply gives
    bool block = false;             // a sub-block, without a length field to fit
};
void PrintTo(const GoldenReply& c, std::ostream* out) { *out << c.name; }

std::vector<GoldenReply> GoldenReplies()
{
    return {
        {"NvdGet", Into<Nvd::CGetResp>(), Frame(0x43, "01 06 00 00 00 00 01 2C 00 00 00 03 00 08 00 00 01 02 03"), {}},
        {"NvdSet", Into<Nvd::CSetResp>(), Frame(0x43, "01 08 00"), {}},
        {"GarbageGet", Into<Srvgarbage::CSettValueGetResp>(), Frame(0x7A, "01 03 07 00 0A 0B 0C"), {12, 13, 14}},
        {"GarbageSet", Into<Srvgarbage::CSettValueSetResp>(), Frame(0x7A, "01 05 07 00"), {}},
        {"NotIdentified", Into<Nvd::CGetResp>(), Frame(0x43, "01 F0 01 05 00 00 00 00"), {}, Error::ServiceNotIdentified},
        {"NotReachable", Into<Srvgarbage::CSettValueSetResp>(), Frame(0x7A, "01 F0 14 04 00 00 00 00"), {}, Error::EntityNotReachable},
        {"NotAuthenticated", Into<Nvd::CSetResp>(), Frame(0x43, "01 F0 17 07"), {}, Error::ServiceNotAuthenticated},
        {"VersionAnswer", Into<Probe::CCommIsiVersionGetResp>(), Frame(0x7E, "01 F0 13 0E 00 00 00 00"), {13, 14, 15}},
        {"Catalog", Into<Probe::CCatalogResp>(),
         Frame(0x7E, "01 31 05 00 00 01 02 00 00 02 12 34 56 78 00 00 00 03 01 04 09 07 09 0C 01 00 02 00 00 00 03 00 00 00"
                     " 20 0C 00 01 10 08 02 41 00 00 00 00"),
         {}},
        {"Stamp", Into<Probe::CStampResp>(), Frame(0x7E, "01 61 00 01 03 01 00 08 07 D9 0C 45"), {}},
        {"Text", Into<Probe::CTextResp>(), Frame(0x7E, "01 51 12 3F FF 03 00 43 00 3A 00 00 E2 82 AC 21 00"), {20, 23, 24}},
        {"Search", Into<Probe::CSearchResp>(), Frame(0x7E, "01 41 00 00 05 03 0A 0B 0C"), {}},
        {"GroupBlock", IntoBlock<Probe::CSbGroup>(), Hex("20 10 00 02 10 08 02 41 00 00 00 00 01 04 02 07"), {}, S_OK, true},
    };
}

class Truncation : public ::testing::TestWithParam<GoldenReply> {};

TEST_P(Truncation, TheWholeReplyDecodes)
{
    EXPECT_EQ(CodeOf([&] { GetParam().decode(GetParam().frame); }), GetParam().whole);
}

TEST_P(Truncation, EveryPrefixFailsWithTheMessageApisError)
{
    const GoldenReply& reply = GetParam();
    ExpectEveryPrefixRefused(reply.decode, reply.frame, !reply.block, reply.wholeAt);
}

INSTANTIATE_TEST_SUITE_P(GoldenReplies, Truncation, ::testing::ValuesIn(GoldenReplies()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
