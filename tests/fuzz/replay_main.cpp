// Without libFuzzer, each fuzz target runs as a test: every input of its corpus folder, then
// a fixed number of deterministic mutations of them (bit flips, cuts, repeats, random bytes),
// so that the decoders of outside input meet malformed data in every build.
#include <algorithm>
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

// Every file of the folder, in name order so that the mutations are the same in every run.
std::vector<Input> Corpus(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<Input> inputs;
    for (const auto& path : files) {
        std::ifstream file(path, std::ios::binary);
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
        case 2: {  // the bytes before `at` repeated there; a copy, as a vector cannot insert from itself
            const Input head(input.begin(), input.begin() + static_cast<long>(at));
            input.insert(input.begin() + static_cast<long>(at), head.begin(), head.end());
            break;
        }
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
    std::vector<Input> corpus;
    try {
        corpus = Corpus(argv[1]);
    } catch (const std::filesystem::filesystem_error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    if (corpus.empty()) {
        std::fprintf(stderr, "%s: the corpus folder holds no inputs\n", argv[1]);
        return 2;
    }
    const long mutations = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 2000;
    std::mt19937 random(20261226);
    LLVMFuzzerTestOneInput(nullptr, 0);
    for (const Input& input : corpus)
        LLVMFuzzerTestOneInput(input.data(), input.size());
    for (long i = 0; i < mutations; ++i) {
        const Input input = Mutate(corpus[static_cast<std::size_t>(i) % corpus.size()], random);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("%zu corpus inputs and %ld mutations ran\n", corpus.size(), mutations);
    return 0;
}
