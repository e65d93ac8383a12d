// The host's product configuration as the data items reach it: a chain of objects from the
// configuration service down to the configuration of the connected product, which answers
// queries by XPath.
//
//   IProductApiService --QueryInterface--> IConfigurationService
//     GetConfigurationSet        -> IConfigurationSet      (also called the configuration root)
//     GetProductConfiguration    -> IProductConfiguration  (also called the holder)
//       GetSubConfiguration      -> ISubConfiguration      (the first further object of the holder;
//                                                            QueryInterface: IKxConfigurationQuery)
//         GetDetail              -> IConfigurationDetail   (the second further object, taken from
//                                                            the first)
//       GetConfigurationOfProduct -> IKxConfigurationOfProduct
//
// Callers that describe the chain as "root, holder, two further objects" make exactly these
// calls; there is one interface per step, whatever the caller names it.
//
// Queries. IKxConfigurationOfProduct is the document node of the configuration and answers the
// queries of IKxConfiguration, each with an XPath relative to the object it is asked of (an
// absolute path starts at the document; the items' paths start
// "/ProductConfiguration/ProductData/DataItems/" + the item name). An empty or null path is the
// object's own node ("." and "self::node()" are too). A query that finds no node answers
// KX_E_CONFIGURATION_NODE_ABSENT; SelectNodes answers an empty list instead, which is how callers
// tell "nothing configured" from a failure. A path that is no XPath node selection answers
// E_INVALIDARG. Every failure sets the thread's error information with a readable text.
//
// No caller reaches these interfaces by method position, so they derive from IUnknown, not
// IDispatch. The identifiers of IConfigurationService and IKxConfigurationQuery are the ones
// callers ask for; the others are our own.
#pragma once

#include "platform/storage.h"
#include "platform/variant.h"

// The answer of a query whose node does not exist: the key is not configured, and the caller
// takes its default.
inline constexpr HRESULT KX_E_CONFIGURATION_NODE_ABSENT = hr(0x840E0702);

struct IKxConfigurationNodeList;

// One node of the configuration.
struct IKxConfiguration : IUnknown {
    // The text of the first node at the path: an element's text content, an attribute's value.
    virtual HRESULT GetText(BSTR xpath, BSTR* text) = 0;
    // That text read as a 32-bit number: decimal, or hexadecimal after "0x", with an optional
    // sign; blanks around it are ignored. Values from -2^31 to 2^32 - 1 are taken, the upper half
    // as their two's complement. Another text answers DISP_E_TYPEMISMATCH, a number beyond that
    // range DISP_E_OVERFLOW.
    virtual HRESULT GetNumber(BSTR xpath, LONG* number) = 0;
    // That text read as a boolean: "true" or "1" gives VARIANT_TRUE (0xFFFF), "false" or "0"
    // VARIANT_FALSE (letter case and blanks around it ignored); another text answers
    // DISP_E_TYPEMISMATCH.
    virtual HRESULT GetBoolean(BSTR xpath, VARIANT_BOOL* value) = 0;
    // Every node at the path, in document order; S_OK with an empty list when there is none.
    virtual HRESULT SelectNodes(BSTR xpath, IKxConfigurationNodeList** nodes) = 0;
    // The first node at the path.
    virtual HRESULT SelectSingleNode(BSTR xpath, IKxConfiguration** node) = 0;
};
KX_INTERFACE_ID(IKxConfiguration, "772B4779-C2A9-48E1-A28C-B9BD22D12563");

// The nodes of one SelectNodes, fixed when it was made.
struct IKxConfigurationNodeList : IUnknown {
    virtual HRESULT GetCount(LONG* count) = 0;
    // index from 0 to count - 1; another index answers DISP_E_BADINDEX.
    virtual HRESULT GetItem(LONG index, IKxConfiguration** node) = 0;
};
KX_INTERFACE_ID(IKxConfigurationNodeList, "CE3D6F65-D570-4A05-8F4D-22D582E7F423");

// The configuration of the connected product: the document node, with the queries of every node.
struct IKxConfigurationOfProduct : IKxConfiguration {};
KX_INTERFACE_ID(IKxConfigurationOfProduct, "1432805C-7697-4D54-B661-2E1F5D3DD51A");

// A configuration file of a data item.
struct IKxConfigurationItem : IUnknown {
    // The file's configuration node; its "Name" is the file name.
    virtual HRESULT GetConfiguration(IKxConfiguration** node) = 0;
    // A new storage holding one stream, named after the file, with the file's bytes.
    virtual HRESULT GetStorage(IStorage** storage) = 0;
};
KX_INTERFACE_ID(IKxConfigurationItem, "2424B15A-D61D-4F46-87AE-C63976A7DB90");

struct IKxConfigurationItemList : IUnknown {
    virtual HRESULT GetCount(LONG* count) = 0;
    // index from 1 to count; another index answers DISP_E_BADINDEX.
    virtual HRESULT GetItem(LONG index, IKxConfigurationItem** item) = 0;
};
KX_INTERFACE_ID(IKxConfigurationItemList, "29018BB6-1F2B-478E-A7DF-2A06BC1788BC");

// The configuration files of the data items.
struct IKxConfigurationQuery : IUnknown {
    // The files configured for the data item `name`, in configuration order; an empty list when
    // it has none. A name other than a plain element name (ASCII letters, digits, "_", "." and
    // "-", not starting with a digit, "." or "-") answers E_INVALIDARG.
    virtual HRESULT GetItems(BSTR name, IKxConfigurationItemList** items) = 0;
};
KX_INTERFACE_ID(IKxConfigurationQuery, "AF9656E7-A8CE-4DF3-9719-DA0951805A91");

// Where the configuration and its files come from.
struct IConfigurationDetail : IUnknown {
    // The configuration file's path.
    virtual HRESULT GetSource(BSTR* path) = 0;
};
KX_INTERFACE_ID(IConfigurationDetail, "5530DB3D-8EBD-4D71-8EE6-059B56B02327");

// The product configuration's side that holds the data items' files; QueryInterface
// gives IKxConfigurationQuery.
struct ISubConfiguration : IUnknown {
    virtual HRESULT GetDetail(IConfigurationDetail** detail) = 0;
};
KX_INTERFACE_ID(ISubConfiguration, "63A89EE1-EA47-4404-95BE-A8D310BCBB6D");

// The configuration of one product. Callers fetch it anew for each backup or restore.
struct IProductConfiguration : IUnknown {
    virtual HRESULT GetSubConfiguration(ISubConfiguration** subConfiguration) = 0;
    virtual HRESULT GetConfigurationOfProduct(IKxConfigurationOfProduct** configuration) = 0;
};
KX_INTERFACE_ID(IProductConfiguration, "40EA74F1-64E9-41F6-AF38-17A217C04FD4");

// The configurations the host knows; it gives the one of the connected product.
struct IConfigurationSet : IUnknown {
    virtual HRESULT GetProductConfiguration(IProductConfiguration** configuration) = 0;
};
KX_INTERFACE_ID(IConfigurationSet, "6C6400E4-89CC-4DC0-ADC0-35448742511B");

// Answered by the product-API service object itself.
struct IConfigurationService : IUnknown {
    // E_NOTIMPL with a null pointer when the host has no product configuration.
    virtual HRESULT GetConfigurationSet(IConfigurationSet** set) = 0;
};
KX_INTERFACE_ID(IConfigurationService, "C369C21B-0A58-43F4-9E4F-B269F7ACBB24");
