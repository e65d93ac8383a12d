// What the file items' tests share: a product configuration made of a few lines, the
// elements of a stored document, and the phone's files.
#pragma once

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "host/product_configuration.h"
#include "phone/filestore.h"
#include "test_support.h"
#include "item_test.h"

namespace file_items {

// A configuration whose DataItems hold `items`.
inline CComPtr<IConfigurationSet> ConfigurationOf(const std::string& items)
{
    test_support::TempFolder folder;
    const std::string path = (folder.path() / "configuration.xml").string();
    std::ofstream(path) << "<ProductConfiguration><ProductData><DataItems>" << items << "</DataItems></ProductData></ProductConfiguration>";
    CComPtr<IConfigurationSet> set;
    EXPECT_EQ(host::LoadProductConfiguration(path, &set), S_OK);
    return set;
}

// One FileBackup Item: the ItemName and its flags, each a child element of ItemAttributes.
inline std::string Item(const std::string& name, const std::vector<std::string>& flags = {})
{
    std::string attributes;
    for (const std::string& flag : flags)
        attributes += "<" + flag + ">true</" + flag + ">";
    return "<Item><ItemName>" + name + "</ItemName><ItemAttributes>" + attributes + "</ItemAttributes></Item>";
}

inline std::string Row(const std::string& row, const std::string& items)
{
    return "<" + row + "><Configuration><Items>" + items + "</Items></Configuration></" + row + ">";
}

struct Element {
    std::string name;                                      // "file", "dir", ...
    std::vector<std::pair<std::string, std::string>> attributes;  // in document order
    std::string operator[](const std::string& key) const
    {
        for (const auto& [k, v] : attributes)
            if (k == key)
                return v;
        return "(none)";
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& [k, v] : attributes)
            names.push_back(k);
        return names;
    }
};

// The elements named `name` of a stored document, in document order.
inline std::vector<Element> ElementsNamed(const std::string& document, const std::string& name)
{
    std::vector<Element> found;
    const std::regex element("<" + name + "((?: [A-Za-z0-9]+=\"[^\"]*\")*)/?>");
    const std::regex attribute("([A-Za-z0-9]+)=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(document.begin(), document.end(), element); it != std::sregex_iterator(); ++it) {
        Element e{name, {}};
        const std::string text = (*it)[1];
        for (auto a = std::sregex_iterator(text.begin(), text.end(), attribute); a != std::sregex_iterator(); ++a)
            e.attributes.emplace_back((*a)[1], (*a)[2]);
        found.push_back(std::move(e));
    }
    return found;
}

inline std::vector<std::string> RealNames(const std::vector<Element>& elements)
{
    std::vector<std::string> names;
    for (const Element& e : elements)
        names.push_back(e["RealName"]);
    return names;
}

inline std::string Utf8(const std::u16string& text) { return platform::wide_to_utf8(text); }

}  // namespace file_items
