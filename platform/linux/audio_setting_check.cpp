// TIRALO_AUDIO is checked before anything plays: a setting that cannot be
// used ends the run at once with its reason, rather than playing into nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/linux/audio_setting.h"
#include "platform/linux/audio_sink.h"
#include "platform/linux/program_end_host.h"
#include "platform/linux/speaker_host.h"
#include "platform/platform.h"
#include "platform/wav_writer.h"

namespace {
constexpr int UnusableSettingExitCode = 2;

// Opens the output as the sink will, without changing a file: one made for
// the check is taken away again, an existing one is left as it is (a run that
// plays nothing leaves no file). A stream (a FIFO, a pipe) takes one header
// only, from the voice that plays: it is kept open for the run, so that its
// reader sees one stream. A device gets the header of an empty WAV, which
// finds a full one.
std::string WavProblem(const std::string& path)
{
    constexpr int Flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = open(path.c_str(), Flags | O_CREAT | O_EXCL, 0666);
    const bool made = fd >= 0;
    if (fd < 0 && errno == EEXIST)
        fd = open(path.c_str(), Flags | O_CREAT, 0666);  // a symbolic link may still name a new file
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0) return WavFailureText(path, errno);
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return {};
    close(fd);
    if (made) unlink(path.c_str());
    if (S_ISREG(status.st_mode)) return {};
    WavWriter wav;
    if (!WavOpen(wav, path.c_str(), AudioSampleRate)) return WavFailureText(path, wav.error);
    errno = 0;
    const bool closed = std::fclose(wav.file) == 0;
    return closed ? std::string() : WavFailureText(path, errno);
}
}  // namespace

void AudioSettingCheck()
{
    const AudioSetting setting = ReadAudioSetting();
    std::string problem;
    if (setting.output == AudioOutput::Unknown)
        problem = "TIRALO_AUDIO: '" + setting.text + "' is none of: empty, none, wav:PATH";
    else if (setting.output == AudioOutput::Wav && setting.path.empty()) problem = "TIRALO_AUDIO: wav: names no file";
    else if (setting.output == AudioOutput::Wav) problem = WavProblem(setting.path);
    if (problem.empty()) return;
    NoteRunFailure(problem, UnusableSettingExitCode);
    EndProgram(UnusableSettingExitCode);
}
