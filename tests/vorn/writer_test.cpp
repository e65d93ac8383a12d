#include <gtest/gtest.h>

#include "contacts_support.h"

namespace {

using namespace contacts_test;

// The markup one element a line, indented by depth, for a readable comparison.
std::string Lines(const std::string& xml)
{
    std::string out;
    int depth = 0;
    for (std::size_t at = 0; at < xml.size();) {
        if (xml[at] == '\r' || xml[at] == '\n') {
            ++at;
            continue;
        }
        std::size_t end = xml.find('<', at + 1);
        // An element with its text and end tag stays on one line.
        if (end != std::string::npos && xml.compare(end, 2, "</") == 0 && xml[at] == '<' && xml[at + 1] != '/')
            end = xml.find('<', end + 1);
        std::string line = xml.substr(at, end == std::string::npos ? std::string::npos : end - at);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        const bool closing = line.starts_with("</");
        const bool opening = !closing && line.find("</") == std::string::npos && !line.ends_with("/>") &&
                             !line.starts_with("<?");
        if (closing)
            --depth;
        out += std::string(static_cast<std::size_t>(2 * std::max(depth, 0)), ' ') + line + '\n';
        if (opening)
            ++depth;
        at = end == std::string::npos ? xml.size() : end;
    }
    return out;
}

class ContactsWriter : public ::testing::Test {
protected:
    ContactsWriter()
    {
        AddEveryFile(fs->files);
        book.SetFileSystem(fs);
    }

    PhoneBookStruct& NewList(int count = 1)
    {
        PhoneBookStruct* first = nullptr;
        EXPECT_EQ(book.VornAllocateMemory(&first, count, 5), 0);
        book.ReplaceEntries(first, count);
        return *first;
    }

    std::string Written(LONG level, LONG expected = 0)
    {
        const CComPtr<IXMLDOMDocument2> document = NewDocument();
        EXPECT_EQ(book.VornSaveItemsToStream(document, level), expected);
        return Xml(document);
    }

