// The bindings of the communication library, which the system loads at run time and binds
// by name: "ostrel_link.dll" from the folder in the system's own registry key, and
// "ostrel_core.dll" from the installation folder of a sibling product. The communication
// streams share one binding of each library file for the module's life (ShareBinding).
#pragma once

#include <memory>
#include <string>

#include "kxapi/olk.h"
#include "platform/module.h"

struct IDLogInterface;

namespace Qel::Communication {

// The library's functions in binding order; a binding fills the first ones its library
// form has and leaves the others null.
#define KX_OLK_FUNCTIONS(X)                                                                                     \
    X(OLKRegister) X(OLKUnregister) X(OLKSend) X(OLKCancelSend) X(OLKReceive) X(OLKClearBuffer) X(OLKCancelReceive) \
    X(OLKDefineFilter) X(OLKEnableUserFilter) X(OLKClearFilter) X(OLKSubscribeEvents) X(OLKUnSubscribeEvents)      \
    X(OLKSetOnSentCallBack) X(OLKReleaseCallBack) X(OLKGetObjectID) X(OLKEnableObjectIDFilter)                      \
    X(OLKReleaseObjectID) X(OLKGetUTID) X(OLKSetOnReceivedCallBack) X(OLKGetRxMessageCount) X(OLKEnableTimeStamp)    \
    X(OLKSetReservationKey)

#define KX_OLK_COUNT(name) +1
inline constexpr std::size_t kOlkFunctionCount = 0 KX_OLK_FUNCTIONS(KX_OLK_COUNT);
#undef KX_OLK_COUNT

struct OlkFunctions {
#define KX_OLK_MEMBER(name) name##_t name = nullptr;
    KX_OLK_FUNCTIONS(KX_OLK_MEMBER)
#undef KX_OLK_MEMBER
};

enum class LibraryForm { Link, Core };

// What both bindings share: the loaded library, its bound functions and the report of
// their failures. Failures are thrown inside and returned by LoadAndBind as its HRESULT.
class COstrelDll {
public:
    explicit COstrelDll(IDLogInterface* log) noexcept : m_log(log) {}
    COstrelDll(const COstrelDll&) = delete;
    COstrelDll& operator=(const COstrelDll&) = delete;
    virtual ~COstrelDll();

    // Locates, loads and checks the library, then binds its functions: 0x04000000, or the
    // failure's code with its text set as error information. A failure leaves nothing loaded.
    HRESULT LoadAndBind();

    bool IsLoaded() const noexcept { return m_module != nullptr; }
    HMODULE GetModule() const noexcept { return m_module; }
    const OlkFunctions& Olk() const noexcept { return m_olk; }

protected:
    // The path of the library by the registry, or throws the failure's Qel::CHrException.
    virtual std::string Locate() const = 0;
    // The checks of the loaded library beyond its functions; throws what fails.
    virtual void CheckLoaded() {}
    // How many functions of the table, from the first, this library form must have.
    virtual std::size_t FunctionCount() const = 0;

    // `fileName` in `folder` (a backslash put between them when needed); a path at the
    // limit is refused.
    std::string PathIn(const std::string& folder, const char* fileName) const;
    // Reports hr with its inserts and throws it.
    template <class... Inserts>
    [[noreturn]] void Fail(HRESULT hr, const Inserts&... inserts) const;

    IDLogInterface* m_log;
    HMODULE m_module = nullptr;
    std::string m_path;  // of the library as loaded

private:
    friend HRESULT ShareBinding(LibraryForm form, IDLogInterface* log, std::shared_ptr<const COstrelDll>& binding);

    // Runs `body`; a failure leaves nothing loaded and comes back as its HRESULT.
    template <class Body>
    HRESULT Guarded(Body&& body);
    // Loads the library at m_path, checks it and binds its functions.
    void LoadLocated();
    void Bind();
    void Unload() noexcept;

    OlkFunctions m_olk;
};

// "ostrel_link.dll" in the folder of "StreamsDll" under "Software\Velmora\QEL\Communication
// API". Accepted from product version 4 on; the receive count and time stamps are bound
// from version 5 on.
class COstrelLinkDll : public COstrelDll {
public:
    using COstrelDll::COstrelDll;
    WORD GetProductMajorVersion() const noexcept { return m_productMajorVersion; }

private:
    std::string Locate() const override;
    void CheckLoaded() override;
    std::size_t FunctionCount() const override;

    WORD m_productMajorVersion = 0;
};

// "ostrel_core.dll" in the folder of "InstPath" under "SOFTWARE\Velmora\Brimo", with every
// function of the table; no version check.
class COstrelCoreDll : public COstrelDll {
public:
    using COstrelDll::COstrelDll;

private:
    std::string Locate() const override;
    std::size_t FunctionCount() const override;
};

// The binding of `form` for one more stream. The registry is read for each stream; the
// library it names is loaded, checked and bound once for the module's life and shared by
// every stream after, until the file at that path changes, when it is loaded, checked and
// bound anew (streams open on the old file keep theirs). A failure leaves nothing kept and
// comes back with its error information, as LoadAndBind's. Our library starts its
// transaction and object ids afresh when its last registration goes, so the frames are those
// of a library loaded for each stream.
HRESULT ShareBinding(LibraryForm form, IDLogInterface* log, std::shared_ptr<const COstrelDll>& binding);

}  // namespace Qel::Communication
