/*
 * Classifies the value of TIRALO_AUDIO into an output kind, keeping the whole text and, for a wav:
 * value, the path after the prefix.
 */
#include "platform/linux/audio_setting.h"

#include <cstdlib>
#include <string_view>

AudioSetting ReadAudioSetting()
{
    constexpr std::string_view WavPrefix = "wav:";
    AudioSetting setting;
    const char* value = std::getenv("TIRALO_AUDIO");
    setting.text = value != nullptr ? value : "";
    if (setting.text.empty()) {
        setting.output = AudioOutput::Device;
    } else if (setting.text == "none") {
        setting.output = AudioOutput::None;
    } else if (setting.text.starts_with(WavPrefix)) {
        setting.output = AudioOutput::Wav;
        // For "wav:out.wav" the path is "out.wav"; a bare "wav:" leaves it empty, which the caller
        // has to reject.
        setting.path = setting.text.substr(WavPrefix.size());
    } else {
        setting.output = AudioOutput::Unknown;
    }
    return setting;
}
