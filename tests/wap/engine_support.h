// What the engine's tests stand on: the connection-settings engine over the host's link to a
// simulated phone whose WAP connection server holds a state of the test's, and the texts it
// writes and reads through an item stream.
#pragma once

#include <memory>
#include <string>

#include "kxapi/link.h"
#include "phone/servers/wap.h"
#include "support/item_test.h"
#include "wap/vornwapset.h"
#include "wap_support.h"

namespace engine_test {

// The demo's WAP connection state at another server version.
inline phone::WapConnectionState DemoAt(BYTE version)
{
    phone::WapConnectionState state = phone::Profile::Demo().Section<phone::WapConnectionSection>().state;
    state.serverVersion = version;
    return state;
}

inline phone::WapConnectionState BlankAt(BYTE version)
{
    phone::WapConnectionState state;
    state.serverVersion = version;
    return state;
}

class EngineTest : public test_support::ItemTest {
protected:
    EngineTest() : ItemTest(phone::MakeBlankProfile()) {}

    // A phone whose WAP connection server holds `state`, and a fresh engine on it.
    void Connect(const phone::WapConnectionState& state)
    {
        engine.reset();  // its stream goes with the old link
        phone::Profile profile = phone::MakeBlankProfile();
        profile.Section<phone::WapConnectionSection>().state = state;
        ConnectPhone(profile);
        engine = std::make_unique<CVornWapset>(nullptr);
        CComPtr<IKvtConnection> kvt;
        EXPECT_EQ(simulated.link->QueryInterface(IID_IKvtConnection, reinterpret_cast<void**>(&kvt)), S_OK);
        EXPECT_EQ(engine->SetIKvtConnection(kvt), 0);
    }
    phone::WapConnectionState PhoneWap() const { return PhoneState().Section<phone::WapConnectionSection>().state; }

    // The text a backup of `kind` writes; empty (and a failure) when it fails.
    std::string Saved(int kind)
    {
        wap_test::TextStream stream;
        const LONG result = engine->VornSaveToStream(&stream, kind);
        EXPECT_EQ(result, 0) << std::hex << result << " " << engine->GetErrorText();
        return result == 0 ? stream.Text() : std::string();
    }
    LONG Loaded(int kind, const std::string& text)
    {
        wap_test::TextStream stream(text);
        return engine->VornLoadFromStream(&stream, kind);
    }

    std::unique_ptr<CVornWapset> engine;
};

}  // namespace engine_test
