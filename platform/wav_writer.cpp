#include "platform/wav_writer.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace {
// Canonical RIFF/WAVE layout: a 44-byte header, then the PCM data.
constexpr long RiffSizeOffset = 4;
constexpr long DataSizeOffset = 40;
constexpr uint32_t HeaderBytes = 44;
constexpr uint16_t BytesPerSample = 2;
// The RIFF size field is 32 bits: the data stops growing where it would overflow.
constexpr uint32_t MaxSamples = (0xFFFFFFFFu - HeaderBytes) / BytesPerSample;
// The sizes of a stream whose length is not known when the header is written,
// as SoX and FFmpeg write them to a pipe; readers take the data to its end.
constexpr uint32_t UnknownSize = 0xFFFFFFFFu;

void PutLe(uint8_t* at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Written in place, beside stdio's position: no seek, no flush.
[[nodiscard]] bool PutSize(int fd, long offset, uint32_t value)
{
    uint8_t bytes[4];
    PutLe(bytes, value, 4);
    return pwrite(fd, bytes, 4, offset) == 4;
}

// After a failed write (a full disk) the file is cut back to the whole samples
// that reached it and its sizes say so: it stays a complete WAV. Rewriting the
// header needs no new room on the disk.
void Settle(WavWriter& wav)
{
    __fpurge(wav.file);  // what stdio still holds would only fail again
    if (wav.stream) return;
    const int fd = fileno(wav.file);
    const off_t end = lseek(fd, 0, SEEK_END);
    const uint64_t data = end > static_cast<off_t>(HeaderBytes) ? static_cast<uint64_t>(end) - HeaderBytes : 0;
    const uint32_t dataBytes =
        static_cast<uint32_t>(std::min<uint64_t>(data, MaxSamples) / BytesPerSample * BytesPerSample);
    static_cast<void>(ftruncate(fd, HeaderBytes + dataBytes));
    static_cast<void>(PutSize(fd, RiffSizeOffset, HeaderBytes - 8 + dataBytes));
    static_cast<void>(PutSize(fd, DataSizeOffset, dataBytes));
    wav.samplesWritten = dataBytes / BytesPerSample;
}

void NoteError(WavWriter& wav)
{
    if (wav.error != 0) return;
    wav.error = errno != 0 ? errno : EIO;
    Settle(wav);
}

// Brings both size fields up to date and pushes everything to the kernel, so
// that the file on disk is a complete WAV after every append.
void UpdateSizes(WavWriter& wav)
{
    errno = 0;
    if (std::fflush(wav.file) != 0) return NoteError(wav);
    if (wav.stream) return;
    const uint32_t dataBytes = wav.samplesWritten * BytesPerSample;
    const int fd = fileno(wav.file);
    if (!PutSize(fd, RiffSizeOffset, HeaderBytes - 8 + dataBytes) || !PutSize(fd, DataSizeOffset, dataBytes))
        NoteError(wav);
}

// Opened without waiting for a FIFO's reader; the writes then wait as usual.
// Only a regular file is emptied: the others are streams.
[[nodiscard]] std::FILE* OpenOutput(const char* path, bool& stream)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat status {};
    const int flags = fcntl(fd, F_GETFL);
    stream = fstat(fd, &status) != 0 || !S_ISREG(status.st_mode);
    std::FILE* file = nullptr;
    if (flags != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 && (stream || ftruncate(fd, 0) == 0))
        file = fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}
}  // namespace

bool WavOpen(WavWriter& wav, const char* path, uint32_t sampleRate)
{
    wav.path = path;
    wav.error = 0;
    wav.file = OpenOutput(path, wav.stream);
    if (wav.file == nullptr) {
        wav.error = errno != 0 ? errno : EIO;
        return false;
    }
    wav.sampleRate = sampleRate;
    wav.samplesWritten = 0;

    std::array<uint8_t, HeaderBytes> header{'R', 'I', 'F', 'F', 0,  0, 0, 0, 'W', 'A', 'V', 'E',
                                            'f', 'm', 't', ' ', 16, 0, 0, 0, 1,   0,   1,   0};  // PCM, mono
    PutLe(&header[24], sampleRate, 4);
    PutLe(&header[28], sampleRate * BytesPerSample, 4);  // bytes per second
    PutLe(&header[32], BytesPerSample, 2);               // block align
    PutLe(&header[34], 16, 2);                           // bits per sample
    header[36] = 'd', header[37] = 'a', header[38] = 't', header[39] = 'a';
    PutLe(&header[4], wav.stream ? UnknownSize : HeaderBytes - 8, 4);
    if (wav.stream) PutLe(&header[40], UnknownSize, 4);
    errno = 0;
    if (std::fwrite(header.data(), 1, header.size(), wav.file) != header.size() || std::fflush(wav.file) != 0) {
        NoteError(wav);
        const int error = wav.error;
        std::fclose(wav.file);
        wav.file = nullptr;
        wav.error = error;
        return false;
    }
    return true;
}

void WavAppend(WavWriter& wav, const int16_t* samples, size_t count)
{
    // After a failure nothing more is written: the file keeps what it had.
    if (wav.file == nullptr || wav.error != 0) return;
    if (count > MaxSamples - wav.samplesWritten) count = MaxSamples - wav.samplesWritten;
    if (count == 0) return;
    std::array<uint8_t, 1024> bytes;
    size_t done = 0;
    while (done < count) {
        const size_t chunk = std::min(count - done, bytes.size() / BytesPerSample);
        for (size_t i = 0; i < chunk; ++i)
            PutLe(&bytes[i * BytesPerSample], static_cast<uint16_t>(samples[done + i]), 2);
        errno = 0;
        const size_t written = std::fwrite(bytes.data(), BytesPerSample, chunk, wav.file);
        wav.samplesWritten += static_cast<uint32_t>(written);
        if (written != chunk) {
            NoteError(wav);
            break;
        }
        done += chunk;
    }
    UpdateSizes(wav);
}

void WavClose(WavWriter& wav)
{
    if (wav.file == nullptr) return;
    errno = 0;
    if (std::fclose(wav.file) != 0) NoteError(wav);
    wav.file = nullptr;
    if (wav.error == 0) return;
    const std::string line = "tiralo: " + WavFailureText(wav.path, wav.error) + "\n";
    static_cast<void>(write(2, line.data(), line.size()));
}

std::string WavFailureText(const std::string& path, int error)
{
    // O_NONBLOCK's answer for a FIFO nobody reads.
    const char* reason = error == ENXIO ? "no process reads this FIFO" : std::strerror(error);
    return path + ": " + reason;
}
