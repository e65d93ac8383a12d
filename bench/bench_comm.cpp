// Request/response exchanges through the communication library, the host's link and the
// simulated phone's echo server, beside a bare in-process echo of the same frames in the
// same run. Counters: "ns_per_exchange" of the whole path, "bare_ns_per_exchange", and
// "path_per_bare", the ratio of the two times.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "comm/messages.h"
#include "comm/stream.h"
#include "host/simulated_phone.h"
#include "kxapi/olk.h"
#include "phone/device.h"
#include "platform/module.h"
#include "platform/codepage.h"
#include "platform/registry.h"

namespace {

constexpr int kBatch = 256;  // exchanges per timing, so the clock's own cost stays out
constexpr DWORD kTimeoutMs = 5000;

template <class F>
F Bind(HMODULE module, const char* name)
{
    return reinterpret_cast<F>(GetProcAddress(module, name));
}

struct Olk {
    explicit Olk(HMODULE module)
        : Register(Bind<OLKRegister_t>(module, "OLKRegister")),
          Unregister(Bind<OLKUnregister_t>(module, "OLKUnregister")),
          Send(Bind<OLKSend_t>(module, "OLKSend")),
          Receive(Bind<OLKReceive_t>(module, "OLKReceive")),
          GetObjectID(Bind<OLKGetObjectID_t>(module, "OLKGetObjectID")),
          EnableObjectIDFilter(Bind<OLKEnableObjectIDFilter_t>(module, "OLKEnableObjectIDFilter")),
          GetUTID(Bind<OLKGetUTID_t>(module, "OLKGetUTID"))
    {
    }
    bool Bound() const { return Register && Unregister && Send && Receive && GetObjectID && EnableObjectIDFilter && GetUTID; }

