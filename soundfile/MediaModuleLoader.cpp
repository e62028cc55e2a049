/*
 * Finds the media module, opens it at the first symbol lookup and answers later lookups from the
 * same handle. Failure to load or to find a symbol reaches the caller as a null pointer, not an
 * exception.
 */
#include "soundfile/MediaModuleLoader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "media/MediaModule.h"
#include "platform/SharedModule.h"

namespace {

namespace fs = std::filesystem;

std::string ModulePath() {
    // An empty variable counts as unset.
    if (const char* named = std::getenv("TEMPOLOT_MEDIA_MODULE"); named && *named) return named;
    Dl_info here{};
    // The address of a function from this file tells which binary holds this code; only a shared
    // library looks beside itself, a program goes on to the path below.
    if (dladdr(reinterpret_cast<void*>(&MediaModuleSymbol), &here) && here.dli_fname) {
        const fs::path beside = fs::path(here.dli_fname).parent_path() / kMediaModuleName;
        std::error_code ignored;
        if (fs::path(here.dli_fname).extension() == ".so" && fs::exists(beside, ignored))
            return beside;
    }
    std::error_code unknown;
    const fs::path program = fs::read_symlink("/proc/self/exe", unknown);
    return (program.parent_path() / TEMPOLOT_MODULE_DIR / kMediaModuleName).lexically_normal();
}

// Loaded once, on first need, for the program's life; none where it cannot be.
const SharedModule* Module() {
    static std::once_flag once;
    static std::unique_ptr<SharedModule> module;
    // The exception is caught inside the call, since one leaving it would keep the flag unset and
    // make the next lookup try again.
    std::call_once(once, [] {
        try {
            module = std::make_unique<SharedModule>(ModulePath());
        } catch (const std::exception&) {
            module.reset();  // a program without it reads and writes what libsndfile does
        }
    });
    return module.get();
}

}  // namespace

void* MediaModuleSymbol(const char* name) {
    const SharedModule* module = Module();
    if (!module) return nullptr;
    try {
        return module->Symbol(name);
    } catch (const std::exception&) {
        return nullptr;
    }
}
