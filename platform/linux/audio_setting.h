// TIRALO_AUDIO, read the same way by the program and by the driver: unset or
// empty, the default sound device; "none", silence; "wav:PATH", a WAV file.
#pragma once
#include <string>

enum class AudioOutput { Device, None, Wav, Unknown };

struct AudioSetting {
    AudioOutput output = AudioOutput::Device;
    std::string text;  // the whole value
    std::string path;  // for Wav: what follows "wav:" (may be empty)
};

[[nodiscard]] AudioSetting ReadAudioSetting();
