// The host the fault loop runs the items against. It borrows the product-fact tests' fixture
// (the module as installed, a virtual clock, a simulated phone made from a profile, the host's
// services over it); ItemHostTest is the one place that ties the loop to that fixture.
#pragma once

#include "facts/facts_support.h"
#include "host/product_configuration.h"

namespace faultstest {

class ItemHostTest : public factstest::FactsTest {
protected:
    ItemHostTest()
    {
        EXPECT_EQ(host::LoadProductConfiguration(host::DemoProductConfigurationPath(), &m_configuration), S_OK);
    }

    // Connects to a new phone made from `profile`, with the demo product configuration (the one
    // the configuration-described items read) and no log (keeping records would cost the loop
    // its time), and answers the component registry over it.
    CComPtr<IDataItemComponentDll> ConnectItemHost(const phone::Profile& profile)
    {
        ConnectPhone(profile);
        host::HostOptions options;
        options.communication = simulated.service;
        options.phoneVersion = simulated.versions;
        options.configuration = m_configuration;
        access = host::BuildSubsystemAccess(options);

        CComPtr<IDataItemComponentDll> registry;
        EXPECT_EQ(CoCreateInstance(CLSID_DataItemComponentDll, &registry), S_OK);
        if (registry) {
            EXPECT_EQ(CComQIPtr<ISetSubsystemAccess>(registry)->SetSubsystemAccess(access->GetUnknown()), S_OK);
        }
        return registry;
    }

    // Puts the connected phone back into the state of `profile` where a restore changes it: its
    // settings and its FTD mode.
    void ResetPhone(const phone::Profile& profile)
    {
        phone::LoadSettings(*device.phone, profile.settings);
        device.facts->SetFtdMode(profile.ftdMode);
    }

    // The connected phone's state now.
    phone::Profile PhoneState() const { return phone::CurrentProfile(device); }

    HANDLE AbortEvent() const { return abortEvent; }

private:
    CComPtr<IConfigurationSet> m_configuration;
};

}  // namespace faultstest
