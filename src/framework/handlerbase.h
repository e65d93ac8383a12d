// The configuration-driven settings handler: for a data item whose settings exist only as
// descriptions in the product configuration, it reads the configured settings from the phone
// and writes them as a backup document, and the other way round on restore.
//
//   Backup:  ReadDataFromPhone (the configuration's settings, each value read from the NVD or
//            garbage-settings server), then WriteDataToXml (the document into the stream).
//   Restore: ReadDataFromXml (every stored setting, matched with the configuration for the
//            phone's software version), then WriteDataToPhone.
//
// The backup document (saved into the stream as it stands, without the item-stream envelope):
//
//   <?xml version="1.0" encoding="UTF-8" standalone="yes"?>
//   <SettingsData>
//     <PushToTalkSettings Version="1.0">
//       <Group>
//         <Name>Display</Name>
//         <Setting>
//           <Name>Brightness</Name>
//           <Value>7</Value>
//         </Setting>
//       </Group>
//     </PushToTalkSettings>
//   </SettingsData>
//
// Every operation returns an HRESULT and lets no exception out: its own failures are reported
// with the data items' texts as the thread's error information; what is thrown inside (the
// codec, the phone exchanges) is translated. A handler lives for one Backup or Restore, on the
// item's stack; its records stay until it is emptied or destroyed, also after a failure.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/errortext.h"
#include "framework/dataitembase.h"
#include "framework/settinginfo.h"
#include "document/wholedocument.h"  // DocumentError
#include "kxapi/configuration.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "platform/msxml.h"

struct IDLogInterface;
struct SettingsFrame;
namespace Qel::Communication {
class CStream;
class CMessageInterface;
}  // namespace Qel::Communication

// SettingsError (0x841F1800, 0x841F1830 ... 0x841F1846) is generated from messages/.

class CHandlerBase {
public:
    // Both are borrowed: the item's default stream, on which every phone exchange runs, and
    // its log client.
    CHandlerBase(Qel::Communication::CStream* stream, IDLogInterface* log);
    virtual ~CHandlerBase();
    CHandlerBase(const CHandlerBase&) = delete;
    CHandlerBase& operator=(const CHandlerBase&) = delete;

    // Deletes every record.
    void ClearSettings();
    const std::vector<std::unique_ptr<CInfoBase>>& Settings() const { return m_settings; }

    // Backup, first half: one record per setting that the configuration lists for the item and
    // the phone's software version, each with its value bytes read from the phone.
    HRESULT ReadDataFromPhone(CComPtr<IKxConfigurationOfProduct> configuration, const CStringW& softwareVersion,
                              const CItemIdentity& item);
    // One record from a setting node of the configuration; with `readFromPhone` its bytes are
    // read from the phone, else it keeps `valueText`. Appended to the list on success.
    HRESULT ReadConfigurationInfoForSingleSetting(CComPtr<IKxConfiguration> node, bool readFromPhone,
                                                  const std::u16string& valueText, const CItemIdentity& item);

    // Backup, second half: the document of the records, saved into `stream`. Nothing is
    // written into the stream before the final save.
    HRESULT WriteDataToXml(CComPtr<IStream> stream, const CItemIdentity& item);
    // Creates the element `name` (with `text`, when given) under `parent` and hands it out.
    HRESULT CreateAndAddElementToXml(const CComBSTR& name, const CComBSTR* text, IXMLDOMDocument* document,
                                     IXMLDOMNode* parent, CComPtr<IXMLDOMElement>& element, const CItemIdentity& item);

    // Restore, first half: one record per setting stored in the document of `stream`, matched
    // with the configuration for the phone's software version, holding the stored value text.
    HRESULT ReadDataFromXml(CComPtr<IKxConfigurationOfProduct> configuration, IStream* stream,
                            const CStringW& softwareVersion, const CItemIdentity& item);
    // Restore, second half: every record's value text encoded and written to the phone.
    HRESULT WriteDataToPhone(const CItemIdentity& item);

    // The node's position path for error texts, as SettingsData[1]/Item[1]/Setting[3]/.
    static CStringW GetNodePath(IXMLDOMNode* node);

protected:
    // Reports a code of the settings with the item's name and version as its first inserts.
    template <class... Inserts>
    static HRESULT Report(HRESULT code, const CItemIdentity& item, const Inserts&... inserts)
    {
        return ReportDataItemsError(code, item.name, item.version, inserts...);
    }
    // The reports of the phone exchanges: a setting of more bytes than its size (0x841F1844),
    // and a status the server answered other than success (0x841F1845, 0x841F1846).
    static HRESULT ReportTooManyBytes(DWORD id, std::size_t count, const char* operation);
    static HRESULT ReportRefused(HRESULT code, DWORD id, DWORD status, Qel::Communication::CMessageInterface& request,
                                 Qel::Communication::CMessageInterface& response);

