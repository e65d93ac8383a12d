// The host's phone file-system service over the connected phone's file store, the same store
// that the phone's file server answers from (phone::HostPort::Files), so that an identifier
// the file server gives and a path this service takes name the same file. The service reads
// and writes the store as a host does over the phone's test interface; its checksum is the
// phone's own over the file's bytes. The data that ReadFile gives holds no copy of the file's
// bytes: it hands them out from the store as they are when asked, and WriteFile copies the
// bytes of the service's own data once. kxapi/phonefilesystem.h says what each method answers;
// every failure comes with a readable description as error information.
#pragma once

#include <memory>

#include "kxapi/phonefilesystem.h"
#include "phone/host_port.h"
#include "platform/atlcom.h"

namespace host {

class PhoneFileSystemService : public CComObjectRootEx<CComMultiThreadModel>, public IPhoneFileSystemService2 {
public:
    BEGIN_COM_MAP(PhoneFileSystemService)
        COM_INTERFACE_ENTRY(IPhoneFileSystemService)
        COM_INTERFACE_ENTRY(IPhoneFileSystemService2)
    END_COM_MAP()

    // Null without memory, or for a phone without files.
    static CComPtr<IPhoneFileSystemService> Create(std::shared_ptr<phone::HostPort> phone);

    HRESULT GetFileSystem(IPhoneFileSystem** fileSystem) override;
    HRESULT GetFileSystemStructure(IPhoneFileSystemStructure** structure) override;

private:
    std::shared_ptr<phone::HostPort> m_phone;
};

}  // namespace host