    OLKRegister_t Register;
    OLKUnregister_t Unregister;
    OLKSend_t Send;
    OLKReceive_t Receive;
    OLKGetObjectID_t GetObjectID;
    OLKEnableObjectIDFilter_t EnableObjectIDFilter;
    OLKGetUTID_t GetUTID;
};

// A request of the size of a typical ISI query, as the host sends it: receiver device 0x00,
// sender device 0x10, the echo server's resource, the length of what follows it, the objects,
// transaction id 0, message id 0x10 and eight bytes.
std::vector<BYTE> EchoRequest()
{
    return {0x00, 0x00, 0x10, phone::kEchoResource, 0x00, 12, 0x00, 0x00, 0, 0x10, 1, 2, 3, 4, 5, 6, 7, 8};
}

// What the phone does to a request, without anything between: the reply header, a copy
// into the receiver's buffer.
void BareEcho(std::vector<BYTE>& request, std::vector<BYTE>& reply, BYTE* buffer)
{
    reply = request;
    std::swap(reply[1], reply[2]);
    reply[6] = request[7];
    reply[7] = phone::kEchoObjectId;
    std::memcpy(buffer, reply.data(), reply.size());
    benchmark::DoNotOptimize(buffer);
}

// The counters of a run: the time per exchange of the path and of the bare echo, and their ratio.
void ReportAgainstBare(benchmark::State& state, double pathSeconds, double bareSeconds)
{
    const double exchanges = static_cast<double>(state.iterations()) * kBatch;
    if (exchanges > 0 && bareSeconds > 0) {
        state.counters["ns_per_exchange"] = benchmark::Counter(pathSeconds * 1e9 / exchanges);
        state.counters["bare_ns_per_exchange"] = benchmark::Counter(bareSeconds * 1e9 / exchanges);
        state.counters["path_per_bare"] = benchmark::Counter(pathSeconds / bareSeconds);
    }
    state.SetItemsProcessed(static_cast<int64_t>(exchanges));
}

void BM_EchoThroughLibraryLinkAndPhone(benchmark::State& state)
{
    HMODULE module = LoadLibraryW(u"ostrel_link.dll");
    if (!module) {
        state.SkipWithError("ostrel_link.dll is not beside the benchmark");
        return;
    }
    {
        Olk olk(module);
        host::SimulatedPhone setup = host::ConnectSimulatedPhone();
        DWORD handle = 0;
        BYTE objectId = 0;
        const bool registered = olk.Bound() && olk.Register(setup.link, &handle, u"bench", 9) >= 0 &&
                                olk.GetObjectID(handle, &objectId) >= 0 && olk.EnableObjectIDFilter(handle, 1) >= 0;
        if (!registered) {
            state.SkipWithError("the library does not register the link");
            FreeLibrary(module);
            return;
        }
        std::vector<BYTE> request = EchoRequest();
        request[7] = objectId;
        std::vector<BYTE> bareRequest = request, bareReply;
        std::vector<BYTE> receive(1024);
        BYTE* buffer = receive.data();
        DWORD bufferSize = static_cast<DWORD>(receive.size());

        double path = 0, bare = 0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kBatch; ++i) {
                DWORD sent = 0, received = 0, value1 = 0, value2 = 0;
                olk.GetUTID(&request[8]);
                olk.Send(handle, request.data(), static_cast<DWORD>(request.size()), 3, 1, kTimeoutMs, 0, 0, 0, &sent);
                if (olk.Receive(handle, &buffer, &bufferSize, &received, &value1, &value2, kTimeoutMs, 0, 0, 0) < 0 ||
                    buffer[8] != request[8]) {
                    state.SkipWithError("no echo");
                    break;
                }
            }
            const auto middle = std::chrono::steady_clock::now();
            for (int i = 0; i < kBatch; ++i) {
                ++bareRequest[8];
                BareEcho(bareRequest, bareReply, buffer);
            }
            const auto end = std::chrono::steady_clock::now();
            const double pathSeconds = std::chrono::duration<double>(middle - start).count();
            path += pathSeconds;
            bare += std::chrono::duration<double>(end - middle).count();
            state.SetIterationTime(pathSeconds);
        }
        ReportAgainstBare(state, path, bare);
        olk.Unregister(handle);
    }
    FreeLibrary(module);
}
BENCHMARK(BM_EchoThroughLibraryLinkAndPhone)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The module's whole path: Qel::Communication::CStream::SendAndWait of a hand-built ISI
// request and response, through the library, the link and the phone's echo.
void BM_EchoThroughTheModulesStream(benchmark::State& state)
{
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string folder(self, std::string_view(self).rfind('/'));
    platform::test::SetRegistryValue(u"HKEY_LOCAL_MACHINE\\Software\\Velmora\\QEL\\Communication API", u"StreamsDll",
                                     platform::utf8_to_wide(folder));
    host::SimulatedPhone setup = host::ConnectSimulatedPhone();
    try {
        Qel::Communication::CStream stream(setup.link, u"bench", 1024, nullptr, 1);
        const std::vector<BYTE> frame = EchoRequest();
        std::vector<BYTE> bareRequest = frame, bareReply;
        std::vector<BYTE> receive(1024);
        double path = 0, bare = 0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kBatch; ++i) {
                Qel::Communication::CIsiMessage request(nullptr), response(nullptr);
                request.SetBytes(0, frame.data(), static_cast<DWORD>(frame.size()));
                if (stream.SendAndWait(request, response) < 0) {
                    state.SkipWithError("no echo");
                    break;
                }
            }
            const auto middle = std::chrono::steady_clock::now();
            for (int i = 0; i < kBatch; ++i) {
                ++bareRequest[8];
                BareEcho(bareRequest, bareReply, receive.data());
            }
            const auto end = std::chrono::steady_clock::now();
            const double pathSeconds = std::chrono::duration<double>(middle - start).count();
            path += pathSeconds;
            bare += std::chrono::duration<double>(end - middle).count();
            state.SetIterationTime(pathSeconds);
        }
        ReportAgainstBare(state, path, bare);
    } catch (const std::exception&) {
        state.SkipWithError("the stream cannot register");
    }
    platform::test::ResetRegistry();
}
BENCHMARK(BM_EchoThroughTheModulesStream)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
