// Runs the built kxtool as a user does, with its output and exit status.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/test_support.h"

// POSIX has the program declare this variable itself.
extern char** environ;

namespace kxtooltest {

// The status stays -1 when the program could not be started or did not exit by itself, so no real
// exit status, 0 to 255, can be mistaken for that.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, not an error.
inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// kxtool from beside the test program, with KX_REGISTRY as given (unset by default, so that
// kxtool takes the registry file beside itself).
inline ToolRun RunKxtool(const std::vector<std::string>& args, const std::optional<std::string>& registry = std::nullopt)
{
    test_support::TempFolder folder;
    const std::string program = (test_support::program_folder() / "kxtool").string();
    // A copy of the caller's environment without KX_REGISTRY. The 12 characters compared include
    // the equals sign, so a longer name with the same beginning is kept.
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "KX_REGISTRY=", 12) != 0)
            environment.emplace_back(*variable);
    if (registry)
        environment.push_back("KX_REGISTRY=" + *registry);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Filled only once the environment is complete, because the pointers lead into its strings,
    // and a growing vector would move them.
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    const std::string out = (folder.path() / "out").string();
    const std::string err = (folder.path() / "err").string();
    // Output goes to files and not to pipes, so a long output cannot block the program while
    // waitpid waits for it.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ToolRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            run.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
}

}  // namespace kxtooltest
