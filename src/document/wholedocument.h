// What the items share that write a whole SettingsData document into their stream
// themselves (no CDATA envelope): the check of the (name, version) pair they serve, the
// document frame, the stream modes and the reports of a failed document step.
//
// The document:
//
//     <?xml version="1.0" encoding="UTF-8"?>
//     <SettingsData><ItemName Version="1.0">... the item's elements ...</ItemName></SettingsData>
//
// saved as UTF-8 without whitespace between elements, into a stream made under the name
// given to Backup with STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_WRITE (an existing stream
// of that name is replaced).
//
// A failed document step is reported with the item's name and version, the "Class::Method"
// text of the operation and the failing HRESULT as inserts:
//   0x841F000B the document cannot be created
//   0x841F000C it cannot be saved into the stream
//   0x841F000D it cannot be loaded from the stream
//   0x841F000E an element, attribute or text of it cannot be made
//   0x841F000F it cannot be read (its document element, a node or a text)
// A storage call that fails is raised with its own HRESULT.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "document/servedrows.h"
#include "document/xmlhelper.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "platform/msxml.h"
#include "platform/storage.h"

// DocumentError (0x841F000B ... 0x841F000F, as listed above) is generated from messages/.

inline constexpr char kSettingsDataRoot[] = "SettingsData";
inline constexpr char kWholeDocumentDeclaration[] = "version='1.0' encoding='UTF-8'";
inline constexpr DWORD kWholeDocumentWriteMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_WRITE;  // 0x1011
inline constexpr DWORD kWholeDocumentReadMode = STGM_READ | STGM_SHARE_EXCLUSIVE;                  // 0x10

// S_OK when `item` is one of `served`, both parts compared exactly; otherwise 0x841F0005 with
// the inserts `classInsert`, the given name and the given version, logged through `log`
// (null: not logged). Items do not call it: the skeleton resolves their declared rows
// (framework/servedrows.h) with the same refusal.
HRESULT CheckServedPair(IDLogInterface* log, std::u16string_view classInsert, const CItemIdentity& item,
                        std::initializer_list<CItemIdentity> served);

// The reports of one operation's document steps.
class CDocumentSteps {
public:
    CDocumentSteps(const CItemIdentity& item, std::u16string method) : m_item(item), m_method(std::move(method)) {}

    // Reports `code` with the inserts name, version, method and `failure`; answers `code`.
    HRESULT Report(HRESULT code, HRESULT failure) const;
    // S_OK for a step that succeeded, the reported `code` for one that failed.
    HRESULT Check(HRESULT code, HRESULT step) const { return FAILED(step) ? Report(code, step) : S_OK; }

    const CItemIdentity& Item() const { return m_item; }

private:
    CItemIdentity m_item;
    std::u16string m_method;
};

// A new MSXML 6 document (DOMDocument60, in-process, IXMLDOMDocument2).
HRESULT CreateDomDocument(CComPtr<IXMLDOMDocument2>& document);

// The stream a whole-document item writes: created under `name` (mode 0x1011); a failure is
// raised with the storage's HRESULT.
CComPtr<IStream> CreateDocumentStream(IStorage* storage, const CStringW& name);
// The stream a whole-document item reads: opened under `name` (mode 0x10); a failure is
// raised with the storage's HRESULT.
CComPtr<IStream> OpenDocumentStream(IStorage* storage, const CStringW& name);

// The document of one Backup, built through CXmlHelper. Each operation answers S_OK or the
// reported code of the step that failed.
class CWholeDocument {
public:
    CWholeDocument(IDLogInterface* log, const CItemIdentity& item, std::u16string method)
        : m_xml(log), m_steps(item, std::move(method))
    {
    }

    // The frame: the declaration, "SettingsData" and the item element named by the item's
    // name, with "Version" = its version (0x841F000B, 0x841F000F, 0x841F000E).
    HRESULT Create();

    // A new element `name` appended to `parent` (the item element when null); with a text,
    // that text as its value, a narrow one through the ANSI code page (0x841F000E).
    HRESULT AppendElement(const CStringW& name, IXMLDOMElement* parent = nullptr, IXMLDOMElement** made = nullptr);
    HRESULT AppendTextElement(const CStringW& name, const CStringW& text, IXMLDOMElement* parent = nullptr,
                              IXMLDOMElement** made = nullptr);
    HRESULT AppendTextElement(const CStringW& name, const CStringA& text, IXMLDOMElement* parent = nullptr,
                              IXMLDOMElement** made = nullptr);
    HRESULT SetAttribute(IXMLDOMElement* element, const CStringW& name, const CStringW& value);

