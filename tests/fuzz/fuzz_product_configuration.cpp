// Product configuration files from outside: loaded as the host loads them, then asked what
// the items ask of them.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/product_configuration.h"
#include "platform/bstr.h"
#include "platform/comptr.h"
#include "platform/errorinfo.h"

namespace {

// Built on the first call and kept for the life of the process, so each input overwrites the same
// file. The process id in the name keeps fuzzing processes running side by side out of each
// other's file: process 4711 uses kx_fuzz_configuration_4711.xml.
const std::string& ScratchFile()
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("kx_fuzz_configuration_" + std::to_string(::getpid()) + ".xml")).string();
    return path;
}

// Results of the three reads are dropped, because any answer will do as long as the call returns.
// It goes one level down and does not recurse, so a deeply nested input costs no more than a flat
// one.
void Ask(IKxConfiguration* node)
{
    CComBSTR text;
    LONG number = 0;
    VARIANT_BOOL flag = VARIANT_FALSE;
    node->GetText(CComBSTR(u"@Name"), &text);
    node->GetNumber(CComBSTR(u"@Version"), &number);
    node->GetBoolean(CComBSTR(u"@Enabled"), &flag);
    CComPtr<IKxConfigurationNodeList> nodes;
    if (FAILED(node->SelectNodes(CComBSTR(u"*"), &nodes)) || !nodes)
        return;
    LONG count = 0;
    nodes->GetCount(&count);
    // The cap bounds the time one input can take: of 200 children, only 0 to 63 are read.
    for (LONG i = 0; i < count && i < 64; ++i) {
        CComPtr<IKxConfiguration> child;
        if (SUCCEEDED(nodes->GetItem(i, &child)) && child) {
            CComBSTR childText;
            child->GetText(CComBSTR(u"."), &childText);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        // The block closes the file, which flushes it before the loader opens it by name.
        // Truncation drops the tail of a longer earlier input.
        std::ofstream file(ScratchFile(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CComPtr<IConfigurationSet> set;
    CComPtr<IProductConfiguration> product;
    CComPtr<IKxConfigurationOfProduct> root;
    if (host::LoadProductConfiguration(ScratchFile(), &set) == S_OK && SUCCEEDED(set->GetProductConfiguration(&product)) &&
        product && SUCCEEDED(product->GetConfigurationOfProduct(&root)) && root) {
        Ask(root);
        CComPtr<IKxConfiguration> item;
        if (SUCCEEDED(root->SelectSingleNode(CComBSTR(u"/ProductConfiguration/ProductData/DataItems/*/Configuration"), &item)) && item)
            Ask(item);
        CComPtr<ISubConfiguration> sub;
        CComPtr<IKxConfigurationItemList> files;
        LONG count = 0;
        // Each step runs only if the one before gave an object, and count stays 0 unless the list
        // was obtained.
        if (SUCCEEDED(product->GetSubConfiguration(&sub)) && sub)
            if (CComQIPtr<IKxConfigurationQuery> query(sub); query && SUCCEEDED(query->GetItems(CComBSTR(u"ExampleItem"), &files)) &&
                                                             files && SUCCEEDED(files->GetCount(&count)))
                for (LONG i = 0; i < count && i < 16; ++i) {
                    CComPtr<IKxConfigurationItem> file;
                    CComPtr<IKxConfiguration> node;
                    if (SUCCEEDED(files->GetItem(i, &file)) && file && SUCCEEDED(file->GetConfiguration(&node)) && node)
                        Ask(node);
                }
    }
    // Fetching the thread's error object also clears it, so an error from this input does not
    // carry over to the next. It stands outside the condition to cover failed loads too.
    CComPtr<IErrorInfo> error;
    GetErrorInfo(0, &error);
    return 0;
}
