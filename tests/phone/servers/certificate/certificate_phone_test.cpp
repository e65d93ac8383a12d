// The phone's certificate servers on their own: their profile sections, and the requests
// they refuse (broken layouts, foreign chains), answered at the byte level.
#include <gtest/gtest.h>

#include "support/certificate_test.h"
#include "phone/frame.h"
#include "phone/phone.h"

namespace {

using namespace certificate_test;

std::string Formatted(const phone::Profile& profile)
{
    std::string xml, error;
    EXPECT_TRUE(phone::FormatProfile(profile, xml, error)) << error;
    return xml;
}

TEST(CertificateSections, TheCertificatesAndTheWimVersionGoThroughAProfile)
{
    phone::Profile profile = WtlsPhone(WtlsCertificates());
    profile.Section<phone::WimSection>().version = {6, 0};
    profile.Section<phone::WimSection>().state.certificates = phone::DemoWimCertificates();
    const std::string xml = Formatted(profile);
    EXPECT_NE(xml.find("<Wim IsiVersion=\"6.0\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Wtls>"), std::string::npos);
    phone::Profile parsed;
    std::string error;
    ASSERT_TRUE(phone::ParseProfile(xml, parsed, error)) << error;
    EXPECT_EQ(parsed.Section<phone::WimSection>(), profile.Section<phone::WimSection>());
    EXPECT_EQ(parsed.Section<phone::WtlsSection>(), profile.Section<phone::WtlsSection>());

    // A blank phone writes neither section, and has no WTLS server.
    const std::string blank = Formatted(phone::MakeBlankProfile());
    EXPECT_EQ(blank.find("<Wim"), std::string::npos);
    EXPECT_EQ(blank.find("<Wtls"), std::string::npos);
    const phone::ProfiledPhone made = phone::MakePhone(phone::MakeBlankProfile());
    EXPECT_EQ(dynamic_cast<phone::Phone&>(*made.phone).FindServer(0x27), nullptr);
    EXPECT_NE(dynamic_cast<phone::Phone&>(*made.phone).FindServer(0x71), nullptr);
    // The demo's WIM certificates are there without a section of their own in its profile.
    EXPECT_EQ(phone::Profile::Demo().Section<phone::WimSection>().state.certificates, phone::DemoWimCertificates());

    const std::pair<const char*, const char*> refused[] = {
        {"<Wim><Certificate ValueA=\"1\" Type=\"1\" Field1=\"000102030405060708090A0B0C0D0E0F1011121314\"/></Wim>", "at most 20 bytes"},
        {"<Wim><Certificate Type=\"1\"/></Wim>", "ValueA"},
        {"<Wtls><Certificate ValueA=\"1\" Type=\"1\" Content=\"0G\"/></Wtls>", "hex digit"},
        {"<Wtls><Other/></Wtls>", "unknown element Other"},
    };
    for (const auto& [body, reason] : refused) {
        phone::Profile bad;
        ASSERT_FALSE(phone::ParseProfile("<?xml version=\"1.0\"?>\n<PhoneProfile Version=\"1\">" + std::string(body) + "</PhoneProfile>\n",
                                         bad, error))
            << body;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

class CertificateServers : public ::testing::Test {
protected:
    // The reply's data from the status on, to one request of `resource` with the data after the message id.
    phone::Frame Ask(phone::Server& server, BYTE messageId, std::initializer_list<BYTE> data)
    {
        const std::vector<phone::Frame> replies = server.Handle(phone::IsiRequest(server.Resource(), m_utid++, messageId, data));
        EXPECT_EQ(replies.size(), 1u);
        return replies.empty() ? phone::Frame{} : phone::Frame(replies[0].begin() + 10, replies[0].end());
    }
    BYTE m_utid = 0;
};

TEST_F(CertificateServers, TheWimServerRefusesBrokenRequestsAndForeignChains)
{
    phone::WimServer server({{Small(1, 2000)}}, {6, 2});
    // A read chain: the first reply hands out a context, which the next request must carry.
    phone::Frame first = Ask(server, phone::WimServer::kRead, {0x00, 0x01});
    ASSERT_GE(first.size(), 2u);
    const BYTE context = first[0];
    EXPECT_NE(context, 0);
    EXPECT_EQ(first[1], 0);  // not the last
    EXPECT_EQ(Ask(server, phone::WimServer::kRead, {static_cast<BYTE>(context + 1), 0x01}).at(96 - 2), 7);
    EXPECT_EQ(Ask(server, phone::WimServer::kRead, {0x00, 0x02}).at(96 - 2), 8);  // no second certificate
    EXPECT_EQ(Ask(server, phone::WimServer::kRead, {0x00}).at(96 - 2), 7);        // no index

    // A store that continues a chain never begun, and one cut short.
    EXPECT_EQ(Ask(server, phone::WimServer::kStore, {0x05, 0x01}).at(0), 7);
    EXPECT_EQ(Ask(server, phone::WimServer::kStore, {0x00, 0x01, 0x00, 0x01, 0x00, 0x04}).at(0), 7);
    // The count asks for its fixed selection.
    EXPECT_EQ(Ask(server, phone::WimServer::kCount, {0x01, 0x00}).at(0), 7);
    EXPECT_EQ(server.Current().certificates.size(), 1u);

    phone::WimServer older({}, {6, 1});
    const std::vector<phone::Frame> replies = older.Handle(phone::IsiRequest(0x71, 0, phone::WimServer::kCount, {}));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0][9], phone::kCommonMessage);  // no count below 6.2
}

TEST_F(CertificateServers, TheWtlsServerKeepsAChainsRequestsOnlyWithinBounds)
{
    phone::WtlsServer server;
    // Requests that are not the last, each with context 0 first and then the one handed out.
    BYTE context = 0;
    for (int i = 0; i <= 0x100; ++i) {
        const phone::Frame reply = Ask(server, phone::WtlsServer::kStore, {context, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0, 0, 0,
                                                                           0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0xAB});
        if (i == 0x100) {
            EXPECT_EQ(reply.at(0), 7);  // no 16-bit content needs that many requests
            break;
        }
        ASSERT_EQ(reply.at(0), 0) << i;
        context = reply.at(1);
    }
    EXPECT_TRUE(server.Current().certificates.empty());
    EXPECT_EQ(Ask(server, phone::WtlsServer::kRead, {0x00, 0x01}).at(0), 8);
}

}  // namespace
