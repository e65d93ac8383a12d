// kxtool's commands: list, backup, restore, show and install.
#pragma once

#include <span>
#include <string>

namespace host::tool {

// Runs kxtool with the arguments after the program name; answers the exit status.
int Main(std::span<const std::string> args);

// The folder of the running program, as an absolute path.
std::string ProgramFolder();

}  // namespace host::tool
