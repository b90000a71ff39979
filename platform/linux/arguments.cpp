// The command line as DOS hands it over: one command tail of at most 255
// characters, split into parameters at every character of code 32 and below.
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "text/cp437.h"

namespace {
struct ArgumentState {
    std::vector<CountedText> parameters;
};
ArgumentState A;

constexpr size_t CommandTailLength = 255;  // characters kept of the joined arguments
// A UTF-8 character has at most 4 bytes, so this many bytes of an argument
// always hold its first CommandTailLength characters.
constexpr size_t ArgumentBytesUsed = 4 * CommandTailLength;
}  // namespace

void PlatformAttach(int argc, char** argv)
{
    std::string tail;  // code page 437
    for (int i = 1; i < argc && argv != nullptr && argv[i] != nullptr && tail.size() < CommandTailLength; ++i) {
        if (i > 1) tail += ' ';
        tail += Utf8ToCp437(std::string_view(argv[i]).substr(0, ArgumentBytesUsed));
    }
    if (tail.size() > CommandTailLength) tail.resize(CommandTailLength);

    A.parameters.clear();
    size_t start = 0;
    while (start < tail.size()) {
        while (start < tail.size() && static_cast<uint8_t>(tail[start]) <= 32) ++start;
        size_t end = start;
        while (end < tail.size() && static_cast<uint8_t>(tail[end]) > 32) ++end;
        if (end > start) A.parameters.push_back(MakeText(std::string_view(tail).substr(start, end - start)));
        start = end;
    }
}

int ArgumentCount() { return static_cast<int>(A.parameters.size()); }

CountedText ArgumentText(int index)
{
    if (index < 1 || index > ArgumentCount()) return {};
    return A.parameters[static_cast<size_t>(index - 1)];
}
