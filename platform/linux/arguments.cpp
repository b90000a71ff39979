// The command line, kept as the system reads it.
#include <string_view>
#include <vector>

#include "platform/linux/terminal_host.h"
#include "platform/platform.h"
#include "text/command_line.h"

namespace {
struct ArgumentState {
    std::vector<CountedText> parameters;
};
ArgumentState A;
}  // namespace

void PlatformAttach(int argc, char** argv)
{
    SecureStandardDescriptors();
    std::vector<std::string_view> arguments;
    // Skips argv[0], the program's name, and stops at the first null entry or a null argv, so an
    // empty argv gives no arguments.
    for (int i = 1; i < argc && argv != nullptr && argv[i] != nullptr; ++i) arguments.emplace_back(argv[i]);
    A.parameters = SplitCommandLine(arguments);
}

int ArgumentCount() { return static_cast<int>(A.parameters.size()); }

CountedText ArgumentText(int index)
{
    // Indices are 1-based, so index 1 is the first argument after the program's name; any index
    // outside 1..count gives an empty CountedText.
    if (index < 1 || index > ArgumentCount()) return {};
    return A.parameters[static_cast<size_t>(index - 1)];
}
