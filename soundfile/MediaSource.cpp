#include "soundfile/MediaSource.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "media/MediaModule.h"
#include "platform/SharedModule.h"

namespace {

namespace fs = std::filesystem;

std::string ModulePath() {
    if (const char* named = std::getenv("TEMPOLOT_MEDIA_MODULE"); named && *named) return named;
    Dl_info here{};
    if (dladdr(reinterpret_cast<void*>(&OpenMediaSource), &here) && here.dli_fname) {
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
MediaEntry Entry() {
    static std::once_flag once;
    static MediaEntry entry = nullptr;
    std::call_once(once, [] {
        try {
            static SharedModule module(ModulePath());
            entry = reinterpret_cast<MediaEntry>(module.Symbol(kMediaEntry));
        } catch (const std::exception&) {
            entry = nullptr;  // a program without it reads what libsndfile reads
        }
    });
    return entry;
}

}  // namespace

std::unique_ptr<MediaDecoder> OpenMediaSource(int descriptor, std::string& why) {
    const MediaEntry entry = Entry();
    if (!entry) return nullptr;
    std::string reason;
    auto decoder = entry(descriptor, reason);
    if (!decoder && !reason.empty()) why = reason;
    return decoder;
}
