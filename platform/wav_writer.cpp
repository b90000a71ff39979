#include "platform/wav_writer.h"

#include <algorithm>
#include <array>

namespace {
// Canonical RIFF/WAVE layout: a 44-byte header, then the PCM data.
constexpr long RiffSizeOffset = 4;
constexpr long DataSizeOffset = 40;
constexpr uint32_t HeaderBytes = 44;
constexpr uint16_t BytesPerSample = 2;
// The RIFF size field is 32 bits: the data stops growing where it would overflow.
constexpr uint32_t MaxSamples = (0xFFFFFFFFu - HeaderBytes) / BytesPerSample;

void PutLe(uint8_t* at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

[[nodiscard]] bool WriteSize(std::FILE* file, long offset, uint32_t value)
{
    uint8_t bytes[4];
    PutLe(bytes, value, 4);
    return std::fseek(file, offset, SEEK_SET) == 0 && std::fwrite(bytes, 1, 4, file) == 4;
}

// Brings both size fields up to date and pushes everything to the kernel, so
// that the file on disk is a complete WAV after every append.
void UpdateSizes(WavWriter& wav)
{
    const uint32_t dataBytes = wav.samplesWritten * BytesPerSample;
    if (std::fflush(wav.file) != 0) return;
    if (!WriteSize(wav.file, RiffSizeOffset, HeaderBytes - 8 + dataBytes)) return;
    if (!WriteSize(wav.file, DataSizeOffset, dataBytes)) return;
    std::fflush(wav.file);
    std::fseek(wav.file, 0, SEEK_END);
}
}  // namespace

bool WavOpen(WavWriter& wav, const char* path, uint32_t sampleRate)
{
    wav.file = std::fopen(path, "wb");
    if (wav.file == nullptr) return false;
    wav.sampleRate = sampleRate;
    wav.samplesWritten = 0;

    std::array<uint8_t, HeaderBytes> header{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E',
                                            'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0};  // PCM, mono
    PutLe(&header[24], sampleRate, 4);
    PutLe(&header[28], sampleRate * BytesPerSample, 4);  // bytes per second
    PutLe(&header[32], BytesPerSample, 2);               // block align
    PutLe(&header[34], 16, 2);                           // bits per sample
    header[36] = 'd', header[37] = 'a', header[38] = 't', header[39] = 'a';
    PutLe(&header[4], HeaderBytes - 8, 4);
    if (std::fwrite(header.data(), 1, header.size(), wav.file) != header.size() || std::fflush(wav.file) != 0) {
        WavClose(wav);
        return false;
    }
    return true;
}

void WavAppend(WavWriter& wav, const int16_t* samples, size_t count)
{
    if (wav.file == nullptr) return;
    if (count > MaxSamples - wav.samplesWritten) count = MaxSamples - wav.samplesWritten;
    if (count == 0) return;
    std::array<uint8_t, 1024> bytes;
    size_t done = 0;
    while (done < count) {
        const size_t chunk = std::min(count - done, bytes.size() / BytesPerSample);
        for (size_t i = 0; i < chunk; ++i) PutLe(&bytes[i * BytesPerSample], static_cast<uint16_t>(samples[done + i]), 2);
        const size_t written = std::fwrite(bytes.data(), BytesPerSample, chunk, wav.file);
        wav.samplesWritten += static_cast<uint32_t>(written);
        if (written != chunk) break;
        done += chunk;
    }
    UpdateSizes(wav);
}

void WavClose(WavWriter& wav)
{
    if (wav.file == nullptr) return;
    std::fclose(wav.file);
    wav.file = nullptr;
}
