#include "host/kxtool_options.h"

#include <algorithm>
#include <map>

namespace host::tool {

const char kHelpText[] =
    "Usage: kxtool COMMAND [OPTIONS]\n"
    "Back up the data of a phone into a compound file, and restore it, with the kx data items.\n"
    "\n"
    "Commands:\n"
    "  list                     the data items: one line each, name TAB version\n"
    "  backup  --phone PHONE --out FILE [--items LIST] [--class CLASSLIST] [--trace FILE]\n"
    "                           back up the items (all rows without --items and --class) into the\n"
    "                           compound file FILE\n"
    "  restore --phone PHONE --in FILE [--items LIST] [--class CLASSLIST] [--trace FILE]\n"
    "                           restore the items (all that FILE holds without --items and --class)\n"
    "                           into the phone\n"
    "  show FILE                the items a backup holds, their streams and documents\n"
    "  install [--dir DIR] [--registry FILE]\n"
    "                           write the registry file of the installation in DIR (default: the\n"
    "                           folder of kxtool) to FILE (default: DIR/kx_registry.txt)\n"
    "  phone init [--blank] FILE\n"
    "                           write the profile of the built-in demo phone to the new file FILE;\n"
    "                           --blank: a phone of the demo's model without user data\n"
    "\n"
    "PHONE is \"demo\", the built-in simulated phone, or the path of a phone-profile file: an XML\n"
    "file of the phone's state, which a simulated phone is made from; a restore writes the phone's\n"
    "state back into it.\n"
    "LIST is NAME[:VERSION],...; a NAME alone selects every version of it.\n"
    "CLASSLIST is CLASS:NAME[:VERSION],...: data items that a class of the module serves without a row\n"
    "of the list, made by the class (its name, with or without the leading C) and given the name and\n"
    "version (1.0 when none is given), for example \"ConnectivitySettings:Wap Settings\".\n"
    "--trace FILE writes the PhoNet frames of the run to FILE, one line per frame.\n"
    "\n"
    "A backup holds the items that stored something; it is written whole when the run ends, and not\n"
    "at all when none did or the run was interrupted (Ctrl-C, SIGTERM, SIGHUP), so an earlier FILE\n"
    "stays. A restore runs first the rows that put phone files back (those whose configuration names\n"
    "the phone folders they carry: VyrFiles, File2Files, FMANFiles), then the others in the order of\n"
    "the backup, so that a document that refers to a phone file by its path finds it; --items keeps\n"
    "that order. An interrupted restore writes the phone's state back (the items that ran changed\n"
    "it) and says which items ran.\n"
    "\n"
    "The classes are found through the registry file that KX_REGISTRY names (default: the\n"
    "kx_registry.txt beside kxtool).\n"
    "\n"
    "A file kxtool writes (the backup, a restored phone profile, the trace) is written beside its\n"
    "target and put in its place only when complete: an old file stays whole until then. A target\n"
    "that is no regular file, or one file named for two roles, is refused before anything runs.\n"
    "\n"
    "A run ends with a line on standard error that counts the items: \"68 ok, 1 not for this phone,\n"
    "1 nothing to store\". Rows that do not apply are counted apart from failures, by the item's own\n"
    "answer: \"not for this phone\" (a server version the phone does not have), \"not restorable\" (a\n"
    "verifier checks a phone at backup only), \"nothing to store\" (AutoSMS is restore-only), \"not\n"
    "available\" (not in this build).\n"
    "\n"
    "Exit status:\n"
    "  0  everything asked succeeded (in a run of all items, the rows that do not apply are not asked\n"
    "     for; named with --items, they are)\n"
    "  1  the run failed: nothing was written (a restore whose phone profile could not be written\n"
    "     says so), or an input or a setting is unusable\n"
    "  2  a wrong command line\n"
    "  3  some items failed, the others were written (the backup file, the phone), or the report\n"
    "     could not be written to standard output\n"
    "  4  interrupted: a backup wrote nothing; a restore wrote the phone's state back\n"
    "\n"
    "kxtool --version prints the version.\n";

const char kUsageLine[] = "Usage: kxtool COMMAND [OPTIONS]; kxtool --help tells more.";

namespace {

struct CommandSpec {
    Command command;
    std::vector<std::string> options;  // those taking a value, without "--"
    std::vector<std::string> required;
    bool positionalFile = false;  // show FILE
};

const std::map<std::string, CommandSpec>& CommandSpecs()
{
    static const std::map<std::string, CommandSpec> specs = {
        {"list", {Command::List, {}, {}}},
        {"backup", {Command::Backup, {"phone", "out", "items", "class", "trace"}, {"phone", "out"}}},
        {"restore", {Command::Restore, {"phone", "in", "items", "class", "trace"}, {"phone", "in"}}},
        {"show", {Command::Show, {}, {}, true}},
        {"install", {Command::Install, {"dir", "registry"}, {}}},
        {"phone init", {Command::PhoneInit, {}, {}, true}},
    };
    return specs;
}

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }
bool IsVersion(const std::string& arg) { return arg == "--version"; }

bool Store(ToolOptions& options, const std::string& name, const std::string& value, std::string& error)
{
    if (value.empty()) {
        error = "--" + name + " needs a value";
        return false;
    }
    if (name == "items")
        return ParseItemSelectors(value, options.items, error);
    if (name == "class")
        return ParseClassItems(value, options.classItems, error);
    std::string& target = name == "phone"      ? options.phone
                          : name == "trace"    ? options.trace
                          : name == "dir"      ? options.folder
                          : name == "registry" ? options.registry
                                               : options.file;  // out, in
    target = value;
    return true;
}

// The entries of a list "A:B,C", each split at its colons: {{"A", "B"}, {"C"}}.
std::vector<std::vector<std::string>> ListEntries(const std::string& list)
{
    std::vector<std::vector<std::string>> entries;
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        std::vector<std::string> fields;
        for (std::size_t at = start; at <= end;) {
            const std::size_t colon = std::min(list.find(':', at), end);
            fields.push_back(list.substr(at, colon - at));
            at = colon + 1;
        }
        entries.push_back(std::move(fields));
        start = end + 1;
    }
    return entries;
}

