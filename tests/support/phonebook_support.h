// What the phonebook service's tests share: the service on a simulated phone, records made
// and described field by field, and hex byte strings.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kxapi/link.h"
#include "phone/servers/phonebook.h"
#include "platform/codepage.h"
#include "item_test.h"
#include "trav_phone.h"
#include "vorn/vorn_phonebook/vornphonebook.h"

namespace phonebook_test {

using trav_test::Bytes;
using trav_test::Hex;
using phone::PhonebookServer;

inline CComPtr<IUnknown> KvtOf(IUnknown* link)
{
    CComPtr<IKvtConnection> kvt;
    EXPECT_EQ(link->QueryInterface(IID_IKvtConnection, reinterpret_cast<void**>(&kvt)), S_OK);
    return CComPtr<IUnknown>(kvt.p);
}

// Every field of a record, one line each, in the record's order; the phone's indexes of the
// numbers only when asked, since the phone gives its own.
inline std::string Describe(const PhoneBookStruct& r, bool withIndexes = false)
{
    std::ostringstream out;
    const auto text = [&](const char* name, const PhoneBookText& t) {
        if (t)
            out << name << '=' << platform::wide_to_utf8(*t) << '\n';
    };
    text("name", r.name);
    text("first", r.firstName);
    text("last", r.lastName);
    text("title", r.title);
    text("company", r.company);
    text("nickname", r.nickname);
    text("sip", r.sipAddress);
    text("namePron", r.namePronunciation);
    text("firstPron", r.firstNamePronunciation);
    text("lastPron", r.lastNamePronunciation);
    text("formatted", r.formattedName);
    for (std::size_t i = 0; i < r.numbers.size(); ++i)
        if (r.numbers[i] || r.speedKeys[i] != -1)
            out << "number" << i + 1 << '=' << r.numbers[i].value_or("(none)") << " type " << r.numberTypes[i]
                << " key " << r.speedKeys[i] << (withIndexes ? " index " + std::to_string(r.numberSubBlockIds[i]) : "")
                << '\n';
    out << "preferred " << r.preferredNumber << " group " << r.callerGroup << " location " << r.location
        << " birthday " << r.birthdayYear << '-' << r.birthdayMonth << '-' << r.birthdayDay << " memory "
        << int{r.memory} << '\n';
    for (const TextItem& item : r.textItems)
        out << "item " << item.type << '/' << item.subType << '=' << platform::wide_to_utf8(item.text) << '\n';
    for (std::size_t k = 0; k < r.favourites.size(); ++k)
        if (r.favourites[k])
            out << "favourite type " << k + 1 << '\n';
    for (const VoiceDial& dial : r.voiceDials)
        if (dial.id != 0xFFFF)
            out << "voice dial " << dial.id << " of " << dial.numberSubBlockId << '\n';
    int addresses = 0;
    for (const ExtendedAddressStruct* a = r.extendedAddresses.get(); a; a = a->next.get(), ++addresses) {
        out << "address kind " << int{a->kind} << ':';
        for (const PhoneBookText& field : a->fields)
            out << ' ' << (field ? platform::wide_to_utf8(*field) : "-");
        out << '\n';
    }
    out << "addresses " << r.extendedAddressCount << " listed " << addresses << '\n';
    if (r.ringToneReferences)
        for (int i = 0; i < r.ringToneReferences->GetCount(); ++i)
            out << "tone " << r.ringToneReferences->GetAt(i)->value << '\n';
    const auto file = [&](const char* name, const ContactFile& f) {
        if (f.path || f.fileId)
            out << name << ' ' << (f.path ? platform::wide_to_utf8(*f.path) : "(no path)") << " id " << f.fileId
                << " category " << f.category << " crc " << f.checksum << '\n';
    };
    file("photo", r.photograph);
    file("video", r.video);
    file("ringtone", r.ringTone);
    if (r.distributionList.data)
        out << "list " << int{r.distributionList.referenceId} << " of " << r.distributionList.data->size() << '\n';
    return out.str();
}

// The descriptions of the non-empty records of a list, in list order.
inline std::vector<std::string> DescribeList(const PhoneBookStruct* first, bool withIndexes = false)
{
    std::vector<std::string> described;
    for (; first; first = first->next.get())
        if (!IsEntryEmpty(*first))
            described.push_back(Describe(*first, withIndexes));
    return described;
}

// The phonebook service connected to the phone the fixture makes.
class PhoneBookService : public test_support::ItemTest {
protected:
    explicit PhoneBookService(const phone::Profile& profile = phone::MakeBlankProfile()) : ItemTest(profile) { Attach(); }

    void Reconnect(const phone::Profile& profile)
    {
        ConnectPhone(profile);
        Attach();
    }
    PhonebookServer& Server() { return dynamic_cast<PhonebookServer&>(*router->FindServer(PhonebookServer::kResource)); }
    phone::PhonebookMemory Memory(BYTE id) { return Server().Memories().at(id); }

    // The requests to the phonebook server with message id `id` since the phone was connected.
    std::size_t Sent(BYTE id) const
    {
        char wanted[8];
        std::snprintf(wanted, sizeof wanted, "%02X", static_cast<unsigned>(id));
        std::size_t count = 0;
        for (const std::string& line : Frames()) {
            std::istringstream bytes(line);
            std::string direction, seen[10];
            bytes >> direction;
            for (std::string& byte : seen)
                bytes >> byte;
            count += direction == ">" && seen[3] == "03" && seen[9] == wanted;
        }
        return count;
    }

    std::unique_ptr<CVornPhoneBook> service = std::make_unique<CVornPhoneBook>(nullptr);

private:
    void Attach()
    {
        const CComPtr<IUnknown> kvt = KvtOf(simulated.link);
        EXPECT_EQ(service->SetIKvtConnection(kvt), 0);
        EXPECT_EQ(service->SetConnection(kvt), 0);
    }
};

}  // namespace phonebook_test
