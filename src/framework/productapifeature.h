// Subsystem access: every class of the module takes the host's access object through
// ISetSubsystemAccess and reaches each host service by identifier through it. Setting it
// attaches the class's log client to the host's log object.
#pragma once

#include "base/errorcodes.h"
#include "base/errortext.h"
#include "base/exceptions.h"
#include "base/log.h"
#include "framework/connectionclient.h"
#include "document/hostlog.h"
#include "kxapi/subsystem.h"

class ISetSubsystemAccessImpl : public ISetSubsystemAccess {
public:
    // Stores the access object (the host keeps it alive; no reference is taken) and calls the hook.
    HRESULT SetSubsystemAccess(IUnknown* access) override;
    // The stored access object; 0x840E0005 with its text when none is set.
    ISubsystemAccess* GetSubsystemAccess();

protected:
    virtual ~ISetSubsystemAccessImpl() = default;
    virtual void OnSubsystemAccessSet() = 0;
    virtual void OnSubsystemAccessSetDone() {}

    ISubsystemAccess* m_pSubsystemAccess = nullptr;
};

// A base without members or code, kept for the shape of the item classes.
template <class X>
class CVariantArray {};

// The access holder of the component-registry classes, which have no phone connection.
template <class X>
class CProductApiFeatureLite : public ISetSubsystemAccessImpl, public CDiagnosticLogClient<X, kLogCategory> {
protected:
    void OnSubsystemAccessSet() override
    {
        try {
            AttachLogThroughAccess(*this, m_pSubsystemAccess);
            OnSubsystemAccessSetDone();
        } catch (...) {
        }
    }
};

// The access holder of every data item.
template <class X>
class CProductApiFeature : public ISetSubsystemAccessImpl,
                           public CConnectionClientImpl<X>,
                           public CDiagnosticLogClient<X, kLogCategory>,
                           public CErrorHandler<X>,
                           public CVariantArray<X> {
public:
    using CDiagnosticLogClient<X, kLogCategory>::GetLog;

protected:
    void OnSubsystemAccessSet() override
    {
        try {
            AttachLogThroughAccess(*this, m_pSubsystemAccess);
            OnSubsystemAccessSetDone();
        } catch (...) {
        }
    }
};
