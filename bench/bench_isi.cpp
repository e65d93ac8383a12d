// The table-driven message classes against hand-written code for the same bytes: one
// response of a few hundred 16-bit values and a few hundred sub-blocks of three kinds
// (the test namespace's catalog), encoded and decoded. Each generated benchmark also
// reports its ratio: its time over that of the hand-written code, measured in the same run
// (goal: at most 3 to encode, 2.5 to decode).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "serverapi/probe.h"

namespace {

using namespace Qel::ServerApi;
using Bytes = std::vector<BYTE>;

// Together these counts fix the frame: 620 bytes of header, fields and padded values, 2 for the
// block count, then 100 blocks of each kind at 4, 12 and 12 bytes, 3422 in all.
constexpr int kValues = 300;
constexpr int kEachBlock = 100;
constexpr double kEncodeGoal = 3;    // times the hand-written code
constexpr double kDecodeGoal = 2.5;

// Gives five characters whatever `i` is, so that all text blocks have the same size; names repeat
// every ten, and 37 gives "Name7".
std::u16string NameOf(int i) { return u"Name" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)); }

Probe::CCatalogReq GeneratedCatalog()
{
    Probe::CCatalogReq catalog;
    catalog.SetField1(5);
    catalog.SetField2(0x01020304);
    for (int i = 0; i < kValues; ++i)
        catalog.AddValues(static_cast<DWORD>(i * 7));
    for (int i = 0; i < kEachBlock; ++i) {
        // Only the first byte is set here; HandCatalog has to spell out the second, 7, for the two
        // encodings to agree.
        Probe::CSbPair pair;
        pair.SetFirst(static_cast<DWORD>(i % 256));
        catalog.AddSbPair(pair);
        Probe::CSbNine nine;
        nine.SetFirst(1);
        nine.SetSecond(static_cast<DWORD>(i));
        nine.SetThird(static_cast<DWORD>(i * 1000));
        catalog.AddSbNine(nine);
        Probe::CSbText text;
        text.SetName(NameOf(i));
        catalog.AddSbText(text);
    }
    return catalog;
}

// The same catalog as plain structures, written and read by hand.
struct Pair {
    BYTE first;
    BYTE second;
};
// The members take 7 bytes on the wire, but the struct may hold padding, so HandEncode writes them
// one by one instead of copying the struct.
struct Nine {
    BYTE first;
    WORD second;
    DWORD third;
};
struct Catalog {
    BYTE field1 = 0;
    DWORD field2 = 0;
    std::vector<WORD> values;
    std::vector<Pair> pairs;
    std::vector<Nine> nines;
    std::vector<std::u16string> texts;
};

Catalog HandCatalog()
{
    Catalog catalog{5, 0x01020304, {}, {}, {}, {}};
    // The largest value is 299 * 7 = 2093, so narrowing to a WORD loses nothing.
    for (int i = 0; i < kValues; ++i)
        catalog.values.push_back(static_cast<WORD>(i * 7));
    for (int i = 0; i < kEachBlock; ++i) {
        catalog.pairs.push_back({static_cast<BYTE>(i % 256), 7});
        catalog.nines.push_back({1, static_cast<WORD>(i), static_cast<DWORD>(i * 1000)});
        catalog.texts.push_back(NameOf(i));
    }
    return catalog;
}

