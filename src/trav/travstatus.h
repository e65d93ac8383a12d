// The status codes of the TRAV message layer and the VORN phone services. Every operation
// of both returns one: 0 success, a negative value a failure. The communication library's
// own statuses (0x840094xx, olk:: in kxapi/olk.h) pass through unchanged.
#pragma once

#include "platform/hresult.h"

constexpr LONG TRAV_OK = 0;

// The TRAV family: the message base and the message classes. Their texts are the KVT
// table of CMsgBase::GetTravErrorInfoString.
namespace TravStatus {
constexpr LONG ResourceCreationFailed = hr(0x80042002);
constexpr LONG TooShortBuffer = hr(0x80042003);  // a reply holds less than it must
constexpr LONG AlreadyInitialized = hr(0x80042004);
constexpr LONG NotInitialized = hr(0x80042005);
constexpr LONG NoMessage = hr(0x80042006);  // no reply, or not the reply expected
constexpr LONG InvalidKeyValue = hr(0x8004200A);  // a bad argument of a message operation
constexpr LONG DriverNotInitialized = hr(0x80042018);
constexpr LONG DriverMaxConnection = hr(0x8004201A);
constexpr LONG DriverRegistrationFailed = hr(0x8004201C);
constexpr LONG NotAuthenticated = hr(0x80042020);  // the common reply 0xF0/0x17
constexpr LONG DriverTooLongMessage = hr(0x80042021);
}  // namespace TravStatus

// The parameter checks of CTestParameters.
namespace ParamStatus {
constexpr LONG NoFormat = hr(0x80004201);
constexpr LONG NullPointer = hr(0x80004202);
constexpr LONG ZeroValue = hr(0x80004203);
}  // namespace ParamStatus

// The VORN family, with the roles the services give the codes.
namespace VornStatus {
constexpr LONG General = hr(0x80041001);  // a general failure, or one a phone server reported
constexpr LONG WordTooLong = hr(0x80041002);
constexpr LONG OutOfMemory = hr(0x80041003);
constexpr LONG NotFound = hr(0x80041004);  // item not found or invalid data
constexpr LONG NoValidAnswer = hr(0x80041005);
constexpr LONG WrongFileState = hr(0x80041007);  // settings file not open, or already open
constexpr LONG ListFull = hr(0x80041007);        // a full list (an entry's text items)
constexpr LONG FileError = hr(0x80041008);
constexpr LONG TravFailed = hr(0x80041009);  // the TRAV message exchange failed
constexpr LONG NotSupported = hr(0x8004100A);
constexpr LONG InvalidParameter = hr(0x8004100C);
constexpr LONG SecurityCodeAsked = hr(0x80041028);
constexpr LONG LabelNotFound = hr(0x80041029);
constexpr LONG XmlReadException = hr(0x8004102A);
constexpr LONG XmlNotRead = hr(0x8004102B);       // a document read into a service fails
constexpr LONG XmlNotLoaded = hr(0x8004102D);     // a document cannot be loaded
constexpr LONG XmlWriteException = hr(0x8004102E);  // a DOM call failed while a document was written
constexpr LONG XmlDocumentNotCreated = hr(0x8004102F);
}  // namespace VornStatus