    Qel::Communication::CStream* m_pStream;
    IDLogInterface* m_log;
    std::vector<std::unique_ptr<CInfoBase>> m_settings;

private:
    // /ProductConfiguration/ProductData/DataItems/N[@Version="V"]/Configuration[SWVersion="S"]
    static std::u16string ConfigurationPath(const CItemIdentity& item, const CStringW& softwareVersion);
    // The names at `path` ("Name", "../Name", ...) of the node and its ancestors, the nearest
    // first, up to the first level without a name.
    static std::vector<std::u16string> NamesFrom(IKxConfiguration* node, std::u16string path);
    static bool IsSetting(IKxConfiguration* node);
    // Calls `visit` with each node that `path` selects below `node`, until one fails. S_OK, the
    // failure of `visit`, or with `listFailed` set the code of the list's step that failed:
    // 0x841F1831 (the query), 0x841F1832 (its length) or 0x841F1833 (a node).
    template <class Visit>
    static HRESULT ForEachNode(IKxConfiguration* node, const std::u16string& path, bool& listFailed, Visit&& visit)
    {
        listFailed = true;
        CComPtr<IKxConfigurationNodeList> nodes;
        if (FAILED(node->SelectNodes(CComBSTR(path), &nodes)) || !nodes)
            return SettingsError::QueryFailed;
        LONG count = 0;
        if (FAILED(nodes->GetCount(&count)))
            return SettingsError::ListLengthUnreadable;
        for (LONG index = 0; index < count; ++index) {
            CComPtr<IKxConfiguration> child;
            if (FAILED(nodes->GetItem(index, &child)) || !child)
                return SettingsError::ListNodeUnreadable;
            if (const HRESULT hr = visit(child.p); FAILED(hr)) {
                listFailed = false;
                return hr;
            }
        }
        listFailed = false;
        return S_OK;
    }
    // Backup: every setting below `node` in document order; `names` are the group names of
    // the node's children, the nearest first. Failing queries are reported with `query`.
    HRESULT ReadSettingsBelow(IKxConfiguration* node, const std::vector<std::u16string>& names,
                              const CItemIdentity& item, const std::u16string& query);
    // One record from a setting node whose group names are known (and its name, when read
    // already): each configuration look-up of the setting is made once, here.
    HRESULT ReadSetting(IKxConfiguration* node, std::vector<std::u16string> groupNames,
                        std::optional<std::u16string> name, bool readFromPhone, const std::u16string& valueText,
                        const CItemIdentity& item);
    // The value text of a record read from the phone; the data of a record's value text.
    HRESULT ValueTextOf(const CInfoBase& record, const CItemIdentity& item, std::u16string& text);
    HRESULT DataOf(const CInfoBase& record, const CItemIdentity& item, std::vector<unsigned char>& data);
    // The path of a phone file, and a phone file's identifier; failures are thrown.
    std::u16string FilePathOfId(DWORD id);
    DWORD FileIdOfPath(const std::u16string& path);
    // The report of a failed step of the document's frame; answers the code to wrap.
    static HRESULT ReportFrameStep(const SettingsFrame& frame, IXMLDOMDocument* document, HRESULT hr,
                                   const CItemIdentity& item);
    // A Setting element of the document, with its Name and Value children.
    HRESULT AddSettingElement(const CInfoBase& record, IXMLDOMDocument* document, IXMLDOMNode* parent,
                              const CItemIdentity& item);
    // The group elements made so far by the names of their groups from the outermost (joined
    // by a zero unit), so that each record finds its group without a query.
    using GroupElements = std::unordered_map<std::u16string, CComPtr<IXMLDOMNode>>;
    // The element of the record's innermost group under `itemElement`, created where missing.
    HRESULT FindOrAddGroups(const CInfoBase& record, IXMLDOMDocument* document, IXMLDOMElement* itemElement,
                            GroupElements& groups, CComPtr<IXMLDOMNode>& parent, const CItemIdentity& item);
    class ConfiguredSettings;
    class StoredGroupNames;
    // One stored setting: its name, value text and group names, and its configuration node.
    HRESULT ReadStoredSetting(ConfiguredSettings& configured, StoredGroupNames& groupNames, IXMLDOMNode* setting,
                              const CItemIdentity& item, const std::u16string& query);
};

// An identifier as the reports write it: 0x%02X%02X%02X%02X, the most significant byte first.
std::string SettingIdText(DWORD id);

// An XPath string literal of the text: in double quotes, in single quotes when the text holds a
// double quote, or a concat() of both kinds when it holds both, so that any name or version
// can stand in a predicate.
std::u16string XPathLiteral(std::u16string_view text);
