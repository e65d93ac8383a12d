// The host the fault loop runs the items against: the shared item fixture (the module as
// installed, a virtual clock, the demo product configuration, a simulated phone made from a
// profile, the host's services over it), and the component registry over that host.
#pragma once

#include "support/item_test.h"

namespace faultstest {

class ItemHostTest : public test_support::ItemTest {
protected:
    // Connects to a new phone made from `profile` and answers the component registry over it.
    CComPtr<IDataItemComponentDll> ConnectItemHost(const phone::Profile& profile)
    {
        ConnectPhone(profile);
        CComPtr<IDataItemComponentDll> registry;
        EXPECT_EQ(CoCreateInstance(CLSID_DataItemComponentDll, &registry), S_OK);
        if (registry) {
            EXPECT_EQ(CComQIPtr<ISetSubsystemAccess>(registry)->SetSubsystemAccess(access->GetUnknown()), S_OK);
        }
        return registry;
    }

    // Drops the records logged so far: the loop's thousands of runs would keep them all.
    void ForgetLog() { log->Clear(); }
};

}  // namespace faultstest
