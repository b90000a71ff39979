// The program's identity strings, shown by the usage text and the listing.
#pragma once
#include "text/counted_text.h"

// Start-up step: empties the identity strings and fills BuildTags.
void BuildTagsStart();
// Sets ProgramName and VersionText (after BuildTagsStart).
void IdentityStart();

[[nodiscard]] const CountedText& ProgramName();  // "TIRALO"
[[nodiscard]] const CountedText& VersionText();  // " 8.01" + BuildStamp + BuildTags, 27 characters
[[nodiscard]] CountedText BuildStamp();          // a blank, six digits, two capitals
[[nodiscard]] const CountedText& BuildTags();    // 13 characters