// Writes the low `bytes` bytes of `value`, highest first: 300 in 2 bytes gives 01 2C. Anything
// above them is dropped without an error.
void Put(Bytes& out, DWORD value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// Fills with zeros to a multiple of 4 counted from `from`, not from the start of the frame. The
// blocks begin at offset 622, which is no such multiple itself, so text blocks must pass their own
// start.
void Pad(Bytes& out, std::size_t from)
{
    while ((out.size() - from) % 4)
        out.push_back(0);
}

Bytes HandEncode(const Catalog& catalog)
{
    // Bytes 4 and 5 stay zero until the end, when the length is known.
    Bytes out = {0x00, 0x00, 0x10, 0x7E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x31};
    out.reserve(4096);
    out.push_back(catalog.field1);
    Put(out, catalog.field2, 4);
    out.push_back(0);
    Put(out, static_cast<DWORD>(catalog.values.size()), 2);
    for (const WORD value : catalog.values)
        Put(out, value, 2);
    // After 300 values the frame has 618 bytes, so two zeros are added before the block count.
    Pad(out, 0);
    // One count covers all three kinds, here 300. The blocks follow grouped by kind although
    // GeneratedCatalog adds them in alternation; CheckSameBytes holds only if the generated
    // classes group them the same way.
    Put(out, static_cast<DWORD>(catalog.pairs.size() + catalog.nines.size() + catalog.texts.size()), 2);
    for (const Pair& pair : catalog.pairs)
        out.insert(out.end(), {0x01, 0x04, pair.first, pair.second});
    for (const Nine& nine : catalog.nines) {
        out.insert(out.end(), {0x09, 0x0C, nine.first});
        Put(out, nine.second, 2);
        Put(out, nine.third, 4);
        // Three zeros bring the 9 bytes written so far to the declared 0x0C.
        out.insert(out.end(), 3, 0);
    }
    for (const std::u16string& text : catalog.texts) {
        const std::size_t start = out.size();
        // The length byte starts as 0 and is patched after padding. The count includes the closing
        // zero: "Name0" gives 6, and 3 + 6 = 9 bytes are padded to 12. Both count and length must
        // fit in one byte.
        out.insert(out.end(), {0x10, 0x00, static_cast<BYTE>(text.size() + 1)});
        // Keeps only the low byte of each character, which is enough for the ASCII that NameOf
        // makes.
        for (const char16_t c : text)
            out.push_back(static_cast<BYTE>(c));
        out.push_back(0);
        Pad(out, start);
        out[start + 1] = static_cast<BYTE>(out.size() - start);
    }
    // The length leaves out the first 6 bytes: 3422 - 6 = 3416, stored as 0D 58.
    const std::size_t length = out.size() - 6;
    out[4] = static_cast<BYTE>(length >> 8);
    out[5] = static_cast<BYTE>(length);
    return out;
}

// Reads with every check the generated decoder makes: header, resource, length, ids,
// declared lengths against the bytes, zero padding, every read inside the frame.
class HandReader {
public:
    // Keeps a reference, so the bytes must outlive the reader.
    explicit HandReader(const Bytes& bytes) : m_bytes(bytes) {}
    DWORD Get(std::size_t count)
    {
        // `m_at` never passes the size, so the subtraction cannot wrap. A count of 0 reads nothing
        // and returns 0.
        if (count > m_bytes.size() - m_at)
            throw std::runtime_error("past the end");
        DWORD value = 0;
        // Big-endian, the reverse of Put. With more than 4 bytes the earlier ones are shifted out,
        // which is harmless where the caller only skips.
        for (std::size_t i = 0; i < count; ++i)
            value = value << 8 | m_bytes[m_at++];
        return value;
    }
    BYTE Peek() const
    {
        if (m_at >= m_bytes.size())
            throw std::runtime_error("no id");
        return m_bytes[m_at];
    }
    void AlignFrom(std::size_t start)
    {
        // Stops at the last byte even when unaligned, which keeps the subtractions in Get and Left
        // from wrapping.
        while ((m_at - start) % 4 && m_at < m_bytes.size())
            ++m_at;
    }
    // The end check of a block that started at `start` and declared `length`.
    void EndBlock(std::size_t start, std::size_t length)
    {
        // Also rejects a declared length too short for the block's own fields, such as 0, since
        // the id and length bytes have already been read.
        if (m_at - start > length)
            throw std::runtime_error("block overrun");
        while (m_at - start < length)
            if (Get(1) != 0)
                throw std::runtime_error("block padding");
    }
    std::size_t At() const { return m_at; }
    std::size_t Left() const { return m_bytes.size() - m_at; }

private:
    const Bytes& m_bytes;
    std::size_t m_at = 0;
};

Catalog HandDecode(const Bytes& bytes)
{
    // The size test must come first, as the others index up to byte 5.
    if (bytes.size() < 8 || bytes[3] != 0x7E || (std::size_t{bytes[4]} << 8 | bytes[5]) != bytes.size() - 6)
        throw std::runtime_error("not a catalog frame");
    HandReader in(bytes);
    in.Get(8);
    in.Get(1);
    if (in.Get(1) != 0x31)
        throw std::runtime_error("message id");
    Catalog catalog;
    catalog.field1 = static_cast<BYTE>(in.Get(1));
    catalog.field2 = in.Get(4);
    in.Get(1);
    const DWORD values = in.Get(2);
    // Tested before the reserve, so a false count cannot cause a large allocation. The count has
    // 16 bits, so doubling it cannot overflow.
    if (values * 2 > in.Left())
        throw std::runtime_error("past the end");
    catalog.values.reserve(values);
    for (DWORD i = 0; i < values; ++i)
        catalog.values.push_back(static_cast<WORD>(in.Get(2)));
    in.AlignFrom(0);
    const DWORD blocks = in.Get(2);
    for (DWORD i = 0; i < blocks; ++i) {
        // Taken before the id is read, because the declared length counts the id and length bytes
        // too.
        const std::size_t start = in.At();
        const BYTE id = in.Peek();
        in.Get(1);
        const DWORD length = in.Get(1);
        if (length > bytes.size() - start)
            throw std::runtime_error("block length");
        if (id == 0x01) {
            const BYTE first = static_cast<BYTE>(in.Get(1));
            catalog.pairs.push_back({first, static_cast<BYTE>(in.Get(1))});
        } else if (id == 0x09) {
            const BYTE first = static_cast<BYTE>(in.Get(1));
            const WORD second = static_cast<WORD>(in.Get(2));
            catalog.nines.push_back({first, second, in.Get(4)});
        } else if (id == 0x10) {
            const DWORD count = in.Get(1);
            std::u16string text;
            for (DWORD n = 0; n < count; ++n) {
                const DWORD c = in.Get(1);
                // A zero ends the text early, and the rest of the counted bytes are skipped: with
                // a count of 6 and a zero at n = 3, two remain. A count of 0 gives an empty text.
                if (c == 0) {
                    in.Get(count - n - 1);
                    break;
                }
                text.push_back(static_cast<char16_t>(c));
            }
            catalog.texts.push_back(std::move(text));
            in.AlignFrom(start);
        } else {
            throw std::runtime_error("unexpected block");
        }
        in.EndBlock(start, length);
    }
    return catalog;
}

// Nanoseconds per run of `body`, over enough runs to be steady.
template <class Body>
double NanosecondsPerRun(Body&& body)
{
    constexpr int kRuns = 100;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i)
        body();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / kRuns;
}

