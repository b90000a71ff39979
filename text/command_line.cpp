#include "text/command_line.h"

#include <string>

#include "text/cp437.h"

namespace {
constexpr size_t CommandTailLength = 255;  // characters kept of the joined arguments
// A UTF-8 character has at most 4 bytes, so this many bytes of an argument
// always hold its first CommandTailLength characters.
constexpr size_t ArgumentBytesUsed = 4 * CommandTailLength;
}  // namespace

std::vector<CountedText> SplitCommandLine(const std::vector<std::string_view>& arguments)
{
    std::string tail;  // code page 437
    for (size_t i = 0; i < arguments.size() && tail.size() < CommandTailLength; ++i) {
        if (i > 0) tail += ' ';
        tail += Utf8ToCp437(arguments[i].substr(0, ArgumentBytesUsed));
    }
    if (tail.size() > CommandTailLength) tail.resize(CommandTailLength);

    std::vector<CountedText> parameters;
    size_t start = 0;
    while (start < tail.size()) {
        while (start < tail.size() && static_cast<uint8_t>(tail[start]) <= 32) ++start;
        size_t end = start;
        while (end < tail.size() && static_cast<uint8_t>(tail[end]) > 32) ++end;
        if (end > start) parameters.push_back(MakeText(std::string_view(tail).substr(start, end - start)));
        start = end;
    }
    return parameters;
}
