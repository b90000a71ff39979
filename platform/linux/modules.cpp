// Driver modules are shared objects loaded with dlopen.
#include <dlfcn.h>

#include <string>

#include "platform/linux/files_host.h"
#include "platform/platform.h"

void* ModuleOpen(const CountedText& path, MidiDriverEntryFn* entry)
{
    if (entry != nullptr) *entry = nullptr;
    std::string name = HostPath(path);
    if (name.empty()) return nullptr;
    // A name without a slash would be searched on the library path, not in
    // the current directory where the system means it.
    if (name.find('/') == std::string::npos) name.insert(0, "./");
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
