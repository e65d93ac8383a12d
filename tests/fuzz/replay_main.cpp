// Without libFuzzer, each fuzz target runs as a test: every input of its corpus folder, then
// a fixed number of deterministic mutations of them (bit flips, cuts, repeats, random bytes),
// so that the decoders of outside input meet malformed data in every build.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Input = std::vector<std::uint8_t>;

std::vector<Input> Corpus(const std::filesystem::path& folder)
{
    std::vector<Input> inputs;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::ifstream file(entry.path(), std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return inputs;
}

Input Mutate(const Input& seed, std::mt19937& random)
{
    Input input = seed;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < edits; ++i) {
        const std::size_t at = input.empty() ? 0 : random() % input.size();
        switch (random() % 5) {
        case 0:
            if (!input.empty()) input[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            break;
        case 1:
            input.resize(at);
            break;
        case 2:
            if (!input.empty()) input.insert(input.begin() + static_cast<long>(at), input.begin(), input.begin() + static_cast<long>(at));
            break;
        case 3:
            input.insert(input.begin() + static_cast<long>(at), static_cast<std::uint8_t>(random()));
            break;
        default:
            if (!input.empty()) input[at] = static_cast<std::uint8_t>(random());
            break;
        }
    }
    return input;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER [MUTATIONS]\n", argv[0]);
        return 2;
    }
    const std::vector<Input> corpus = Corpus(argv[1]);
    const long mutations = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 2000;
    std::mt19937 random(20261226);
    LLVMFuzzerTestOneInput(nullptr, 0);
    for (const Input& input : corpus)
        LLVMFuzzerTestOneInput(input.data(), input.size());
    for (long i = 0; i < mutations && !corpus.empty(); ++i) {
        const Input input = Mutate(corpus[static_cast<std::size_t>(i) % corpus.size()], random);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("%zu corpus inputs and %ld mutations ran\n", corpus.size(), mutations);
    return 0;
}