std::string Joined(const std::vector<std::string>& fields)
{
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i)
        text += (i ? ":" : "") + fields[i];
    return text;
}

}  // namespace

bool ParseItemSelectors(const std::string& list, std::vector<ItemSelector>& selectors, std::string& error)
{
    selectors.clear();
    for (const std::vector<std::string>& fields : ListEntries(list)) {
        ItemSelector selector{fields[0], std::nullopt};
        if (fields.size() > 1)
            selector.version = Joined({fields.begin() + 1, fields.end()});
        if (selector.name.empty() || (selector.version && selector.version->empty())) {
            error = "bad entry '" + Joined(fields) + "' in --items (NAME or NAME:VERSION)";
            return false;
        }
        selectors.push_back(std::move(selector));
    }
    return true;
}

bool ParseClassItems(const std::string& list, std::vector<ClassItem>& items, std::string& error)
{
    items.clear();
    for (const std::vector<std::string>& fields : ListEntries(list)) {
        ClassItem item{fields[0], fields.size() > 1 ? fields[1] : "", fields.size() > 2 ? fields[2] : "1.0"};
        if (item.className.empty() || item.name.empty() || item.version.empty() || fields.size() > 3) {
            error = "bad entry '" + Joined(fields) + "' in --class (CLASS:NAME or CLASS:NAME:VERSION)";
            return false;
        }
        items.push_back(std::move(item));
    }
    return true;
}

bool ParseArguments(std::span<const std::string> args, ToolOptions& options, std::string& error)
{
    options = ToolOptions();
    if (args.empty()) {
        error = "no command given";
        return false;
    }
    if (std::ranges::any_of(args, IsHelp))
        return true;  // Command::Help
    if (args.size() == 1 && IsVersion(args[0])) {
        options.command = Command::Version;
        return true;
    }
    // "phone" takes a command of its own.
    std::string command = args[0];
    std::size_t first = 1;
    if (command == "phone") {
        if (args.size() < 2 || args[1].starts_with("--")) {
            error = "phone needs a command: phone init FILE";
            return false;
        }
        command += " " + args[1];
        first = 2;
    }
    const auto spec = CommandSpecs().find(command);
    if (spec == CommandSpecs().end()) {
        error = "unknown command '" + command + "'";
        return false;
    }
    options.command = spec->second.command;
    std::vector<std::string> given;
    bool haveFile = false;
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!arg.starts_with("--")) {
            if (!spec->second.positionalFile || haveFile) {
                error = "unexpected argument '" + arg + "'";
                return false;
            }
            options.file = arg;
            haveFile = true;
            continue;
        }
        if (arg == "--blank" && options.command == Command::PhoneInit) {
            if (options.blank) {
                error = "--blank given twice";
                return false;
            }
            options.blank = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        if (std::ranges::find(spec->second.options, name) == spec->second.options.end()) {
            error = "unknown option '--" + name + "' for " + command;
            return false;
        }
        if (std::ranges::find(given, name) != given.end()) {
            error = "--" + name + " given twice";
            return false;
        }
        given.push_back(name);
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size() && !args[i + 1].starts_with("--")) {
            value = args[++i];
        }
        if (!Store(options, name, value, error))
            return false;
    }
    for (const std::string& name : spec->second.required)
        if (std::ranges::find(given, name) == given.end()) {
            error = command + " needs --" + name;
            return false;
        }
    if (spec->second.positionalFile && !haveFile) {
        error = command + " needs a FILE";
        return false;
    }
    return true;
}

}  // namespace host::tool
