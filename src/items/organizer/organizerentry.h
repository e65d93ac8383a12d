// One calendar, to-do or journal entry as the organizer carries it between the calendar
// server and the stored document: named texts, one per key, ordered by key. The keys are
// the element names of the document:
//
//     <SettingsData><CalendarItems Version="2.0">
//       <time_zone>+05:30</time_zone>                    the zone of the first entry with one
//       <items><item>
//         <type>EVENT</type>                             always first; then in key order:
//         <audio_alarm><datetime_value>20091231T091500</datetime_value></audio_alarm>
//         <category>APPOINTMENT</category> <description>...</description>
//         <display_alarm><datetime_value>...</datetime_value></display_alarm>
//         <end_datetime>...</end_datetime> <exception_datetime>...</exception_datetime>
//         <location><location_value>Room 4</location_value></location>
//         <number_recurrence>10</number_recurrence> <priority>1</priority>
//         <recurrence_rule>W2 20100630T093000</recurrence_rule>
//         <start_datetime>...</start_datetime> <status>COMPLETED</status> <summary>...</summary>
//       </item></items>
//     </CalendarItems></SettingsData>
//
// Each entry holds its own texts (one object per backup or restore pass), so that passes
// of several items never share them.
#pragma once

#include <map>
#include <string>

#include "framework/dataitembase.h"
#include "document/xmlhelper.h"

// The keys of an entry.
namespace OrganizerKey {
inline const std::u16string kType = u"type";
inline const std::u16string kAudioAlarm = u"audio_alarm";
inline const std::u16string kCategory = u"category";
inline const std::u16string kDescription = u"description";
inline const std::u16string kDisplayAlarm = u"display_alarm";
inline const std::u16string kEnd = u"end_datetime";
inline const std::u16string kException = u"exception_datetime";
inline const std::u16string kLocation = u"location";
inline const std::u16string kRepeatCount = u"number_recurrence";
inline const std::u16string kPriority = u"priority";
inline const std::u16string kRule = u"recurrence_rule";
inline const std::u16string kStart = u"start_datetime";
inline const std::u16string kStatus = u"status";
inline const std::u16string kSummary = u"summary";
inline const std::u16string kTimeZone = u"time_zone";
}  // namespace OrganizerKey

// The entry kinds of the calendar server, and the text of each in "type".
inline constexpr LONG kOrganizerEvent = 1;
inline constexpr LONG kOrganizerTodo = 2;
inline constexpr LONG kOrganizerJournal = 3;
// "EVENT", "TODO", "JOURNAL"; empty for another kind.
std::u16string OrganizerTypeText(LONG kind);

class COrganizerEntry {
public:
    explicit COrganizerEntry(IDLogInterface* log) : m_log(log) {}

    void SetValue(const std::u16string& key, const std::u16string& value) { m_values[key] = value; }
    bool HasValue(const std::u16string& key) const { return m_values.contains(key); }
    // Empty when the key is not there.
    std::u16string GetValue(const std::u16string& key) const;
    void EraseValue(const std::u16string& key) { m_values.erase(key); }
    void Clear() { m_values.clear(); }
    bool IsEmpty() const { return m_values.empty(); }

    // Appends the entry as one "item" below "items" of `parent` (the item element), created
    // when missing; its time zone becomes the document's "time_zone" when it has none yet.
    // Takes the keys it writes out of the entry. 0x841F000E for a DOM step that failed.
    HRESULT WriteToXml(CXmlHelper xml, IXMLDOMElement* parent, const CItemIdentity& item);
    // Fills the entry from the `index`-th "item" of `items`. An item whose "type" is not the
    // kind's is read no further, and keeps that type. S_OK, or the HRESULT of what failed.
    HRESULT ReadFromXml(CXmlHelper xml, IXMLDOMNodeList* items, LONG index, LONG kind);

private:
    // Appends the element of `key`, if the entry has it, and takes the key out. Throws.
    void AddElementToXml(const std::u16string& key, CXmlHelper& xml, IXMLDOMElement* item, const CItemIdentity& served);

    std::map<std::u16string, std::u16string> m_values;
    IDLogInterface* m_log;
};
