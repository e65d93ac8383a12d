// The nodes of a loaded product-configuration file as the data items query them:
// IKxConfigurationOfProduct over the document, IKxConfiguration over every node it selects.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "kxapi/configuration.h"
#include "platform/msxml.h"

namespace host {

// A loaded configuration file, shared by every object that answers from it. The DOM serves one
// thread at a time, so every use of its nodes, taking and dropping references included, holds
// the document's lock.
class ConfigurationDocument {
public:
    ConfigurationDocument(CComPtr<IXMLDOMDocument2> dom, std::filesystem::path path);
    ~ConfigurationDocument();
    ConfigurationDocument(const ConfigurationDocument&) = delete;
    ConfigurationDocument& operator=(const ConfigurationDocument&) = delete;

    // The file the configuration was loaded from.
    const std::filesystem::path& Path() const { return m_path; }
    IXMLDOMDocument2* Dom() const { return m_dom; }
    // Recursive, so that a node released while a query holds the lock does not deadlock.
    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(m_mutex); }

private:
    CComPtr<IXMLDOMDocument2> m_dom;
    std::filesystem::path m_path;
    mutable std::recursive_mutex m_mutex;
};

// The configuration of the product: the queries of IKxConfiguration on the document node.
HRESULT MakeConfigurationOfProduct(const std::shared_ptr<ConfigurationDocument>& document,
                                   IKxConfigurationOfProduct** configuration);

}  // namespace host
