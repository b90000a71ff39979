// Driver modules are shared objects loaded with dlopen.
#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/linux/files_host.h"
#include "platform/platform.h"

namespace {
// Owned by the user or root, and not writable by others: only they can have
// put it there or change it.
bool OwnedAndKept(const struct stat& status)
{
    return (status.st_uid == getuid() || status.st_uid == 0) && (status.st_mode & S_IWOTH) == 0;
}

bool FolderKept(const std::string& file)
{
    const size_t slash = file.rfind('/');
    const std::string folder = slash == 0 ? "/" : file.substr(0, slash);
    struct stat status {};
    return stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && OwnedAndKept(status);
}

// Loading a module runs its code: a file that another user could have put in
// place (a world-writable folder, the current directory of a root shell) is
// no driver. The folder the name is in and the one the file really is in
// (behind a symbolic link) are both checked.
bool TrustedModuleFile(const std::string& name)
{
    char real[PATH_MAX];
    struct stat status {};
    return realpath(name.c_str(), real) != nullptr && stat(real, &status) == 0 && S_ISREG(status.st_mode) &&
           OwnedAndKept(status) && FolderKept(real) && FolderKept(name);
}
}  // namespace

void* ModuleOpen(const CountedText& path, MidiDriverEntryFn* entry)
{
    if (entry != nullptr) *entry = nullptr;
    std::string name = HostPath(path);
    if (name.empty()) return nullptr;
    // A name without a slash would be searched on the library path, not in
    // the current directory where the system means it.
    if (name.find('/') == std::string::npos) name.insert(0, "./");
    if (!TrustedModuleFile(name)) return nullptr;
    void* module = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return nullptr;
    void* symbol = dlsym(module, "MidiDriverEntry");
    if (symbol == nullptr) {
        dlclose(module);
        return nullptr;
    }
    // POSIX guarantees that dlsym's object pointer converts to the function's type.
    if (entry != nullptr) *entry = reinterpret_cast<MidiDriverEntryFn>(symbol);
    return module;
}

void ModuleClose(void* module)
{
    if (module != nullptr) dlclose(module);
}