    CComPtr<CComObject<FakeFileSystem>> fs = FakeFileSystem::Create();
    CVornPhoneBook book{nullptr};
};

TEST_F(ContactsWriter, EveryFieldAtLevel2)
{
    FillEveryField(book, NewList());
    EXPECT_EQ(Lines(Written(2)), "<?xml version=\"1.0\"?>\n" R"(<SettingsData>
  <Contacts>
    <contact>
      <telecommunications_addressing_properties>
        <phone_numbers>
          <phone_number>
            <phone_number_type>CELL</phone_number_type>
            <phone_number_value>+358401234567</phone_number_value>
            <speedkey>2</speedkey>
          </phone_number>
          <phone_number>
            <phone_number_type>CAR</phone_number_type>
            <phone_number_type>PREF</phone_number_type>
            <phone_number_value>0912345</phone_number_value>
          </phone_number>
          <phone_number>
            <phone_number_type>FAX</phone_number_type>
            <phone_number_value>p*12#w</phone_number_value>
            <speedkey>9</speedkey>
          </phone_number>
        </phone_numbers>
        <electronic_mails>
          <electronic_mail>
            <electronic_mail_type>INTERNET</electronic_mail_type>
            <electronic_mail_value>aino@example.com</electronic_mail_value>
          </electronic_mail>
          <electronic_mail>
            <electronic_mail_type>INTERNET2</electronic_mail_type>
            <electronic_mail_value>work@example.com</electronic_mail_value>
          </electronic_mail>
        </electronic_mails>
      </telecommunications_addressing_properties>
      <identification_properties>
        <names>
          <family_name>Virtanen</family_name>
          <given_name>Aino</given_name>
          <formatted_name>Dr. Aino Virtanen</formatted_name>
          <caller_group>Friends</caller_group>
          <family_name_pronunciation>VIR-ta-nen</family_name_pronunciation>
          <given_name_pronunciation>AI-no</given_name_pronunciation>
        </names>
        <photograph>
          <photograph_filename>C:\Images\aino.gif</photograph_filename>
          <photograph_value>R0lG</photograph_value>
          <photograph_type>GIF</photograph_type>
          <photograph_category>4</photograph_category>
        </photograph>
        <photograph>
          <photograph_filename>C:\Videos\aino.3gp</photograph_filename>
          <photograph_value>AQI=</photograph_value>
          <photograph_type>MPEG</photograph_type>
          <photograph_category>5</photograph_category>
        </photograph>
      </identification_properties>
      <delivery_addressing_properties>
        <delivery_addresses>
          <delivery_address>
            <delivery_address_type>HOME</delivery_address_type>
            <extended>Flat 3</extended>
            <street>Side Street 2</street>
            <locality>Espoo</locality>
            <region>Uusimaa</region>
            <postcode>02100</postcode>
            <country>Finland</country>
          </delivery_address>
          <delivery_address>
            <fixed_address>Main Street 1, Espoo</fixed_address>
          </delivery_address>
        </delivery_addresses>
      </delivery_addressing_properties>
      <explanatory_properties>
        <comments>
          <note>Call &lt;after&gt; 5</note>
        </comments>
        <urls>
          <url>http://example.com/aino</url>
        </urls>
      </explanatory_properties>
    </contact>
  </Contacts>
</SettingsData>
)");
}

TEST_F(ContactsWriter, EveryFieldAtLevel3)
{
    FillEveryField(book, NewList());
    EXPECT_EQ(Lines(Written(3)), "<?xml version=\"1.0\"?>\n" R"(<SettingsData>
  <Contacts>
    <contact>
      <telecommunications_addressing_properties>
        <phone_numbers>
          <phone_number>
            <phone_number_type>CELL</phone_number_type>
            <phone_number_value>+358401234567</phone_number_value>
            <speedkey>2</speedkey>
          </phone_number>
          <phone_number>
            <phone_number_type>CAR</phone_number_type>
            <phone_number_type>PREF</phone_number_type>
            <phone_number_value>0912345</phone_number_value>
          </phone_number>
          <phone_number>
            <phone_number_type>FAX</phone_number_type>
            <phone_number_value>p*12#w</phone_number_value>
            <speedkey>9</speedkey>
          </phone_number>
        </phone_numbers>
        <electronic_mails>
          <electronic_mail>
            <electronic_mail_type>INTERNET</electronic_mail_type>
            <electronic_mail_value>aino@example.com</electronic_mail_value>
          </electronic_mail>
          <electronic_mail>
            <electronic_mail_type>INTERNET2</electronic_mail_type>
            <electronic_mail_value>work@example.com</electronic_mail_value>
          </electronic_mail>
        </electronic_mails>
      </telecommunications_addressing_properties>
      <identification_properties>
        <names>
          <family_name>Virtanen</family_name>
          <given_name>Aino</given_name>
          <nickname>Ainoska</nickname>
          <formatted_name>Dr. Aino Virtanen</formatted_name>
          <caller_group>Friends</caller_group>
          <family_name_pronunciation>VIR-ta-nen</family_name_pronunciation>
          <given_name_pronunciation>AI-no</given_name_pronunciation>
        </names>
        <birthday>1984-07-09</birthday>
        <photograph>
          <photograph_filename>C:\Images\aino.gif</photograph_filename>
          <photograph_value>R0lG</photograph_value>
          <photograph_type>GIF</photograph_type>
          <photograph_category>4</photograph_category>
        </photograph>
        <photograph>
          <photograph_filename>C:\Videos\aino.3gp</photograph_filename>
          <photograph_value>AQI=</photograph_value>
          <photograph_type>MPEG</photograph_type>
          <photograph_category>5</photograph_category>
        </photograph>
      </identification_properties>
      <explanatory_properties>
        <sound>
          <sound_filename>C:\Sounds\aino.mid</sound_filename>
          <sound_value>TQ==</sound_value>
          <sound_type>MSG</sound_type>
          <sound_category>6</sound_category>
        </sound>
        <comments>
          <note>Call &lt;after&gt; 5</note>
        </comments>
        <urls>
          <url>http://example.com/aino</url>
        </urls>
      </explanatory_properties>
      <organizational_properties>
        <title>Engineer</title>
        <organization_name>Velmora &amp; Co</organization_name>
      </organizational_properties>
      <delivery_addressing_properties>
        <delivery_addresses>
          <delivery_address>
            <delivery_address_type>HOME</delivery_address_type>
            <extended>Flat 3</extended>
            <street>Side Street 2</street>
            <locality>Espoo</locality>
            <region>Uusimaa</region>
            <postcode>02100</postcode>
            <country>Finland</country>
          </delivery_address>
          <delivery_address>
            <fixed_address>Main Street 1, Espoo</fixed_address>
          </delivery_address>
        </delivery_addresses>
      </delivery_addressing_properties>
      <extensions>
        <velmora>
          <favourites>
            <favourite>CELL</favourite>
            <favourite>CAR</favourite>
          </favourites>
          <sms_distribution_list>
            <reference_field_uid>7</reference_field_uid>
            <group_id>12AF</group_id>
          </sms_distribution_list>
          <sip_address>sip:aino@example.com</sip_address>
        </velmora>
      </extensions>
    </contact>
  </Contacts>
</SettingsData>
)");
}

TEST_F(ContactsWriter, TheGroupsOfAContactFollowWhatTheEntryHolds)
{
    const struct {
        const char* what;
        LONG level;
        void (*fill)(PhoneBookStruct&);
        const char* contacts;  // the markup of "Contacts"
    } cases[] = {
        {"an empty entry", 2, [](PhoneBookStruct&) {}, "<Contacts/>"},
        {"only files, pronunciation, address, list and favourites", 3,
         [](PhoneBookStruct& r) {
             r.photograph.path = u"C:\\a.gif";
             r.video.path = u"C:\\a.3gp";
             r.ringTone.path = u"C:\\a.mid";
             r.namePronunciation = u"x";
             r.extendedAddresses = std::make_unique<ExtendedAddressStruct>(0, 0);
             r.extendedAddressCount = 1;
             r.distributionList.data = Bytes{1};
             r.favourites[0] = 1;
         },
         "<Contacts/>"},
        {"one number at level 2", 2, [](PhoneBookStruct& r) { r.numbers[0] = "1"; r.numberTypes[0] = 99; },
         "<Contacts><contact><telecommunications_addressing_properties><phone_numbers><phone_number>"
         "<phone_number_type>VOICE</phone_number_type><phone_number_value>1</phone_number_value></phone_number>"
         "</phone_numbers></telecommunications_addressing_properties></contact></Contacts>"},
        {"one number at level 3", 3, [](PhoneBookStruct& r) { r.numbers[2] = ""; r.speedKeys[2] = 0; r.preferredNumber = 1; },
         "<Contacts><contact><telecommunications_addressing_properties><phone_numbers><phone_number>"
         "<phone_number_type>VOICE</phone_number_type><phone_number_value/><speedkey>0</speedkey></phone_number>"
         "</phone_numbers></telecommunications_addressing_properties><organizational_properties/>"
         "<extensions><velmora><favourites/></velmora></extensions></contact></Contacts>"},
        {"a name and a last name", 2, [](PhoneBookStruct& r) { r.name = u"A B"; r.lastName = u"B"; r.callerGroup = 0; },
         "<Contacts><contact><telecommunications_addressing_properties><phone_numbers/>"
         "</telecommunications_addressing_properties><identification_properties><names><family_name>B</family_name>"
         "<caller_group>No group</caller_group></names></identification_properties></contact></Contacts>"},
        {"a name alone, an unknown group, no date", 3, [](PhoneBookStruct& r) { r.name = u"A"; r.callerGroup = 6; },
         "<Contacts><contact><telecommunications_addressing_properties><phone_numbers/>"
         "</telecommunications_addressing_properties><identification_properties><names><given_name>A</given_name>"
         "<caller_group/></names><birthday>0000-00-00</birthday></identification_properties>"
         "<organizational_properties/><extensions><velmora><favourites/></velmora></extensions></contact></Contacts>"},
        {"a ring tone without identification, other text items", 3,
         [](PhoneBookStruct& r) {
             r.ringTone.path = u"C:\\a.mid";
             r.birthdayYear = 2000;  // no full date
             r.textItems = {{u"wv", PhoneBookTextType::WvId, 0}, {u"sip", PhoneBookTextType::Sip, 0}};
         },
         "<Contacts><contact><telecommunications_addressing_properties><phone_numbers/>"
         "</telecommunications_addressing_properties><organizational_properties/>"
         "<extensions><velmora><favourites/></velmora></extensions></contact></Contacts>"},
    };
    for (const auto& c : cases) {
        c.fill(NewList());
        const CComPtr<IXMLDOMDocument2> document = NewDocument();
        EXPECT_EQ(book.VornSaveItemsToStream(document, c.level), 0) << c.what;
        EXPECT_EQ(RootXml(document), std::string("<SettingsData>") + c.contacts + "</SettingsData>") << c.what;
    }
}

TEST_F(ContactsWriter, AFileThatCannotBeReadIsLeftOutAndTheRestIsWritten)
{
    PhoneBookStruct& r = NewList(2);
    FillEveryField(book, r);
    fs->files.erase(u"C:\\Images\\aino.gif");
    fs->files.erase(u"C:\\Sounds\\aino.mid");
    r.next->name = u"Second";
    const std::string xml = Written(3, hr(0x8004102B));
    EXPECT_EQ(xml.find("aino.gif"), std::string::npos);
    EXPECT_EQ(xml.find("<sound"), std::string::npos);
    EXPECT_NE(xml.find("<photograph_filename>C:\\Videos\\aino.3gp"), std::string::npos);
    EXPECT_NE(xml.find("<explanatory_properties><comments>"), std::string::npos);
    EXPECT_NE(xml.find("<given_name>Second</given_name>"), std::string::npos);
    EXPECT_EQ(std::string(book.GetErrorText()),
              "CVornPhoneBook::SaveFile, Photograph saving FAILED|CVornPhoneBook::SaveFile, RingToneSourceId saving FAILED|");
}

TEST_F(ContactsWriter, ADistributionListIsWrittenWholeWhenTheReaderCanTakeItElseRefused)
{
    const struct {
        Bytes data;
        const char* digits;  // null: refused
    } cases[] = {
        {Bytes(30, 9), "999999999999999999999999999999"},  // beyond 29 bytes, whole
        {Bytes(99, 0), nullptr},
        {Bytes(100, 0), nullptr},
        {Bytes{1, 0x10}, nullptr},
        {Bytes{}, ""},
    };
    for (const auto& c : cases) {
        PhoneBookStruct& r = NewList();
        r.name = u"N";
        r.distributionList = {255, c.data};
        book.Clear();
        const bool refused = !c.digits && c.data.size() != 99;
        const std::string xml = Written(3, refused ? VornStatus::InvalidParameter : 0);
        if (refused) {
            EXPECT_EQ(xml.find("sms_distribution_list"), std::string::npos);
            EXPECT_NE(std::string(book.GetErrorText()).find("SMS distribution list of"), std::string::npos);
        } else if (c.digits) {
            EXPECT_NE(xml.find(std::string("<reference_field_uid>255</reference_field_uid><group_id") +
                               (*c.digits ? std::string(">") + c.digits + "</group_id>" : "/>")),
                      std::string::npos) << xml;
        } else {
            EXPECT_NE(xml.find("<group_id>" + std::string(99, '0') + "</group_id>"), std::string::npos);
        }
    }
}

TEST_F(ContactsWriter, ANullDocumentOrListIsRefused)
{
    EXPECT_EQ(book.VornSaveItemsToStream(nullptr, 2), E_INVALIDARG);
    EXPECT_EQ(book.SaveFile(NewDocument(), nullptr), E_INVALIDARG);
}

TEST(ContactsLevel, ThePhonesNewerFieldsAskForTheNewerDocument)
{
    EXPECT_EQ(ContactsLevelFor(PhoneBookCapabilities{}), 2);
    BYTE PhoneBookCapabilities::*const newer[] = {
        &PhoneBookCapabilities::nickname, &PhoneBookCapabilities::birthday,   &PhoneBookCapabilities::title,
        &PhoneBookCapabilities::company,  &PhoneBookCapabilities::sipAddress, &PhoneBookCapabilities::favourites,
        &PhoneBookCapabilities::ringTonesSupported};
    for (BYTE PhoneBookCapabilities::*flag : newer) {
        PhoneBookCapabilities capabilities;
        capabilities.*flag = 1;
        EXPECT_EQ(ContactsLevelFor(capabilities), 3);
    }
    PhoneBookCapabilities older;
    older.imagesSupported = older.videosSupported = older.separateNames = older.extendedAddress = 1;
    EXPECT_EQ(ContactsLevelFor(older), 2);
}

}  // namespace
