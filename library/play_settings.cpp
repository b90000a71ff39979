#include "library/play_settings.h"

namespace {
PlaySettingsRecord S;
}

PlaySettingsRecord& PlaySettings() { return S; }
