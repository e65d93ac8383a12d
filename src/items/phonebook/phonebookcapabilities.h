// The contacts item's capability step: the limits of its phonebook service, from the
// capability file "phonebook.ini" when it has a usable section for the phone's product type,
// else asked of the phone and written into a new section there.
//
// The file is one INI text with one section per product type (the section named by the
// product type's text), each with the keys, in this order: NameLen, CallerGroup ("yes" or
// "no"), Numbers, NumberLen, Email, EmailLen, Address, AddressLen, Note, NoteLen, Url, UrlLen,
// WvId, WvIdLen, SipAddress, SipAddressLen, Types, Fields, RingTones, Images ("yes" or "no"),
// numbers in signed decimal; a section may hold ForceVoiceDialDataWrite too, which is read and
// never written. A section whose Url is missing, empty, "yes" or "no" counts as absent.
//
// Where the file lives is the setting KX_PHONEBOOK_INI (its path); without it no file is
// kept and every step asks the phone. Only what the phone answered is written: after a failed
// query the limits serve this transfer and the file stays as it was. A product type that no
// section name can carry as it stands (empty, a bracket, a control character, blanks around
// it) is asked of the phone each time too.
#pragma once

#include <optional>
#include <string>

#include "vorn/vorn_phonebook/vornphonebook.h"

// The item's record of the phone's limits, in the order of the field-number query.
using PhonebookCapabilities = PhoneBookFieldNumbers;

inline constexpr char kCapabilityFileSetting[] = "KX_PHONEBOOK_INI";

// The record before every step.
PhonebookCapabilities DefaultPhonebookCapabilities();
// The path the setting names; none when it is unset or empty.
std::optional<std::string> CapabilityFilePath();

// The phone's product type, asked through `service` (a zeroed 50-byte reply); a failure is
// answered unchanged and leaves `text` as it was.
HRESULT GetPhonebookProductType(CVornPhoneBook& service, std::string& text);
// The step: fills `record` and the service's limits; 0, or the failure of the second
// product-type exchange (made when the first gave no text).
HRESULT LoadPhonebookCapabilities(CVornPhoneBook& service, PhonebookCapabilities& record,
                                  const std::optional<std::string>& filePath);
