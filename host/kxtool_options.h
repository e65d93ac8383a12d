// kxtool's command line: the commands, their options and the usage text.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace host::tool {

// The exit statuses.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;  // the run failed: nothing written, or an input unusable
constexpr int kExitUsage = 2;    // a wrong command line, and only that
constexpr int kExitPartial = 3;  // some items failed; the others were written
constexpr int kExitInterrupted = 4;  // a signal ended the run early; what it wrote is said

enum class Command { Help, Version, List, Backup, Restore, Show, Install, PhoneInit };

// NAME or NAME:VERSION of --items; a name alone stands for every version of it.
struct ItemSelector {
    std::string name;
    std::optional<std::string> version;
    bool operator==(const ItemSelector&) const = default;
};

// CLASS:NAME[:VERSION] of --class: a data item that a class of the module serves without a row
// of the component table, made by that class. CLASS is the class's name with or without its
// leading C ("ConnectivitySettings"); without a version the item's is "1.0".
struct ClassItem {
    std::string className;
    std::string name;
    std::string version;
    bool operator==(const ClassItem&) const = default;
};

struct ToolOptions {
    Command command = Command::Help;
    std::string phone;                // backup, restore: "demo" or a phone-profile file
    std::string file;                 // backup: --out; restore: --in; show: the backup; phone init: the profile
    std::vector<ItemSelector> items;  // backup, restore: empty for all (unless classItems are given)
    std::vector<ClassItem> classItems;  // backup, restore: --class
    std::string trace;                // backup, restore: the PhoNet trace file, if any
    std::string folder;               // install: --dir
    std::string registry;             // install: --registry
    bool blank = false;               // phone init: --blank
};

// Parses the arguments after the program name; false with the reason in `error`.
bool ParseArguments(std::span<const std::string> args, ToolOptions& options, std::string& error);

// "NAME[:VERSION],..."; false with the reason in `error`.
bool ParseItemSelectors(const std::string& list, std::vector<ItemSelector>& selectors, std::string& error);
// "CLASS:NAME[:VERSION],..."; false with the reason in `error`.
bool ParseClassItems(const std::string& list, std::vector<ClassItem>& items, std::string& error);

// The full help text, and the one line that follows a usage error.
extern const char kHelpText[];
extern const char kUsageLine[];

}  // namespace host::tool
