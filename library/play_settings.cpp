#include "library/play_settings.h"

namespace {
PlaySettingsRecord S;
}

void PlaySettingsStart() { S = PlaySettingsRecord{}; }

PlaySettingsRecord& PlaySettings() { return S; }
