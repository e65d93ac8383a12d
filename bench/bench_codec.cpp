// The product-data codec: the checksum over phone files of backup sizes (bytes per second),
// and one text setting read from its bytes and written back, as a backup and restore do for
// every configured setting.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "framework/pdcodec.h"

namespace {

void BM_Crc16(benchmark::State& state)
{
    std::vector<BYTE> file(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<BYTE>(i * 131 + 7);
    WORD checksum = 0;
    for (auto _ : state) {
        Crc16(file.data(), static_cast<LONG>(file.size()), &checksum);
        benchmark::DoNotOptimize(checksum);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Crc16)->Arg(4 << 10)->Arg(1 << 20);

void BM_TextSettingBothWays(benchmark::State& state)
{
    const auto type = static_cast<DWORD>(state.range(0));
    std::u16string text;
    for (int i = 0; i < 100; ++i)
        text += type == PdBcd ? u'0' + i % 10 : u"Aé€"[i % 3];
    CPdEncoder source("Setting", nullptr, 0);
    source.WriteFixedString(0, type, false, text, 300);
    const std::vector<unsigned char> bytes = *source.GetResult();

    for (auto _ : state) {
        CPdDecoder decoder("Setting", bytes, nullptr, 0);
        std::u16string read;
        decoder.ReadStringToEnd(0, type, 0, read);
        CPdEncoder encoder("Setting", nullptr, 0);
        encoder.WriteFixedString(0, type, false, read, 300);
        benchmark::DoNotOptimize(encoder.GetResult());
    }
}
BENCHMARK(BM_TextSettingBothWays)->Arg(PdBcd)->Arg(PdUcs2)->Arg(PdUtf8);

}  // namespace
