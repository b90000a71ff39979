// The 18 embedded songs as arrangement descriptions, in table order.
#pragma once
#include <vector>

#include "midi_composer.h"

[[nodiscard]] std::vector<SongSpec> EmbeddedSongSpecs();
