#include <gtest/gtest.h>

#include "host/kxtool_options.h"

namespace {

using namespace host::tool;

bool Parse(std::vector<std::string> args, ToolOptions& options, std::string& error)
{
    return ParseArguments(args, options, error);
}

TEST(KxtoolOptions, CommandsTakeTheirOptionsInEitherForm)
{
    ToolOptions options;
    std::string error;
    ASSERT_TRUE(Parse({"backup", "--phone", "demo", "--out=b.kxb", "--items", "T9Dictionary,EmergencyNumbers:2.0",
                       "--trace", "t.txt"},
                      options, error))
        << error;
    EXPECT_EQ(options.command, Command::Backup);
    EXPECT_EQ(options.phone, "demo");
    EXPECT_EQ(options.file, "b.kxb");
    EXPECT_EQ(options.trace, "t.txt");
    const std::vector<ItemSelector> items = {{"T9Dictionary", std::nullopt}, {"EmergencyNumbers", "2.0"}};
    EXPECT_EQ(options.items, items);

    ASSERT_TRUE(Parse({"restore", "--in", "b.kxb", "--phone=profile.xml"}, options, error)) << error;
    EXPECT_EQ(options.command, Command::Restore);
    EXPECT_EQ(options.file, "b.kxb");
    EXPECT_EQ(options.phone, "profile.xml");
    EXPECT_TRUE(options.items.empty());

    ASSERT_TRUE(Parse({"show", "b.kxb"}, options, error));
    EXPECT_EQ(options.command, Command::Show);
    EXPECT_EQ(options.file, "b.kxb");

    ASSERT_TRUE(Parse({"install", "--dir", "/opt/kx", "--registry", "/etc/kx.txt"}, options, error));
    EXPECT_EQ(options.folder, "/opt/kx");
    EXPECT_EQ(options.registry, "/etc/kx.txt");

    ASSERT_TRUE(Parse({"list"}, options, error));
    EXPECT_EQ(options.command, Command::List);
    const std::vector<std::string> helps[] = {{"--help"}, {"-h"}, {"backup", "--help"}, {"nonsense", "--help"}};
    for (const auto& help : helps) {
        ASSERT_TRUE(Parse(help, options, error));
        EXPECT_EQ(options.command, Command::Help);
    }
}

TEST(KxtoolOptions, MistakesAreRefusedWithTheReason)
{
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{}, "no command given"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"list", "extra"}, "unexpected argument 'extra'"},
        {{"list", "--phone", "demo"}, "unknown option '--phone' for list"},
        {{"backup", "--phone", "demo"}, "backup needs --out"},
        {{"backup", "--out", "b"}, "backup needs --phone"},
        {{"backup", "--phone", "--out", "b"}, "--phone needs a value"},
        {{"backup", "--phone", "demo", "--out"}, "--out needs a value"},
        {{"backup", "--phone", "demo", "--out", "b", "--in", "c"}, "unknown option '--in' for backup"},
        {{"backup", "--phone", "demo", "--phone", "demo", "--out", "b"}, "--phone given twice"},
        {{"backup", "--phone", "demo", "--out", "b", "--items", "A,,B"}, "bad entry '' in --items (NAME or NAME:VERSION)"},
        {{"backup", "--phone", "demo", "--out", "b", "--items", "A:"}, "bad entry 'A:' in --items (NAME or NAME:VERSION)"},
        {{"backup", "--phone", "demo", "--out", "b", "--items", ":1.0"}, "bad entry ':1.0' in --items (NAME or NAME:VERSION)"},
        {{"restore", "--phone", "demo"}, "restore needs --in"},
        {{"show"}, "show needs a FILE"},
        {{"show", "a", "b"}, "unexpected argument 'b'"},
    };
    for (const auto& c : cases) {
        ToolOptions options;
        std::string error;
        EXPECT_FALSE(Parse(c.args, options, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
