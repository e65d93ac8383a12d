// XML documents from outside: parse, query and serialise again.
#include <cstddef>
#include <cstdint>

#include "platform/bstr.h"
#include "platform/codepage.h"
#include "platform/comptr.h"
#include "platform/msxml.h"
#include "platform/variant.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CComPtr<IXMLDOMDocument2> document;
    if (FAILED(platform::CreateDomDocument(IID_IXMLDOMDocument2, reinterpret_cast<void**>(&document))))
        return 0;
    // The length is passed along, so a zero byte in the input does not end the view early.
    CComBSTR text(platform::utf8_to_wide(std::string_view(reinterpret_cast<const char*>(data), size)));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // A document that does not parse answers S_FALSE, which a SUCCEEDED test would let through.
    if (document->loadXML(text, &loaded) != S_OK || loaded != VARIANT_TRUE)
        return 0;
    CComPtr<IXMLDOMNodeList> nodes;
    // The comparison with 1.0 is numeric in XPath, so a Version of "1" or "1.00" matches as well.
    // The union adds every text node.
    if (SUCCEEDED(document->selectNodes(CComBSTR(u"//*[@Version=1.0] | //text()"), &nodes)) && nodes) {
        LONG count = 0;
        nodes->get_length(&count);
        for (LONG i = 0; i < count && i < 100; ++i) {
            CComPtr<IXMLDOMNode> node;
            if (SUCCEEDED(nodes->get_item(i, &node)) && node) {
                CComBSTR value;
                node->get_text(&value);
            }
        }
    }
    CComBSTR xml;
    // Serialising runs even when the query failed or selected nothing.
    document->get_xml(&xml);
    return 0;
}
