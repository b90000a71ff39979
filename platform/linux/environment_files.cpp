// Environment variables and the few file operations the system needs. Names
// and values are UTF-8 on the host and code page 437 inside the system.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/linux/files_host.h"
#include "platform/platform.h"
#include "text/cp437.h"

std::string HostPath(const CountedText& path)
{
    if (path.Empty() || path.View().find('\0') != std::string_view::npos) return {};
    return Cp437ToUtf8(path.View());
}

CountedText EnvironmentValue(const char* name)
{
    const char* value = name != nullptr ? std::getenv(name) : nullptr;
    if (value == nullptr) return {};
    // Enough bytes for the 255 characters a text holds (4 bytes per character at most).
    return MakeText(Utf8ToCp437(std::string_view(value).substr(0, 4 * CountedText::Capacity)));
}

bool FileFound(const CountedText& path)
{
    const std::string name = HostPath(path);
    struct stat status {};
    return !name.empty() && stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

int FileCreate(const CountedText& path)
{
    const std::string name = HostPath(path);
    if (name.empty()) return -1;
    // O_NONBLOCK: a FIFO without a reader fails at once instead of hanging the run.
    return open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
}

bool FileWriteAt(int handle, uint32_t offset, const uint8_t* bytes, size_t count)
{
    while (count > 0) {
        const ssize_t written = pwrite(handle, bytes, count, offset);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= static_cast<size_t>(written);
        offset += static_cast<uint32_t>(written);
    }
    return true;
}

void FileClose(int handle)
{
    if (handle >= 0) close(handle);
}
