// What the product-configuration tests share: a folder of their own for configuration files, and
// the steps of the configuration chain.
#pragma once

#include "error_info.h"
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "host/product_configuration.h"
#include "platform/codepage.h"
#include "platform/comptr.h"
#include "platform/errorinfo.h"

namespace hostconfig {

// A fresh folder, removed with what it holds.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kx_hostconfig_XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

    // Writes `bytes` into the file `name` (folders made as needed) and answers its path.
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        auto file = m_path / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file.string();
    }

private:
    std::filesystem::path m_path;
};

using test_support::TakeErrorDescription;

// A configuration with `dataItems` as the content of its DataItems element.
inline std::string ConfigurationXml(const std::string& dataItems)
{
    return "<?xml version='1.0' encoding='UTF-8'?>\n<ProductConfiguration><ProductData><DataItems>" + dataItems +
           "</DataItems></ProductData></ProductConfiguration>\n";
}

// Loads `xml`, written as product.xml into `folder`.
inline CComPtr<IConfigurationSet> LoadConfiguration(const TempFolder& folder, const std::string& xml)
{
    CComPtr<IConfigurationSet> set;
    HRESULT hr = host::LoadProductConfiguration(folder.Write("product.xml", xml), &set);
    EXPECT_EQ(hr, S_OK) << TakeErrorDescription();
    return set;
}

inline CComPtr<IProductConfiguration> ProductConfigurationOf(IConfigurationSet* set)
{
    CComPtr<IProductConfiguration> product;
    EXPECT_EQ(set->GetProductConfiguration(&product), S_OK);
    return product;
}

inline CComPtr<IKxConfigurationOfProduct> ConfigurationOfProduct(IConfigurationSet* set)
{
    CComPtr<IKxConfigurationOfProduct> configuration;
    EXPECT_EQ(ProductConfigurationOf(set)->GetConfigurationOfProduct(&configuration), S_OK);
    return configuration;
}

inline CComPtr<IKxConfigurationQuery> ConfigurationQuery(IConfigurationSet* set)
{
    CComPtr<ISubConfiguration> sub;
    EXPECT_EQ(ProductConfigurationOf(set)->GetSubConfiguration(&sub), S_OK);
    CComPtr<IKxConfigurationQuery> query;
    EXPECT_EQ(sub.QueryInterface(&query), S_OK);
    return query;
}

}  // namespace hostconfig
