// Small helpers for the DOM tests: documents from text and bytes, and texts out of nodes as UTF-8.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "platform/msxml.h"
#include "support/memory_stream.h"

namespace dom_test {

inline CComBSTR bstr(std::string_view utf8) { return CComBSTR(platform::utf8_to_wide(utf8)); }
inline std::string utf8(BSTR text) { return platform::wide_to_utf8(platform::view(text)); }

inline CComPtr<IXMLDOMDocument2> new_document()
{
    CComPtr<IXMLDOMDocument2> doc;
    EXPECT_EQ(platform::CreateDomDocument(IID_IXMLDOMDocument2, reinterpret_cast<void**>(&doc)), S_OK);
    return doc;
}

// Returns the HRESULT instead of asserting on it, so a test can expect S_FALSE for a parse error.
// The flag starts as VARIANT_TRUE, so a failing load that leaves it untouched is reported here.
inline HRESULT load_xml(IXMLDOMDocument2* doc, std::string_view text)
{
    VARIANT_BOOL ok = VARIANT_TRUE;
    HRESULT hr = doc->loadXML(bstr(text), &ok);
    EXPECT_EQ(ok == VARIANT_TRUE, hr == S_OK);
    return hr;
}

inline CComPtr<IXMLDOMDocument2> document_from(std::string_view text)
{
    CComPtr<IXMLDOMDocument2> doc = new_document();
    EXPECT_EQ(load_xml(doc, text), S_OK) << text;
    return doc;
}

inline CComPtr<MemoryStream> stream_of(std::string bytes = {}, HRESULT readFailure = S_OK)
{
    return CComPtr<MemoryStream>(new MemoryStream(std::move(bytes), readFailure));
}

// The stream goes in as a VARIANT holding its IUnknown; load answers a string variant with
// E_INVALIDARG. With the default null ok, a caller learns the outcome from the HRESULT alone.
inline HRESULT load_bytes(IXMLDOMDocument2* doc, std::string bytes, VARIANT_BOOL* ok = nullptr)
{
    CComPtr<MemoryStream> stream = stream_of(std::move(bytes));
    CComVariant source(static_cast<IUnknown*>(stream.p));
    return doc->load(source, ok);
}

// Saves into a fresh, empty stream, so the result holds this save's output and nothing before it.
inline std::string saved_bytes(IXMLDOMDocument2* doc)
{
    CComPtr<MemoryStream> stream = stream_of();
    CComVariant destination(static_cast<IUnknown*>(stream.p));
    EXPECT_EQ(doc->save(destination), S_OK);
    return stream->bytes();
}

inline std::string text(IXMLDOMNode* node)
{
    CComBSTR t;
    EXPECT_EQ(node->get_text(&t), S_OK);
    return utf8(t);
}

inline std::string xml(IXMLDOMNode* node)
{
    CComBSTR t;
    EXPECT_EQ(node->get_xml(&t), S_OK);
    return utf8(t);
}

inline std::string name(IXMLDOMNode* node)
{
    CComBSTR t;
    EXPECT_EQ(node->get_nodeName(&t), S_OK);
    return utf8(t);
}

// No match is S_FALSE with a null pointer and not a test failure, so callers may test the result
// for absence.
inline CComPtr<IXMLDOMNode> select(IXMLDOMNode* context, std::string_view xpath)
{
    CComPtr<IXMLDOMNode> node;
    HRESULT hr = context->selectSingleNode(bstr(xpath), &node);
    EXPECT_TRUE(hr == S_OK || hr == S_FALSE) << xpath;
    return node;
}

// Returns -1 when the XPath itself is rejected, which keeps a bad expression apart from a valid
// one that matches nothing and gives 0.
inline LONG count(IXMLDOMNode* context, std::string_view xpath)
{
    CComPtr<IXMLDOMNodeList> list;
    if (FAILED(context->selectNodes(bstr(xpath), &list))) return -1;
    LONG n = -1;
    EXPECT_EQ(list->get_length(&n), S_OK);
    return n;
}

inline LONG child_count(IXMLDOMNode* node)
{
    CComPtr<IXMLDOMNodeList> children;
    EXPECT_EQ(node->get_childNodes(&children), S_OK);
    LONG n = -1;
    EXPECT_EQ(children->get_length(&n), S_OK);
    return n;
}

inline CComPtr<IXMLDOMElement> root_of(IXMLDOMDocument2* doc)
{
    CComPtr<IXMLDOMElement> root;
    EXPECT_EQ(doc->get_documentElement(&root), S_OK);
    return root;
}

// COM guarantees equal pointers for one object only when both come from QueryInterface for
// IUnknown, so nodes are compared through this. Null gives null.
inline CComPtr<IUnknown> identity(IUnknown* p)
{
    CComPtr<IUnknown> unknown;
    if (p) p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
    return unknown;
}

inline CComVariant text_variant(std::string_view utf8) { return CComVariant(bstr(utf8).m_str); }

}  // namespace dom_test
