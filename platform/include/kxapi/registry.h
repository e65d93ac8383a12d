// The module's classes and the component registry as a host sees them: the class
// identifiers of every class the module serves, and the three dual interfaces through which
// a host lists the data items and creates them.
//
// The dual interfaces belong to the type library KxProductDataLib 1.0. There is no type
// library file here: the dispatch side of each interface is the dispatch map below it, and
// these are its dispatch ids (the collection's follow the automation conventions):
//
//     IDataItemComponentDll           1  CreateComponentList(mask) -> collection      method
//     IDataItemComponentInformations  1  Count -> LONG                                 property get
//                                     0  Item(index) -> information (DISPID_VALUE)     property get
//                                    -4  _NewEnum -> IEnumVARIANT (DISPID_NEWENUM)     property get
//     IDataItemComponentInformation   1  Name -> BSTR                                  property get
//                                     2  Version -> BSTR                               property get
//                                     3  CreateInstance() -> IDataItemComponent        method
#pragma once

#include "kxapi/dataitem.h"
#include "platform/atldispatch.h"

KX_DEFINE_GUID(LIBID_KxProductDataLib, "9C7DD73D-9736-46D7-94BD-394C7964533E");
constexpr WORD kKxProductDataLibMajorVersion = 1;
constexpr WORD kKxProductDataLibMinorVersion = 0;

// Every class of the module with its class identifier, in the order of the module's object
// map: the component-registry class first, then the data-item classes. X(name, identifier)
// stands for the class C<name> with the identifier CLSID_<name>.
#define KX_MODULE_CLASSES(X)                                          \
    X(DataItemComponentDll, "06FA320F-B4ED-4A7A-889D-58549A24E2A1")   \
    X(T9Dictionary, "C9CBA68D-4EBE-4CEC-9365-4AABE90E19EB")           \
    X(Certificates, "F6BBC838-E3A3-4A86-B66B-AD4B162EEB91")           \
    X(FileBackup, "444AB080-81AB-4FAB-9D8D-7038FA328993")             \
    X(EmergencyNumbers, "A497C13A-DBC8-4ABB-ACDF-68F8585BAE33")       \
    X(ProductProfile, "9E0249D4-9B6C-437E-BE0A-10944801269E")         \
    X(RadioChannels, "9CD0D317-533A-4BAE-A4DF-F956CBF92C39")          \
    X(ConnectivitySettings, "21B96F97-78B7-4321-A702-9BCD64C05999")   \
    X(CellInfoDisplayState, "E914CC83-4C23-4F76-9F30-9E86B952FF9F")   \
    X(UserProfiles, "6166ADF5-5E17-4451-B889-3E827BD2801B")           \
    X(ColorSchemes, "E4FB6B17-45AF-43C4-BC80-35A95DB3AE5C")           \
    X(DataItemDateTime, "CFB0824C-810C-4B2C-B5E7-C66D485FB982")       \
    X(VoiceMailBoxNumbers, "69B7AA72-9008-471D-83F5-E6E225B828F9")    \
    X(WapBookmarks, "36904E88-B07A-461C-A03C-231C64AEAA2F")           \
    X(LanguageSettings, "9ECDD694-2679-47F6-A1B4-199F5325A7EA")       \
    X(GeneralDataAccess, "A704F9FA-1C67-4ED9-AEAC-004C93E7634A")      \
    X(PushToTalkGroups, "03C500A4-A866-4AEC-A56E-99E1003BC47D")       \
    X(MessagingSettings, "9BBD6D38-F097-46CD-8C5A-06C4AB02233B")      \
    X(MyPresence, "36FF4597-930C-4550-8C60-95F5C82C489C")             \
    X(Phonebook, "051B0E95-ECA9-4557-87EA-648762E53F97")              \
    X(ContentPackageVersion, "AADB570D-51F0-42FE-A450-D2CF0C216555")  \
    X(McuSwVersion, "4FA05EE4-7999-4A06-A0ED-9D0318BA2924")           \
    X(PpmInfo, "FA533A49-68AC-4335-9F53-0886984E9123")                \
    X(FileSystemStructure, "09795609-FD03-4905-A284-5C0E8CB48757")    \
    X(FtdMode, "7F06D9C8-ED82-4743-A3E5-CE7DEB5A43D5")                \
    X(Organizer, "E07CDAFD-311D-4461-AACF-3AC1ED8452E4")              \
    X(ApeSwCoreVersion, "3E26C77F-8692-4596-BA06-2ECCD6DC897B")       \
    X(VariantVersion, "B2924141-D5C5-4316-897F-47BD08CF0FC0")         \
    X(ISSVariantActivator, "4087DBBA-5277-4311-A187-CCCF95F6CCCE")    \
    X(VariantCertificate, "56ED5117-A55B-41D7-A54A-8326CB1018DC")     \
    X(ZenqServiceAddresses, "67CA72C0-9B99-4B49-9DCB-C9AA2C849889")   \
    X(AdspSwVersion, "E82F2C8F-1351-41F8-B6FA-E49B2051F6B7")          \
    X(Rv10Settings, "E85ED1C2-4082-4DD4-9E1D-22A492B604D1")           \
    X(AutoSMS, "444BD916-3D52-41AE-B423-7ADCE8B4F4A2")                \
    X(BackupServer, "208EAE65-4BF3-4DED-858C-029EA31D9D43")           \
    X(ApeTestVersion, "F5CF5DA4-F30B-4162-80F6-8AB261940478")

