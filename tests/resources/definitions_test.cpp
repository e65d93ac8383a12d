// The module's settings definitions, read as a host reads them (FindResource, LoadResource,
// LockResource, SizeofResource), describe every element of the documents that the items write
// for the demo phone: each element is a member of its parent's definition, as often as the
// definition allows, and each value keeps the restrictions of its field type.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <map>
#include <memory>
#include <type_traits>
#include <string>
#include <vector>

#include "support/backup_streams.h"
#include "support/run_kxtool.h"
#include "platform/lasterror.h"
#include "platform/module.h"
#include "platform/resources.h"

namespace {

// Two tests load the module kModule as a data file and read its resources of type kType. In the
// first, Definitions parses a resource, indexes its types by kind and name and finds the top
// member of one category; Check then walks a backed-up document and that type tree side by side.
// Mismatches are non-fatal failures that carry the element's path, so one run can show several.
// The module must stay loaded during the lookups, while the parsed definitions own their document.
// The second test covers the lookup functions alone, with names, types and handles that do not
// match.
constexpr char16_t kModule[] = u"kx_productdata_dataitems.dll";
constexpr char16_t kType[] = u"DATA_DEFINITIONS";

// HMODULE is itself a pointer type, so ModulePtr is declared over its pointee. unique_ptr does not
// call a deleter for null, so a failed load frees nothing.
struct ModuleFree {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
using ModulePtr = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleFree>;

// xmlFreeDoc releases the whole tree, so node pointers taken from a document are valid only as
// long as its DocPtr.
struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

std::string Name(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

// Direct child elements in document order; text and comment nodes are left out. The parent must
// not be null, since its children are read at once.
std::vector<xmlNode*> Elements(const xmlNode* parent)
{
    std::vector<xmlNode*> elements;
    for (xmlNode* child = parent->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            elements.push_back(child);
    return elements;
}

// Returns the first direct child of that name, or null; later ones of the same name are not seen.
// The parent must not be null.
xmlNode* Child(const xmlNode* parent, const std::string& name)
{
    for (xmlNode* element : Elements(parent))
        if (Name(element) == name)
            return element;
    return nullptr;
}

// libxml2 joins the text of the node's descendants, and gives null for a null node.
// Text(Child(parent, name)) is therefore an empty string when the child is absent, so an optional
// element needs no test of its own.
std::string Text(const xmlNode* node)
{
    xmlChar* text = xmlNodeGetContent(node);
    std::string result = text ? reinterpret_cast<const char*>(text) : "";
    // The content is a fresh allocation by libxml2, so it is copied into the string first and then
    // released with xmlFree.
    xmlFree(text);
    return result;
}

// A missing attribute and one without characters give the same result, so callers cannot tell them
// apart.
std::string Attribute(const xmlNode* element, const char* name)
{
    xmlChar* value = xmlGetProp(element, reinterpret_cast<const xmlChar*>(name));
    std::string result = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return result;
}

// Gives a null DocPtr for text that is not well-formed, so callers test it before they ask for the
// root. XML_PARSE_NONET keeps the parser from fetching anything over the network.
DocPtr Parse(const std::string& text)
{
    return DocPtr(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS));
}

// The resource's bytes as a host reads them from the loaded module.
std::string ResourceText(HMODULE module, const char16_t* name)
{
    HRSRC found = FindResourceW(module, name, kType);
    if (!found) {
        ADD_FAILURE() << "no resource, last error " << GetLastError();
        return {};
    }
    const void* bytes = LockResource(LoadResource(module, found));
    const DWORD size = SizeofResource(module, found);
    EXPECT_NE(bytes, nullptr);
    EXPECT_GT(size, 0u);
    // The size must be given, because a resource is a run of bytes with no promised terminating
    // zero. The string is a copy and does not depend on the module staying loaded.
    return bytes ? std::string(static_cast<const char*>(bytes), size) : std::string();
}

// A settings-definitions document: its types by name (the first of a name), and the member
// that its category's definition gives for the document's top element.
class Definitions {
public:
    // The failures recorded here do not end the test. An early return leaves m_top null, and the
    // caller asserts on Top() before it goes on to Check.
    Definitions(const std::string& text, const std::string& category) : m_doc(Parse(text))
    {
        xmlNode* root = m_doc ? xmlDocGetRootElement(m_doc.get()) : nullptr;
        if (!root || Name(root) != "settings_definitions") {
            ADD_FAILURE() << "no settings_definitions document";
            return;
        }
        xmlNode* definition = Child(root, "settings_definition");
        if (!definition) {
            ADD_FAILURE() << "no settings_definition";
            return;
        }
        // The element name is the outer key: a field_type named X lands in
        // m_types["field_type"]["X"]. emplace leaves an existing entry alone, which is how the
        // first of a name wins.
        for (xmlNode* type : Elements(definition))
            m_types[Name(type)].emplace(Attribute(type, "name"), type);
        xmlNode* categories = Child(root, "settings_categories");
        for (xmlNode* entry : categories ? Elements(categories) : std::vector<xmlNode*>{}) {
            if (Text(Child(entry, "name")) != category)
                continue;
            m_version = Text(Child(entry, "version"));
            // "settings_definitions/settings_definition/NAME/..": NAME holds the top member.
            const std::string reference = Text(Child(entry, "definition_reference"));
            const std::string prefix = "settings_definitions/settings_definition/";
            EXPECT_TRUE(reference.starts_with(prefix) && reference.ends_with("/..")) << reference;
            // Cuts the prefix of 41 characters and the 3 of "/..". A reference of 50 characters
            // that ends in "/Holder/.." leaves 50 - 41 - 3 = 6 characters, "Holder".
            const std::string holder = reference.substr(prefix.size(), reference.size() - prefix.size() - 3);
            xmlNode* top = Child(definition, holder);
            // The holder's first element is the top member; a holder that is absent or has no
            // elements leaves null, which is reported after the loop.
            m_top = top && !Elements(top).empty() ? Elements(top).front() : nullptr;
        }
        EXPECT_NE(m_top, nullptr) << "no definition of the category " << category;
        // Every member of a record or container names a type of its kind.
        for (const char* kind : {"record_type", "container_type"})
            for (const auto& [name, type] : m_types[kind])
                for (const xmlNode* member : Elements(type))
                    EXPECT_NE(TypeOf(member), nullptr) << name << ": " << Attribute(member, "name");
    }

    const std::string& Version() const { return m_version; }
    const xmlNode* Top() const { return m_top; }

    // The element agrees with the member (a field, record or container element naming its
    // type); every failure names the element's path.
    void Check(const xmlNode* element, const xmlNode* member, const std::string& path) const
    {
        // The member's element name is its kind, and it picks both the type table and the way to
        // check. The element's own name is not compared here; the caller has matched it already or
        // chooses to pair the two.
        const std::string kind = Name(member);
        const xmlNode* type = TypeOf(member);
        if (!type) {
            ADD_FAILURE() << path << ": the " << kind << " " << Attribute(member, "name") << " names no " << kind << "_type";
            return;
        }
        if (kind == "field")
            return CheckField(element, type, path);
        // A record: each child a member of its type; a container: each child its one member.
        std::map<std::string, const xmlNode*> members;
        for (const xmlNode* m : Elements(type))
            members.emplace(Attribute(m, "name"), m);
        // Children are counted by name, so their order in the document does not matter.
        std::map<std::string, int> seen;
        for (const xmlNode* child : Elements(element)) {
            const std::string name = Name(child);
            const auto found = members.find(name);
            if (found == members.end()) {
                ADD_FAILURE() << path << "/" << name << ": not a member of " << Attribute(type, "name");
                continue;
            }
            ++seen[name];
            Check(child, found->second, path + "/" + name);
        }
        for (const auto& [name, m] : members) {
            const xmlNode* limits = Child(m, "restrictions");
            const int least = std::stoi(Text(Child(limits, "minOccurs")));
            const std::string most = Text(Child(limits, "maxOccurs"));
            // seen[name] creates a zero for a member that did not occur, so a required member that
            // is missing fails here: 0 is below a minOccurs of 1.
            EXPECT_GE(seen[name], least) << path << "/" << name;
            if (most != "unbounded") {
                EXPECT_LE(seen[name], std::stoi(most)) << path << "/" << name;
            }
        }
        // Only records and containers get here, as fields return earlier through CheckField, which
        // keeps its own count.
        ++m_described[kind];
    }

    // How many record and container elements the checks walked, by kind, and fields.
    int Walked(const std::string& kind) const { return m_described.contains(kind) ? m_described.at(kind) : 0; }

private:
    // Follows a member to its type: a "field" member has a field_type_reference child whose text
    // is looked up among the field_type entries. Null means no reference, no types of that kind or
    // no type of that name.
    const xmlNode* TypeOf(const xmlNode* member) const
    {
        const std::string kind = Name(member);
        const xmlNode* reference = Child(member, kind + "_type_reference");
        if (!reference || !m_types.contains(kind + "_type"))
            return nullptr;
        const auto& types = m_types.at(kind + "_type");
        const auto found = types.find(Text(reference));
        return found == types.end() ? nullptr : found->second;
    }

    void CheckField(const xmlNode* element, const xmlNode* type, const std::string& path) const
    {
        ++m_described["field"];
        EXPECT_TRUE(Elements(element).empty()) << path << ": a field holds text only";
        const std::string value = Text(element);
        std::size_t characters = 0;
        // Counts characters, not bytes, of UTF-8 text by skipping continuation bytes, which have
        // the form 10xxxxxx. The euro sign, E2 82 AC, counts once: E2 passes the test, 82 and AC
        // do not. The length limits below are compared with this count.
        for (unsigned char c : value)
            characters += (c & 0xC0) != 0x80;
        const xmlNode* limits = Child(type, "restrictions");
        if (Attribute(type, "type") == "int") {
            long number = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
            // from_chars stops at the first character that fits no number, so the end is compared
            // as well: "12x" parses as 12 but leaves the x. An empty value fails with an error
            // code.
            EXPECT_TRUE(error == std::errc() && end == value.data() + value.size()) << path << ": '" << value << "' is no int";
            if (const xmlNode* least = limits ? Child(limits, "minInclusive") : nullptr) {
                EXPECT_GE(number, std::stol(Text(least))) << path;
            }
        } else {
            EXPECT_EQ(Attribute(type, "type"), "string") << path;
        }
        if (!limits)
            return;
        // The value must equal one choice exactly, including case and blanks.
        if (const xmlNode* choices = Child(limits, "choices")) {
            bool listed = false;
            for (const xmlNode* choice : Elements(choices))
                listed = listed || Text(choice) == value;
            EXPECT_TRUE(listed) << path << ": '" << value << "' is none of the choices of " << Attribute(type, "name");
        }
        if (const xmlNode* least = Child(limits, "minLength")) {
            EXPECT_GE(characters, std::stoul(Text(least))) << path << ": '" << value << "'";
        }
        if (const xmlNode* most = Child(limits, "maxLength")) {
            EXPECT_LE(characters, std::stoul(Text(most))) << path << ": '" << value << "'";
        }
    }

    // Owns the tree that m_types and m_top point into. As a unique_ptr it also makes the class
    // non-copyable, so no copy can share those raw pointers.
    DocPtr m_doc;
    std::map<std::string, std::map<std::string, const xmlNode*>> m_types;  // by field_type/record_type/container_type
    std::string m_version;
    const xmlNode* m_top = nullptr;
    // Mutable because the const checks count what they visit. The counts add up over all the
    // documents checked with one object.
    mutable std::map<std::string, int> m_described;
};

ModulePtr LoadModule()
{
    ModulePtr module(LoadLibraryExW(kModule, nullptr, LOAD_LIBRARY_AS_DATAFILE));
    EXPECT_TRUE(module) << "last error " << GetLastError();
    return module;
}

// The documents that kxtool backs up from the demo phone for the rows, by row.
std::map<std::string, kxtooltest::RowStreams> DemoDocuments(const std::string& items)
{
    test_support::TempFolder folder;
    const std::string backup = (folder.path() / "demo.kxb").string();
    const auto run = kxtooltest::RunKxtool({"backup", "--phone", "demo", "--out", backup, "--items", items});
    EXPECT_EQ(run.status, 0) << run.err;
    // The backup is read while the temporary folder is still in scope.
    return kxtooltest::RowsOf(backup);
}

struct Described {
    const char16_t* resource;
    const char* category;
    const char* items;  // the rows whose documents it describes: their stream and element are the row's name
};

TEST(SettingsDefinitions, TheModulesResourcesDescribeEveryElementOfTheDemosDocuments)
{
    ModulePtr module = LoadModule();
    ASSERT_TRUE(module);
    // The to-do and journal documents have the calendar's form under their own names.
    for (const Described& described : {Described{u"DATAITEM_CONTACTS_V2_0", "Contacts", "Contacts"},
                                       Described{u"DATAITEM_CALENDARITEMS_V2_0", "CalendarItems", "CalendarItems,TodoItems,Journal"}}) {
        SCOPED_TRACE(described.category);
        const Definitions definitions(ResourceText(module.get(), described.resource), described.category);
        ASSERT_NE(definitions.Top(), nullptr);
        EXPECT_EQ(definitions.Version(), "2.0");
        const auto rows = DemoDocuments(described.items);
        // Keeps the loop below from passing with nothing to check.
        ASSERT_GE(rows.size(), 2u);
        for (const auto& [row, streams] : rows) {
            SCOPED_TRACE(row);
            // The row is a name, a blank and a version: "AutoSMS 1.0" would give "AutoSMS".
            const std::string name = row.substr(0, row.find(' '));
            ASSERT_TRUE(streams.contains(name));
            const DocPtr document = Parse(streams.at(name));
            ASSERT_TRUE(document);
            const xmlNode* data = xmlDocGetRootElement(document.get());
            ASSERT_EQ(Name(data), "SettingsData");
            const xmlNode* top = Child(data, name);
            ASSERT_NE(top, nullptr);
            definitions.Check(top, definitions.Top(), name);
        }
        // The demo's documents are no empty shells: their entries were walked, field by field.
        EXPECT_GT(definitions.Walked("record"), 5);
        EXPECT_GT(definitions.Walked("field"), 30);
    }
}

TEST(SettingsDefinitions, AResourceIsFoundByTypeAndNameWithoutRegardToCaseAndOnlyInItsModule)
{
    ModulePtr module = LoadModule();
    ASSERT_TRUE(module);
    HRSRC contacts = FindResourceW(module.get(), u"DATAITEM_CONTACTS_V2_0", kType);
    ASSERT_NE(contacts, nullptr);
    // The same handle must come back, not merely some resource.
    EXPECT_EQ(FindResourceW(module.get(), u"dataitem_contacts_v2_0", u"data_definitions"), contacts);
    EXPECT_EQ(FindResourceA(module.get(), "DATAITEM_CONTACTS_V2_0", "DATA_DEFINITIONS"), contacts);
    EXPECT_NE(FindResourceA(module.get(), "DATAITEM_CALENDARITEMS_V2_0", "DATA_DEFINITIONS"), contacts);

    struct Missing {
        const char* what;
        HMODULE module;
        const char16_t* name;
        const char16_t* type;
        DWORD error;
    };
    ModulePtr messages(LoadLibraryExW(u"kx_server_msg.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE));
    // Its address is a non-null pointer that no load returned, used below as a handle of no
    // module.
    int notAModule = 0;
    ASSERT_TRUE(messages);
    // The expected codes tell which part of the lookup failed: an unknown type is reported as
    // such, and a name only within a known type. The integer identifier is a small number in a
    // pointer's place and must not be read as a string.
    for (const Missing& missing : {
             Missing{"another name", module.get(), u"DATAITEM_CONTACTS_V1_0", kType, ERROR_RESOURCE_NAME_NOT_FOUND},
             Missing{"another type", module.get(), u"DATAITEM_CONTACTS_V2_0", u"RCDATA", ERROR_RESOURCE_TYPE_NOT_FOUND},
             Missing{"an integer identifier", module.get(), reinterpret_cast<const char16_t*>(std::uintptr_t{1}), kType,
                     ERROR_RESOURCE_NAME_NOT_FOUND},
             Missing{"a module with messages only", messages.get(), u"DATAITEM_CONTACTS_V2_0", kType, ERROR_RESOURCE_TYPE_NOT_FOUND},
             Missing{"no module", reinterpret_cast<HMODULE>(&notAModule), u"DATAITEM_CONTACTS_V2_0", kType, ERROR_INVALID_HANDLE},
         }) {
        // Cleared for each case so that the code compared below cannot be left over from the case
        // before.
        SetLastError(0);
        EXPECT_EQ(FindResourceW(missing.module, missing.name, missing.type), nullptr) << missing.what;
        EXPECT_EQ(GetLastError(), missing.error) << missing.what;
    }

    // A handle is good only with the module that gave it.
    EXPECT_EQ(LoadResource(messages.get(), contacts), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
    EXPECT_EQ(SizeofResource(messages.get(), contacts), 0u);
    EXPECT_EQ(SizeofResource(module.get(), nullptr), 0u);
    EXPECT_NE(LoadResource(module.get(), contacts), nullptr);
    // For FreeResource, FALSE is the result that means success.
    EXPECT_EQ(FreeResource(LoadResource(module.get(), contacts)), FALSE);
}

}  // namespace
