/*
 * Creates a DOM document through CoCreateInstance with its class id, then loads a small
 * SettingsData text through the returned pointer to show that the object really parses.
 */
#include <gtest/gtest.h>

#include "platform/com.h"
#include "platform/msxml.h"

namespace {

TEST(DomDocument, IsCreatedThroughCoCreateInstance)
{
    CComPtr<IXMLDOMDocument2> document;
    ASSERT_EQ(CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_ALL, IID_IXMLDOMDocument2, reinterpret_cast<void**>(&document)), S_OK);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    CComBSTR text(u"<SettingsData><T9Dictionary Version=\"1.0\"/></SettingsData>");
    EXPECT_EQ(document->loadXML(text, &loaded), S_OK);
    EXPECT_EQ(loaded, VARIANT_TRUE);
}

}  // namespace