#define KX_DEFINE_MODULE_CLSID(name, text) KX_DEFINE_GUID(CLSID_##name, text);
KX_MODULE_CLASSES(KX_DEFINE_MODULE_CLSID)
#undef KX_DEFINE_MODULE_CLSID

// The module's classes for an installer, which registers each of them.
struct ModuleClass {
    const char16_t* className;
    const CLSID* clsid;
};
#define KX_MODULE_CLASS_ROW(name, text) ModuleClass{u"C" #name, &CLSID_##name},
inline constexpr ModuleClass kModuleClasses[] = {KX_MODULE_CLASSES(KX_MODULE_CLASS_ROW)};
#undef KX_MODULE_CLASS_ROW

// One data item of the component table: its name and version, and how to create it.
struct IDataItemComponentInformation : IDispatch {
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_Version(BSTR* version) = 0;
    // A new item with the row's name and version, holding the registry's subsystem access.
    virtual HRESULT CreateInstance(IDataItemComponent** item) = 0;
};
KX_INTERFACE_ID(IDataItemComponentInformation, "764D0BB5-CBCA-4B3E-B43A-159AD254A31B");

// The rows of a component list. Items are counted from 1.
struct IDataItemComponentInformations : IDispatch {
    virtual HRESULT get_Count(LONG* count) = 0;
    // E_POINTER for a null out-pointer, E_INVALIDARG below 1, E_FAIL past the end.
    virtual HRESULT get_Item(LONG index, IDataItemComponentInformation** information) = 0;
    // An IEnumVARIANT over copies of the entries (VT_DISPATCH).
    virtual HRESULT get__NewEnum(IUnknown** enumerator) = 0;
};
KX_INTERFACE_ID(IDataItemComponentInformations, "12BA530E-6785-4FAC-AA5F-EA8F0F24D0E3");

// The component registry: lists the rows of the component table whose mask shares a bit with `mask`.
struct IDataItemComponentDll : IDispatch {
    virtual HRESULT CreateComponentList(LONG mask, IDataItemComponentInformations** list) = 0;
};
KX_INTERFACE_ID(IDataItemComponentDll, "BB668069-0029-4C39-9633-776B13058F09");

KX_DISPATCH_MAP(IDataItemComponentDll,
                platform::atl::disp_method<&IDataItemComponentDll::CreateComponentList>(1, u"CreateComponentList"));
KX_DISPATCH_MAP(IDataItemComponentInformations,
                platform::atl::disp_propget<&IDataItemComponentInformations::get_Count>(1, u"Count"),
                platform::atl::disp_propget<&IDataItemComponentInformations::get_Item>(DISPID_VALUE, u"Item"),
                platform::atl::disp_propget<&IDataItemComponentInformations::get__NewEnum>(DISPID_NEWENUM, u"_NewEnum"));
KX_DISPATCH_MAP(IDataItemComponentInformation,
                platform::atl::disp_propget<&IDataItemComponentInformation::get_Name>(1, u"Name"),
                platform::atl::disp_propget<&IDataItemComponentInformation::get_Version>(2, u"Version"),
                platform::atl::disp_method<&IDataItemComponentInformation::CreateInstance>(3, u"CreateInstance"));
