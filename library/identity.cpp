#include "library/identity.h"

namespace {
constexpr int IdentityCapacity = 48;

// The release date of this build line and "LX" for Linux.
constexpr std::string_view BuildStampText = " 261212LX";

// The pieces of BuildTags: processor class, build tool, processor mode, an
// empty piece, and the host.
constexpr std::string_view ProcessorClass = sizeof(void*) == 8 ? " 64" : " 32";
#if defined(__clang__)
constexpr std::string_view BuildTool = "CL";
#else
constexpr std::string_view BuildTool = "GC";
#endif
constexpr std::string_view ProcessorMode = sizeof(void*) == 8 ? "LONG" : "PROT";
constexpr std::string_view HostTag = "LINX";

struct IdentityState {
    CountedText ProgramName;
    CountedText VersionText;
    CountedText BuildTags;
};
IdentityState S;
}  // namespace

void BuildTagsStart()
{
    S = IdentityState{};
    for (const std::string_view piece : {ProcessorClass, BuildTool, ProcessorMode, std::string_view{}, HostTag})
        S.BuildTags = Join(S.BuildTags, piece, IdentityCapacity);
}

void IdentityStart()
{
    S.ProgramName = MakeText("TIRALO");
    S.VersionText =
        Join(Join(MakeText(" " TIRALO_VERSION), BuildStamp(), IdentityCapacity), S.BuildTags, IdentityCapacity);
}

const CountedText& ProgramName() { return S.ProgramName; }
const CountedText& VersionText() { return S.VersionText; }
CountedText BuildStamp() { return MakeText(BuildStampText); }
const CountedText& BuildTags() { return S.BuildTags; }
