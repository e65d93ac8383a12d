/*
 * Builds the connection state that the phone's demo starts with: sets for types 0, 1 and 3 to 9,
 * and four bookmarks. Plain sets are filled field by field, while the application sets get a
 * ready-made byte block from a small builder whose chained calls append nested sub-blocks and
 * whose last call puts the protocol sub-block in front of them. The builder uses the same Open and
 * Close framing as the messages, so the bytes have the shape that the profile's reader checks.
 * Type 2 has no sets here, as that reader refuses it.
 */
#include "phone/servers/wap.h"

#include <array>

#include "phone/servers/wap_layout.h"

namespace phone {

using namespace wap_layout;

namespace {

// The demo's application blocks, laid out as the demo "wap_app_mappings.ini" assigns the
// identifiers to their fields: a protocol sub-block (its length the whole block's) and the
// nested sub-blocks after it.
class ApplicationBlock {
public:
    // Fewer than five texts may be given: the rest of the array stays empty, and Done writes a
    // zero count and no characters for each of those. Every text needs to fit a one-byte count, so
    // at most 255 characters.
    explicit ApplicationBlock(BYTE code, std::array<std::u16string, 5> texts) : m_code(code), m_texts(std::move(texts)) {}

    // A non-zero number sets the flag byte and follows the text as two big-endian bytes, so 110
    // ends the content with 00 6E. A zero number clears the flag and leaves those two bytes out.
    ApplicationBlock& Address(BYTE value, const std::u16string& text, WORD number)
    {
        const std::size_t start = Open(m_nested, 0x0F);
        m_nested.insert(m_nested.end(), {value, static_cast<BYTE>(text.size()), static_cast<BYTE>(number != 0), 0});
        ucs2::Append(m_nested, text);
        if (number != 0)
            wire::AppendBig(m_nested, number, 2);
        Close(m_nested, start);
        ++m_addresses;
        return *this;
    }
    // `list` makes text 7 a packed list (Wireless Village): each item's count and characters.
    ApplicationBlock& Authentication(BYTE value, const std::u16string& user, const std::u16string& password,
                                     const std::vector<std::u16string>& list = {})
    {
        // The list is packed in a frame of its own first, because its length has to stand in the
        // count bytes, ahead of the user and password characters.
        Frame packed;
        for (const std::u16string& item : list) {
            wire::AppendBig(packed, static_cast<DWORD>(item.size()), 2);
            ucs2::Append(packed, item);
        }
        const std::size_t start = Open(m_nested, 0x10);
        // The last three bytes count 16-bit units, so the packed bytes are halved: "logo" takes 2
        // + 8 bytes and "theme" 2 + 10, which makes 22 bytes and a count of 11. The texts must
        // follow in the order of these counts.
        m_nested.insert(m_nested.end(), {value, 7, 7, 7, 7, static_cast<BYTE>(user.size()),
                                         static_cast<BYTE>(password.size()), static_cast<BYTE>(packed.size() / 2)});
        ucs2::Append(m_nested, user);
        ucs2::Append(m_nested, password);
        m_nested.insert(m_nested.end(), packed.begin(), packed.end());
        Close(m_nested, start);
        ++m_authentications;
        return *this;
    }
    ApplicationBlock& Resource(const std::u16string& database, const std::u16string& contentType)
    {
        const std::size_t start = Open(m_nested, 0x11);
        // The two text lengths are the fifth and seventh content bytes, and the characters follow
        // in that same order.
        m_nested.insert(m_nested.end(), {7, 7, 7, 7, static_cast<BYTE>(database.size()), 0,
                                         static_cast<BYTE>(contentType.size()), 0, 0, 0, 1, 0});
        ucs2::Append(m_nested, database);
        ucs2::Append(m_nested, contentType);
        Close(m_nested, start);
        ++m_resources;
        return *this;
    }
    ApplicationBlock& Parameters(const std::u16string& text)
    {
        const std::size_t start = Open(m_nested, 0x14);
        // This count takes two bytes, unlike the one-byte counts of the other sub-blocks, so a
        // parameter text may be longer than 255 characters.
        wire::AppendBig(m_nested, static_cast<DWORD>(text.size()), 2);
        ucs2::Append(m_nested, text);
        Close(m_nested, start);
        ++m_parameters;
        return *this;
    }
    // The protocol sub-block states how many nested ones follow it, which is known once the chain
    // has added them all. That is why they gather in m_nested and are joined here. The result
    // holds its own bytes, so the chain may start from a temporary.
    WapApplicationBlock Done() const
    {
        Frame block;
        const std::size_t start = Open(block, kProtocolBlock);
        block.push_back(m_code);
        for (const std::u16string& text : m_texts)
            block.push_back(static_cast<BYTE>(text.size()));
        // Parameter sub-blocks have no count of their own and show up just in the total. The sync
        // block below, with one address, one authentication, three resources and one parameter
        // text, gives 1, 1, 3, 6.
        block.insert(block.end(), {m_addresses, m_authentications, m_resources,
                                   static_cast<BYTE>(m_addresses + m_authentications + m_resources + m_parameters)});
        for (const std::u16string& text : m_texts)
            ucs2::Append(block, text);
        Close(block, start);
        block.insert(block.end(), m_nested.begin(), m_nested.end());
        // Close has stored the length of the protocol sub-block alone. It is overwritten with the
        // length of the whole block, the value ParseSet compares with the number of bytes, so this
        // has to come after the nested bytes are appended.
        block[2] = static_cast<BYTE>(block.size() >> 8);
        block[3] = static_cast<BYTE>(block.size());
        return {1, block};
    }

private:
    BYTE m_code;
    std::array<std::u16string, 5> m_texts;
    // Finished nested sub-blocks in the order of the calls; each is closed before its method
    // returns.
    Frame m_nested;
    BYTE m_addresses = 0, m_authentications = 0, m_resources = 0, m_parameters = 0;
};

// Leaves the user, password and IP address empty and the other optional parts absent; a caller
// adds what it needs afterwards.
WapPhoneSet GprsSet(std::u16string name, std::u16string homepage, std::u16string accessPoint)
{
    WapPhoneSet set;
    set.name = std::move(name);
    set.homepage = std::move(homepage);
    set.connectionType = 1;
    set.bearer = kBearerGprs;
    set.gprs = WapGprsData{0, 1, 1, std::move(accessPoint), u"", u"", u""};
    return set;
}

// An application set still needs a way to connect, so it carries the GPRS part as well as the
// block; its homepage stays empty.
WapPhoneSet ApplicationSet(std::u16string name, WapApplicationBlock block)
{
    WapPhoneSet set = GprsSet(std::move(name), u"", u"internet.operator");
    set.application = std::move(block);
    return set;
}

}  // namespace

WapConnectionState DemoWapConnection()
{
    WapConnectionState demo;
    WapSettingsOfType& wap = demo.types[0];
    wap.activeSet = 1;
    wap.lockedSetsHidden = true;
    WapPhoneSet internet = GprsSet(u"Operator Internet", u"http://wap.operator.example/", u"wap.operator");
    internet.gprs->user = u"wap";
    internet.gprs->password = u"wap";
    internet.sms = WapSmsData{u"+358401111", u"+358402222"};
    internet.proxies = WapProxiesData{1, 8080, 9201, u"10.11.12.13", u"10.11.12.14"};
    WapProxyDataData data;
    data.enable = 1;
    // The four entries differ so that a mix-up between them shows. For i = 2 the entry has id 3,
    // port 9202, address type 2, push 1, pull 0 and the address 10.0.0.3.
    for (BYTE i = 0; i < 4; ++i)
        data.entries[i] = {static_cast<BYTE>(i + 1), static_cast<WORD>(9200 + i), i, 1, static_cast<BYTE>(i % 2),
                           u"10.0.0." + std::u16string(1, static_cast<char16_t>(u'1' + i))};
    data.terminalAuthorization = 2;
    data.proxyAuthorization = 3;
    data.terminalUser = u"terminal";
    data.terminalPassword = u"secret";
    data.proxyUser = u"proxy";
    data.proxyPassword = u"pass";
    internet.proxyData = data;
    // With this the set has five sub-blocks at version 7 (SMS, GPRS, proxies, proxy data, DNS) and
    // four at lower versions, which leave DNS out.
    internet.dns = WapDnsData{u"10.0.0.53", u"10.0.0.54"};

    WapPhoneSet dataCall;  // a locked set over a data call
    dataCall.name = u"Operator Data";
    dataCall.homepage = u"http://data.operator.example/";
    dataCall.security = 1;
    dataCall.bearer = kBearerCsd;
    dataCall.lock = 1;
    dataCall.csd = WapCsdData{1, 1, 3, 1, 1, u"+35840999", u"10.1.1.1", u"user", u"pw"};
    // The two data calls have different call types, so between them they take both speed positions
    // that AppendCsd can write.
    dataCall.tdma = WapCsdData{0, 0, 1, 0, 0, u"+1555", u"10.2.2.2", u"t", u"p"};

    WapPhoneSet provisioned;  // bootstrapped over the air
    provisioned.name = u"Provisioned";
    provisioned.homepage = u"http://prov.example/";
    provisioned.connectionType = 1;
    provisioned.security = 1;
    provisioned.bearer = kBearerGuts;
    provisioned.lock = 2;
    provisioned.ussd = WapUssdData{1, u"*100#", u"ussdgw"};
    provisioned.guts = true;
    // The list copies the three sets, so a change to one of the locals after this line would not
    // reach the demo.
    wap.sets = {internet, dataCall, provisioned};

    WapSettingsOfType& mms = demo.types[1];
    WapPhoneSet mmsSet = GprsSet(u"Operator MMS", u"http://mms.operator.example/", u"mms.operator");
    mmsSet.proxies = WapProxiesData{1, 8080, 8081, u"10.20.0.1", u""};
    WapPhoneSet mmsData;
    mmsData.name = u"MMS over data";
    mmsData.homepage = u"http://mms.operator.example/";
    mmsData.bearer = kBearerCsd;
    mmsData.csd = WapCsdData{0, 0, 0, 0, 0, u"+35840888", u"10.1.1.2", u"", u""};
    mms.sets = {mmsSet, mmsData};

    demo.types[3].sets = {ApplicationSet(u"Operator Sync", ApplicationBlock(3, {u"Operator Sync"})
                                                              .Address(0, u"http://sync.operator.example/sync", 0)
                                                              .Authentication(0, u"syncuser", u"syncpass")
                                                              .Resource(u"./contacts", u"text/x-vcard")
                                                              .Resource(u"./calendar", u"text/x-vcalendar")
                                                              .Resource(u"./notes", u"text/plain")
                                                              .Parameters(u"DATABASES=10100000;")
                                                              .Done())};
    // Two of the five block texts are given here, and the authentication carries a packed list,
    // the one use of that argument in the demo.
    demo.types[4].sets = {ApplicationSet(u"Operator IM", ApplicationBlock(2, {u"Operator IM", u"Operator"})
                                                            .Address(0, u"http://im.operator.example/", 0)
                                                            .Authentication(0, u"imuser", u"impass", {u"logo", u"theme"})
                                                            .Done())};
    demo.types[5].sets = {ApplicationSet(u"Operator PoC", ApplicationBlock(8, {u"http://poc.operator.example/"})
                                                             .Address(0, u"poc.operator.example", 0)
                                                             .Authentication(0, u"alice@poc.example", u"pocpass")
                                                             .Parameters(u"Alice")
                                                             .Done())};
    // No block text, address or authentication: the counts come out as 0, 0, 0, 1.
    demo.types[6].sets = {ApplicationSet(u"Operator Video",
                                         ApplicationBlock(9, {}).Parameters(u"MINUDPPORT=6970;MAXUDPPORT=32000;").Done())};
    demo.types[7].sets = {ApplicationSet(u"Work mail", ApplicationBlock(10, {u"Work mail"})
                                                          .Address(0, u"pop.mail.example", 110)
                                                          .Authentication(13, u"popuser", u"poppass")
                                                          .Parameters(u"RETRIEVE=20;TYPE=POP3;")
                                                          .Done())};
    demo.types[8].sets = {ApplicationSet(u"Office mail", ApplicationBlock(11, {u"Office mail"})
                                                            .Address(0, u"imap.mail.example", 143)
                                                            .Authentication(0, u"imapuser", u"imappass")
                                                            .Parameters(u"RETRIEVE=50;METHOD=LATEST-UNREAD;")
                                                            .Done())};
    // The two adjacent literals form a single parameter text, so the block still has one parameter
    // sub-block.
    demo.types[9].sets = {ApplicationSet(
        u"Work mail", ApplicationBlock(12, {u"Work mail"})
                          .Address(0, u"smtp.mail.example", 25)
                          .Authentication(10, u"smtpuser", u"smtppass")
                          .Parameters(u"FROM=\"Alice Example\" <alice@mail.example>;REPLYTO=alice@mail.example;"
                                      u"SIGNATURE=Best regards;SIGNATURE-INCLUDED=ON;")
                          .Done())};

    // Ids are distinct and within the 1 to 65534 the profile accepts. The third URL has an
    // ampersand and quotes, which XML must escape, and the fourth name has a character outside
    // ASCII.
    demo.bookmarks = {{1, u"Operator home", u"http://wap.operator.example/", 1, false},
                      {2, u"News", u"http://news.example/mobile", 0, true},
                      {3, u"Weather", u"http://weather.example/?q=a&b=\"c\"", 0, false},
                      {4, u"Caf\u00E9", u"http://cafe.example/", 1, false}};
    return demo;
}

}  // namespace phone
