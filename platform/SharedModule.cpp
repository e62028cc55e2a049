#include "platform/SharedModule.h"

#include <dlfcn.h>

#include "platform/Exceptions.h"
#include "platform/Messages.h"

namespace {

// The loader's own reason (a missing file or library, a missing symbol) is in English and not
// for the user, but it is the one clue there is, so it follows the German text.
Exception ModuleError(const std::string& path) {
    const char* reason = dlerror();
    return Exception(FillMessage(kModuleNotLoaded, path) +
                     (reason ? std::string(" (") + reason + ")" : ""));
}

}  // namespace

SharedModule::SharedModule(const std::string& path)
    : path_(path), handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) throw ModuleError(path_);
}

void* SharedModule::Symbol(const char* name) const {
    dlerror();
    void* address = dlsym(handle_, name);
    if (!address) throw ModuleError(path_);
    return address;
}
