// The accessors of the host's services that the items take their services through: which
// interface each asks for, and how a host call that fails or gives no object is raised.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "document/hostservice.h"
#include "framework/productconfiguration.h"
#include "platform/format.h"

namespace {

// What a scripted host answers.
struct Script {
    HRESULT subsystem = S_OK;  // what GetSubsystem answers
    bool second = true;        // the file-system service answers IPhoneFileSystemService2
    HRESULT fetch = S_OK;      // what the service's, and the configuration's, getters answer
    bool nullObject = false;   // the getters answer `fetch` without their object
};

// The objects of one scripted host, on the test's stack: they count no references, and the
// file system and the lister are never called.
struct ScriptedHost : ISubsystemAccess, IPhoneFileSystemService2, IPhoneFileSystem, IPhoneFileSystemStructure,
                      IProductConfiguration, ISubConfiguration, IConfigurationDetail {
    explicit ScriptedHost(const Script& answers) : script(answers) {}

    Script script;
    GUID asked{};

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_IPhoneFileSystemService)
            *object = static_cast<IPhoneFileSystemService*>(this);
        else if (iid == IID_IPhoneFileSystemService2 && script.second)
            *object = static_cast<IPhoneFileSystemService2*>(this);
        return *object ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    HRESULT GetSubsystem(const GUID* id, IUnknown** service) override
    {
        asked = *id;
        *service = SUCCEEDED(script.subsystem) ? static_cast<IPhoneFileSystemService*>(this) : nullptr;
        return script.subsystem;
    }

    template <class I>
    HRESULT Give(I* given, I** object)
    {
        *object = script.nullObject ? nullptr : given;
        return script.fetch;
    }
    HRESULT GetFileSystem(IPhoneFileSystem** fileSystem) override { return Give<IPhoneFileSystem>(this, fileSystem); }
    HRESULT GetFileSystemStructure(IPhoneFileSystemStructure** structure) override
    {
        return Give<IPhoneFileSystemStructure>(this, structure);
    }
    HRESULT GetSubConfiguration(ISubConfiguration** sub) override { return Give<ISubConfiguration>(this, sub); }
    HRESULT GetDetail(IConfigurationDetail** detail) override { return Give<IConfigurationDetail>(this, detail); }

    HRESULT SetFileSystemType(LONG) override { return E_NOTIMPL; }
    HRESULT GetFileSystemType(LONG*) override { return E_NOTIMPL; }
    HRESULT GetDrives(IPhoneDriveCollection**) override { return E_NOTIMPL; }
    HRESULT ListEntries(BSTR, IPhoneFileEntryCollection**) override { return E_NOTIMPL; }
    HRESULT ReadFile(BSTR, IPhoneFileData**) override { return E_NOTIMPL; }
    HRESULT CreateFileData(IPhoneFileData**) override { return E_NOTIMPL; }
    HRESULT WriteFile(BSTR, IPhoneFileData*) override { return E_NOTIMPL; }
    HRESULT CreateDirectory(BSTR) override { return E_NOTIMPL; }
    HRESULT SetAttributes(BSTR, LONG) override { return E_NOTIMPL; }
    HRESULT GetChecksum(BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT DeleteFile(BSTR) override { return E_NOTIMPL; }
    HRESULT ListStructure(BSTR, LONG, LONG, LONG, LONG, LONG, BSTR, BSTR, LONG, IXMLDOMDocument2*) override
    {
        return E_NOTIMPL;
    }
    HRESULT GetConfigurationOfProduct(IKxConfigurationOfProduct**) override { return E_NOTIMPL; }
    HRESULT GetSource(BSTR*) override { return E_NOTIMPL; }
};

// How an accessor ended: "given", "no interface", "null object" or "failed 0x...".
std::string Outcome(const std::function<bool()>& call)
{
    try {
        return call() ? "given" : "not given";
    } catch (const Qel::CQueryInterfaceException& e) {
        return e.GetHResult() == E_NOINTERFACE ? "no interface" : "query failed";
    } catch (const Qel::CHrException& e) {
        return platform::format("failed 0x%08X", static_cast<unsigned>(e.GetHResult()));
    } catch (const CComNullPointerError&) {
        return "null object";
    }
}

TEST(HostService, EachAccessorAsksForItsInterfaceAndRaisesWhatTheHostAnswers)
{
    enum class Accessor { FileSystem, FileSystemOfSecond, Structure, SubConfiguration };
    struct Case {
        const char* name;
        Accessor accessor;
        Script script;
        std::string expected;
    } cases[] = {
        {"the file system", Accessor::FileSystem, {}, "given"},
        {"the file system of a service without its second interface", Accessor::FileSystem, {.second = false}, "given"},
        {"the file system asked of the second interface, which is missing", Accessor::FileSystemOfSecond, {.second = false},
         "no interface"},
        {"the file system asked of the second interface", Accessor::FileSystemOfSecond, {}, "given"},
        {"a failing subsystem access", Accessor::FileSystem, {.subsystem = E_ACCESSDENIED}, "failed 0x80070005"},
        {"a failing GetFileSystem", Accessor::FileSystem, {.fetch = E_OUTOFMEMORY}, "failed 0x8007000E"},
        {"no file system", Accessor::FileSystem, {.nullObject = true}, "null object"},
        {"the structure", Accessor::Structure, {}, "given"},
        {"the structure of a service without its second interface", Accessor::Structure, {.second = false}, "no interface"},
        {"a failing GetFileSystemStructure", Accessor::Structure, {.fetch = E_FAIL}, "failed 0x80004005"},
        {"no structure", Accessor::Structure, {.nullObject = true}, "null object"},
        {"the sub-configuration and its detail", Accessor::SubConfiguration, {}, "given"},
        {"a failing sub-configuration", Accessor::SubConfiguration, {.fetch = E_NOTIMPL}, "failed 0x80004001"},
        {"no sub-configuration", Accessor::SubConfiguration, {.nullObject = true}, "null object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHost host(c.script);
        EXPECT_EQ(Outcome([&] {
                      switch (c.accessor) {
                      case Accessor::FileSystem:
                          return GetPhoneFileSystem(&host).p == &host;
                      case Accessor::FileSystemOfSecond:
                          return GetPhoneFileSystem<IPhoneFileSystemService2>(&host).p == &host;
                      case Accessor::Structure:
                          return GetPhoneFileSystemStructure(&host).p == &host;
                      case Accessor::SubConfiguration: {
                          CComPtr<ISubConfiguration> sub;
                          CComPtr<IConfigurationDetail> detail;
                          FetchSubConfiguration(&host, sub, detail);
                          return sub.p == &host && detail.p == &host;
                      }
                      }
                      return false;
                  }),
                  c.expected);
        if (c.accessor != Accessor::SubConfiguration) {
            EXPECT_EQ(host.asked, SID_PhoneFileSystemService);
        }
    }
}

TEST(HostService, NoProductConfigurationIsTheNullObjectError)
{
    CComPtr<ISubConfiguration> sub;
    CComPtr<IConfigurationDetail> detail;
    EXPECT_EQ(Outcome([&] {
                  FetchSubConfiguration(nullptr, sub, detail);
                  return true;
              }),
              "null object");
}

}  // namespace
