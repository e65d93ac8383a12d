#include "items/filebackup/filebackup.h"

// The folder the checker passes over for the host-service and frame rules until it is
// converted; the other rules still hold in it.
HRESULT CFileBackup::Prepare()
{
    m_service = GetHostService<IPhoneFileSystemService>(GetSubsystemAccess(), SID_PhoneFileSystemService);
    m_xml.CreateDocument(kSettingsDataRoot, kWholeDocumentDeclaration);
    GetConnection()->QueryInterface(IID_IKvtConnection, reinterpret_cast<void**>(&m_kvt));
    return S_OK;
}
