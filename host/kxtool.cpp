// kxtool: the command line of the host (see kxtool --help).
#include <string>
#include <vector>

#include "host/kxtool_commands.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    return host::tool::Main(args);
}
