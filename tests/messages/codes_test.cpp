/*
 * Runs make_codes.py on a catalog that changes step by step and watches which headers it writes,
 * leaves alone or deletes. The catalog is put together from a shared part and two item parts, and
 * the output folder is kept between runs, because the generator's choice depends on the headers
 * already there. File times show whether a header was rewritten. The steps build on one another
 * and must stay in order.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing header shows up as a failed
// search in the callers.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The code headers of a fixture catalog: one for its shared namespace, one for each item. The
// build rebuilds a header's includers whenever its time changes, so the generator must rewrite
// exactly the headers whose text changed, and remove the header of an item that is gone.
TEST(CodesHeaders, OnlyTheHeadersWhoseCodesChangedAreRewritten)
{
    const char* data = std::getenv("KX_TEST_DATA");  // set by CTest: <source>/tests/data
    if (!data)
        GTEST_SKIP() << "KX_TEST_DATA is not set";
    const auto generator = fs::path(data).parent_path().parent_path() / "messages" / "make_codes.py";
    ASSERT_TRUE(fs::exists(generator));
    const auto folder = fs::temp_directory_path() / ("kx_codes_headers_test_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const auto catalog = folder / "kx_one.txt";
    const auto out = folder / "include";
    // Standard output goes to the file "listed", which is replaced on every run, so a listing must
    // be read before the next call.
    const auto run = [&](const std::string& mode) {
        const std::string command = "python3 '" + generator.string() + "' " + mode + " '" + catalog.string() + "' > '" +
                                    (folder / "listed").string() + "' 2>/dev/null";
        const int result = std::system(command.c_str());
        return WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    };

    const std::string shared = "0x84030000  Heading\n@namespace Qel::Error\n0x84030001  @ListEmpty  empty\n";
    const std::string alpha = "@namespace items::alpha\n0x84030010  @First  first\n";
    const std::string beta = "@namespace items::beta\n0x84030020  @Second  second\n";
    std::ofstream(catalog) << shared << alpha << beta;
    ASSERT_EQ(run("list"), 0);
    // Namespace items::alpha maps to items/alpha.h, while Qel::Error goes to the header named
    // after the catalog.
    EXPECT_EQ(read_file(folder / "listed"), "items/alpha.h\nitems/beta.h\nkx_one.h\n");
    ASSERT_EQ(run("header '" + out.string() + "'"), 0);
    EXPECT_NE(read_file(out / "items" / "alpha.h").find("namespace items::alpha {\ninline constexpr HRESULT First = hr(0x84030010);\n}"),
              std::string::npos);
    EXPECT_EQ(read_file(out / "kx_one.h").find("items::"), std::string::npos) << "an item's codes are in its own header only";

    // A step keeps the changes of the steps before it, so it differs from the last catalog in one
    // thing only. Leaving out @Added from a later step would make alpha.h change there too.
    const struct {
        const char* what;
        std::string catalog;
        std::set<std::string> rewritten;
    } steps[] = {
        {"nothing changed", shared + alpha + beta, {}},
        {"a code of alpha", shared + alpha + "0x84030011  @Added  added\n" + beta, {"items/alpha.h"}},
        {"a shared code", shared + "0x84030002  @ListFull  full\n" + alpha + "0x84030011  @Added  added\n" + beta, {"kx_one.h"}},
        {"a text without a name", shared + "0x84030002  @ListFull  full\n0x84030003  unnamed\n" + alpha + "0x84030011  @Added  added\n" + beta,
         {}},
    };
    const char* headers[] = {"kx_one.h", "items/alpha.h", "items/beta.h"};
    // Setting the times an hour back makes a rewrite visible even where the file system's clock is
    // too coarse to tell two quick writes apart.
    const auto before = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& step : steps) {
        std::ofstream(catalog) << step.catalog;
        for (const char* header : headers)
            fs::last_write_time(out / header, before);
        ASSERT_EQ(run("header '" + out.string() + "'"), 0) << step.what;
        // Checks both directions: a header in the set must have a new time, and one outside it
        // must keep the old.
        for (const char* header : headers)
            EXPECT_EQ(fs::last_write_time(out / header) != before, step.rewritten.count(header) == 1) << step.what << ": " << header;
    }
    EXPECT_NE(read_file(out / "items" / "alpha.h").find("Added = hr(0x84030011)"), std::string::npos);
    EXPECT_NE(read_file(out / "kx_one.h").find("ListFull = hr(0x84030002)"), std::string::npos);

    std::ofstream(catalog) << shared << alpha;
    ASSERT_EQ(run("header '" + out.string() + "'"), 0);
    EXPECT_FALSE(fs::exists(out / "items" / "beta.h")) << "the header of an item that has no codes any longer";
    EXPECT_TRUE(fs::exists(out / "items" / "alpha.h"));

    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace
