// The whole demo phone as a new user moves it: backed up with kxtool, restored whole into a
// blank phone (`kxtool phone init --blank`), backed up again. Every row's streams come back
// as they were, apart from the differences listed below with their reasons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/backup_streams.h"
#include "support/run_kxtool.h"

namespace kxtooltest {
namespace {

// Rows that do not come through a round trip by design, as the README says of them, with
// the run of kxtool that cannot serve them.
struct NamedRow {
    const char* name;
    const char* version;
    const char* run;  // "backup" or "restore"
    const char* reason;
};
constexpr NamedRow kRowsThatCannotRoundTrip[] = {
    {"ZenqServiceAddresses", "1.0", "backup", "serves the contact-service server below 3.0; the demo phone's is 3.1"},
    {"AutoSMS", "1.0", "backup", "restore-only: its backup has nothing to store, so the backup holds no stream of it"},
    {"ContentPackageVersionVerifier", "1.0", "restore", "a verifier: it records the version, which a phone cannot be given"},
    {"VariantVersionVerifier", "1.0", "restore", "a verifier: it records the version, which a phone cannot be given"},
    {"FtdModeVerifier", "1.0", "restore", "a verifier: it records the mode; the FtdMode row restores it"},
};

// What a backup of the restored phone may show otherwise than the first backup: each
// difference, the rows it touches and its reason. A row not listed comes back byte for byte.
struct Difference {
    std::vector<std::string> rows;  // "name version"
    std::regex pattern;             // what is removed from both documents before they are compared
    const char* reason;
};
const std::vector<Difference>& Differences()
{
    static const std::vector<Difference> differences = {
        {{"File2Files 1.0", "VyrFiles 1.0"},
         std::regex(R"re((<dir [^>]*) Year="\d+" Month="\d+" Day="\d+" Hour="\d+" Minute="\d+" Second="\d+")re"),
         "folder times: the host's phone file-system interface can only create a folder, so a restored folder "
         "has the time the phone gives it"},
        {{"FileSystemStructureVerifier 1.0", "FileSystemStructureVerifier Rv30"},
         std::regex(R"re((<Directory [^>]*) date="[^"]*")re"),
         "folder times, as above: the verifier lists the folders the file rows restored"},
    };
    return differences;
}

// The document with every match of the pattern cut down to its first group, until none is left.
std::string Without(std::string document, const std::regex& pattern)
{
    for (std::string previous; previous != document;) {
        previous = document;
        document = std::regex_replace(previous, pattern, "$1");
    }
    return document;
}

bool CannotRoundTrip(const std::string& run, const std::string& row)
{
    return std::ranges::any_of(kRowsThatCannotRoundTrip,
                               [&](const NamedRow& named) { return named.run == run && RowKey(named.name, named.version) == row; });
}

// The state of each row of a run's report (standard output: name TAB version TAB state ...).
std::map<std::string, std::string> RowStates(const std::string& report)
{
    std::map<std::string, std::string> states;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        if (fields.size() >= 3)
            states[RowKey(fields[0], fields[1])] = fields[2];
    }
    return states;
}

// Only the rows named for the run are other than ok. A backup succeeds (exit 0: a row that is
// not for this phone is no failure); a restore may fail for the named rows alone (exit 3).
void ExpectOnlyNamedRowsOtherThanOk(const ToolRun& run, const std::string& operation)
{
    bool failed = false;
    for (const auto& [row, state] : RowStates(run.out)) {
        if (state == "ok")
            continue;
        EXPECT_TRUE(CannotRoundTrip(operation, row)) << operation << " of " << row << ": " << state << "\n" << run.err;
        failed = failed || state == "failed";
    }
    const bool mayFail = operation == "restore";
    EXPECT_EQ(run.status, mayFail && failed ? 3 : 0) << run.err;
    if (!mayFail) {
        EXPECT_FALSE(failed) << run.err;
    }
}

// kxtool restores the rows that put files back before those that name files by their paths,
// and says so in its help; before that, a whole restore cannot come back equal.
bool RestoresFilesFirst()
{
    std::string help = RunKxtool({"--help"}).out;
    std::ranges::transform(help, help.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return help.find("order") != std::string::npos;
}

TEST(WholeRoundTrip, TheDemoPhoneComesBackWholeThroughABlankPhone)
{
    if (!RestoresFilesFirst())
        GTEST_SKIP() << "kxtool restores in index order: the rows that name files come back before their files";

    test_support::TempFolder folder;
    const std::string first = (folder.path() / "first.kxb").string();
    const std::string second = (folder.path() / "second.kxb").string();
    const std::string blank = (folder.path() / "blank.xml").string();

    ExpectOnlyNamedRowsOtherThanOk(RunKxtool({"backup", "--phone", "demo", "--out", first}), "backup");
    ASSERT_EQ(RunKxtool({"phone", "init", "--blank", blank}).status, 0);
    ExpectOnlyNamedRowsOtherThanOk(RunKxtool({"restore", "--phone", blank, "--in", first}), "restore");
    ExpectOnlyNamedRowsOtherThanOk(RunKxtool({"backup", "--phone", blank, "--out", second}), "backup");

    const auto before = RowsOf(first);
    const auto after = RowsOf(second);
    // Every row of the module is stored, but for the rows a backup cannot serve.
    const std::size_t rows = static_cast<std::size_t>(std::ranges::count(RunKxtool({"list"}).out, '\n'));
    const std::size_t unserved = static_cast<std::size_t>(
        std::ranges::count_if(kRowsThatCannotRoundTrip, [](const NamedRow& named) { return std::string(named.run) == "backup"; }));
    ASSERT_EQ(before.size(), rows - unserved);
    std::set<std::string> differing;
    for (const auto& [row, streams] : before) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(after.contains(row));
        const auto& again = after.at(row);
        ASSERT_EQ(streams.size(), again.size());
        const auto listed = std::ranges::find_if(Differences(), [&](const Difference& d) { return std::ranges::count(d.rows, row) > 0; });
        for (const auto& [path, bytes] : streams) {
            ASSERT_TRUE(again.contains(path)) << path;
            if (bytes == again.at(path))
                continue;
            ASSERT_NE(listed, Differences().end()) << path << " differs:\n" << bytes << "\n" << again.at(path);
            EXPECT_EQ(Without(bytes, listed->pattern), Without(again.at(path), listed->pattern)) << path << ": " << listed->reason;
            differing.insert(row);
        }
    }
    // Every difference listed is there (the demo's folders have times), so none is listed in vain.
    for (const Difference& difference : Differences())
        for (const std::string& row : difference.rows)
            EXPECT_TRUE(differing.contains(row)) << row << " came back equal: " << difference.reason;
}

}  // namespace
}  // namespace kxtooltest