// The time of `generated` over that of `written`: the best of rounds that take turns, so
// that other load on the machine weighs on both alike.
template <class Generated, class Written>
double TimeRatio(Generated&& generated, Written&& written)
{
    // Each side gets 9 rounds of 100 runs, and only its fastest round counts. Both callables are
    // therefore run 900 times and must be repeatable.
    constexpr int kRounds = 9;
    double best[2] = {1e300, 1e300};
    for (int round = 0; round < kRounds; ++round) {
        best[0] = std::min(best[0], NanosecondsPerRun(generated));
        best[1] = std::min(best[1], NanosecondsPerRun(written));
    }
    return best[0] / best[1];
}

// Returns a copy of the bytes; the timed code calls GetData directly to leave that copy out.
Bytes EncodeGenerated(Probe::CCatalogReq& catalog) { return *catalog.GetData(); }

void CheckSameBytes(const Bytes& generated, const Bytes& hand)
{
    if (generated != hand)
        throw std::logic_error("the hand-written encoder writes other bytes than the generated classes");
}

void BM_EncodeGenerated(benchmark::State& state)
{
    Probe::CCatalogReq catalog = GeneratedCatalog();
    const Catalog hand = HandCatalog();
    // Checked before any timing, since a ratio between encoders that write different bytes would
    // mean nothing.
    CheckSameBytes(EncodeGenerated(catalog), HandEncode(hand));
    for (auto _ : state)
        benchmark::DoNotOptimize(catalog.GetData());
    // Measured after the state loop, so it adds nothing to the benchmark's own reported time.
    const double ratio = TimeRatio([&] { benchmark::DoNotOptimize(catalog.GetData()); }, [&] { benchmark::DoNotOptimize(HandEncode(hand)); });
    bench::ReportRatio(state, "encode", ratio, "x hand-written", kEncodeGoal);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(EncodeGenerated(catalog).size()));
}
BENCHMARK(BM_EncodeGenerated);

void BM_EncodeByHand(benchmark::State& state)
{
    const Catalog hand = HandCatalog();
    for (auto _ : state)
        benchmark::DoNotOptimize(HandEncode(hand));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(HandEncode(hand).size()));
}
BENCHMARK(BM_EncodeByHand);

void BM_DecodeGenerated(benchmark::State& state)
{
    Probe::CCatalogReq source = GeneratedCatalog();
    const Bytes frame = EncodeGenerated(source);
    // One response object takes every frame in turn, while HandDecode builds a new Catalog on each
    // run.
    Probe::CCatalogResp response;
    for (auto _ : state) {
        response.SetData(frame);
        benchmark::DoNotOptimize(response.GetSbTextCount());
    }
    // Looks at the result of the last iteration, and decodes the same frame by hand once, before
    // the ratio is taken.
    if (response.GetSbTextCount() != kEachBlock || HandDecode(frame).texts.size() != kEachBlock)
        throw std::logic_error("the catalog did not decode whole");
    const double ratio = TimeRatio([&] { response.SetData(frame); }, [&] { benchmark::DoNotOptimize(HandDecode(frame)); });
    bench::ReportRatio(state, "decode", ratio, "x hand-written", kDecodeGoal);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}
BENCHMARK(BM_DecodeGenerated);

void BM_DecodeByHand(benchmark::State& state)
{
    // The frame comes from the generated encoder, so both decode benchmarks read the same input.
    Probe::CCatalogReq source = GeneratedCatalog();
    const Bytes frame = EncodeGenerated(source);
    for (auto _ : state)
        benchmark::DoNotOptimize(HandDecode(frame));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}
BENCHMARK(BM_DecodeByHand);

}  // namespace
