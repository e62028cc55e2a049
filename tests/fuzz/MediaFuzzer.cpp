// Fuzzes FFmpeg's reader as the programs use it: the input is the file, opened from a descriptor;
// where the decoder takes it, every frame is read (as integers and floats in turns) up to the
// length it states, and a seek chosen by the input's last bytes lands where asked. Every input
// must end in a song of exactly its stated length, a refusal, or a read error of the reader's
// own (std::runtime_error), never in a crash or a length that does not hold.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "media/FfmpegDecoder.h"

namespace {

void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "finding: %s\n", what);
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int descriptor = memfd_create("media", MFD_CLOEXEC);
    if (descriptor < 0 || (size > 0 && write(descriptor, data, size) != static_cast<ssize_t>(size)))
        abort();
    std::string why;
    const auto decoder = OpenFfmpegDecoder(descriptor, why);
    if (decoder) {
        const MediaStreamInfo& info = decoder->info();
        Check(info.rate > 0 && info.channels > 0 && info.frames >= 0, "an impossible stream");
        const auto channels = static_cast<std::size_t>(info.channels);
        std::vector<int32_t> ints(4096 * channels);
        std::vector<float> floats(ints.size());
        try {
            int64_t read = 0;
            for (bool integers = true;; integers = !integers) {
                const int64_t got = integers ? decoder->Read(ints.data(), 4096)
                                             : decoder->Read(floats.data(), 4096);
                Check(got >= 0 && got <= 4096, "a read beyond what was asked");
                read += got;
                if (got < 4096) break;
            }
            Check(read == info.frames, "a length other than the one stated");
            if (size >= 2 && info.frames > 0) {
                const int64_t to = (data[size - 1] * 256 + data[size - 2]) % (info.frames + 1);
                if (decoder->Seek(to)) {
                    int64_t rest = 0;
                    for (int64_t got; (got = decoder->Read(floats.data(), 4096)) > 0;) rest += got;
                    Check(rest == info.frames - to, "a seek that did not land where asked");
                }
            }
        } catch (const std::runtime_error&) {
            // the reader's own refusal of a broken stream
        }
    }
    close(descriptor);
    return 0;
}