    // Creates the stream (a failure raised) and saves the document into it (0x841F000C; the
    // created stream stays).
    HRESULT Save(IStorage* storage, const CStringW& streamName);

    IXMLDOMElement* ItemElement() const { return m_itemElement; }
    const CDocumentSteps& Steps() const { return m_steps; }

private:
    template <class Text>
    HRESULT AppendWithText(const CStringW& name, const Text* text, IXMLDOMElement* parent, IXMLDOMElement** made);

    CXmlHelper m_xml;
    CDocumentSteps m_steps;
    CComPtr<IXMLDOMElement> m_root;
    CComPtr<IXMLDOMElement> m_itemElement;
};

// The item's own element of a stored document: `root`, the document element, is
// "SettingsData" and holds as a child the element `name` whose "Version" is `version`. Any
// other document (no root, another root, no such child, another version) is refused with
// 0x841F0008 and the inserts name and version, logged through `log` (may be null), so that a
// restore checks it before anything changes. The own element without entries is the empty
// list of a blank phone's backup, and is accepted; `element` is the own element. With
// `numericVersion` the attribute is compared as a number, as XPath compares it ("1" is "1.0").
HRESULT RequireItemElement(IXMLDOMElement* root, const CStringW& name, const CStringW& version, IDLogInterface* log,
                           CComPtr<IXMLDOMElement>& element, bool numericVersion = false);

// A stored value that does not fit its field: 0x841F0008's sibling 0x841F0018 with the inserts
// name, version, `field` (the entry and the field, "Channel 3 Frequency") and the stored text,
// logged through `log` (may be null). Answers that code.
HRESULT ReportBadValue(IDLogInterface* log, const CItemIdentity& item, std::u16string_view field, std::u16string_view text);

// The whole of `text` as a decimal integer (an optional minus sign, digits, nothing else)
// within [minimum, maximum]; false for anything else.
bool ParseStoredInteger(std::u16string_view text, LONGLONG minimum, LONGLONG maximum, LONGLONG& value);

// The document of one Restore, read from the stream a whole-document item wrote.
class CStoredDocument {
public:
    CStoredDocument(const CItemIdentity& item, std::u16string method) : m_steps(item, std::move(method)) {}

    // Opens the stream (mode 0x10; a failure raised with the storage's HRESULT), creates the
    // document (0x841F000B) and loads the stream into it: a failing load call, or content that
    // does not parse, 0x841F000D.
    HRESULT Load(IStorage* storage, const CStringW& streamName);

    // The nodes at `xpath`, relative to the item's own element once it was required, else to
    // the document (0x841F000F when the selection fails).
    HRESULT SelectNodes(const CStringW& xpath, CComPtr<IXMLDOMNodeList>& nodes) const;
    // The text of the first node at `xpath`; `found` false when there is none (0x841F000F when
    // the selection or the text read fails).
    HRESULT SelectText(const CStringW& xpath, CStringW& text, bool& found) const;

    // The text of the first node at `xpath`; a document without one is reported as the item
    // streams' missing element (0x841E8004 with the path), logged through `log`.
    HRESULT RequireText(IDLogInterface* log, const CStringW& xpath, CStringW& text) const;

    // Requires the item's own element (RequireItemElement above), named by the item's name
    // and versioned by the item's version unless `version` names the document's own. Once
    // found, the selections below are made relative to it.
    HRESULT RequireItemElement(IDLogInterface* log, const CStringW& version = {}, bool numericVersion = false);
    // Load, then RequireItemElement: the stored document of a restore.
    HRESULT LoadItemDocument(IStorage* storage, const CStringW& streamName, IDLogInterface* log, const CStringW& version = {},
                             bool numericVersion = false);

    const CDocumentSteps& Steps() const { return m_steps; }
    // The loaded document, for a service that reads it itself.
    IXMLDOMDocument2* Document() const { return m_document; }
    // The item's own element; null until RequireItemElement found it.
    IXMLDOMElement* ItemElement() const { return m_itemElement; }

private:
    IXMLDOMNode* Context() const;

    CDocumentSteps m_steps;
    CComPtr<IXMLDOMDocument2> m_document;
    CComPtr<IXMLDOMElement> m_itemElement;
};

