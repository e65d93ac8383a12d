// Runs the built kxtool as a user does, with its output and exit status.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace kxtooltest {

struct ToolRun {
    int status = -1;  // the exit status; -1 when kxtool ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

// How kxtool is run beyond its arguments.
struct ToolSetup {
    std::optional<std::string> registry;  // KX_REGISTRY; unset by default, so kxtool takes its own
    // Further variables of the environment: set to the value, or removed for none.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    std::string program;       // another kxtool than the one beside the test program
    std::string standardOut;   // a file or device for standard output instead of a capture
    rlim_t fileSizeLimit = RLIM_INFINITY;
    std::optional<mode_t> umask;  // the test's own by default
    // KX_VIRTUAL_CLOCK=1: the phone's pauses and time-outs take no real time, as in every test.
    bool virtualClock = true;
    // Sees each line of standard error (without its line feed) as kxtool writes it, with
    // kxtool's process id, so that a test can act at a chosen moment of the run.
    std::function<void(pid_t, const std::string&)> onErrorLine;
};

// Reads standard error through `pipe` until kxtool closes it, giving each line to `onLine`.
inline std::string ReadErrorLines(int pipe, pid_t pid, const std::function<void(pid_t, const std::string&)>& onLine)
{
    std::string all;
    std::size_t lineStart = 0;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipe, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        all.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = all.find('\n', lineStart)) != std::string::npos; lineStart = end + 1)
            onLine(pid, all.substr(lineStart, end - lineStart));
    }
    ::close(pipe);
    return all;
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The lines of a text, each without its line feed.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

inline ToolRun RunKxtool(const std::vector<std::string>& args, const ToolSetup& setup)
{
    test_support::TempFolder folder;
    const std::string program =
        setup.program.empty() ? (test_support::program_folder() / "kxtool").string() : setup.program;
    auto overridden = [&](const char* variable) {
        const std::string text = variable;
        const std::string name = text.substr(0, text.find('='));
        if (name == "KX_REGISTRY" || name == "KX_VIRTUAL_CLOCK")
            return true;
        for (const auto& [set, value] : setup.environment)
            if (set == name)
                return true;
        return false;
    };
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable)
        if (!overridden(*variable))
            environment.emplace_back(*variable);
    if (setup.registry)
        environment.push_back("KX_REGISTRY=" + *setup.registry);
    if (setup.virtualClock && std::ranges::none_of(setup.environment, [](const auto& v) { return v.first == "KX_VIRTUAL_CLOCK"; }))
        environment.push_back("KX_VIRTUAL_CLOCK=1");
    for (const auto& [name, value] : setup.environment)
        if (value)
            environment.push_back(name + "=" + *value);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    const std::string out = setup.standardOut.empty() ? (folder.path() / "out").string() : setup.standardOut;
    const std::string err = (folder.path() / "err").string();
    ToolRun run;
    int errorPipe[2] = {-1, -1};
    if (setup.onErrorLine && ::pipe2(errorPipe, O_CLOEXEC) != 0)
        return run;
    // Only calls that are safe between fork and exec in a program with threads.
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = setup.onErrorLine ? errorPipe[1] : ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0)
            ::_exit(127);
        const struct rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
        if (setup.fileSizeLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(127);
        if (setup.umask)
            ::umask(*setup.umask);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    if (setup.onErrorLine) {
        ::close(errorPipe[1]);
        run.err = pid > 0 ? ReadErrorLines(errorPipe[0], pid, setup.onErrorLine) : (::close(errorPipe[0]), "");
    }
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status))
            run.status = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            run.signal = WTERMSIG(status);
    }
    if (setup.standardOut.empty())
        run.out = ReadFile(out);
    if (!setup.onErrorLine)
        run.err = ReadFile(err);
    return run;
}

// kxtool from beside the test program, with KX_REGISTRY as given (unset by default, so that
// kxtool takes the registry file beside itself).
inline ToolRun RunKxtool(const std::vector<std::string>& args, const std::optional<std::string>& registry = std::nullopt)
{
    return RunKxtool(args, ToolSetup{registry});
}

}  // namespace kxtooltest
