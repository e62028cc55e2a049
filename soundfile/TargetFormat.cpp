#include "soundfile/TargetFormat.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/Refused.h"
#include "soundfile/MediaFormat.h"
#include "soundfile/SoundFileMessages.h"

using namespace soundfile_messages;

namespace {

struct ContainerTraits {
    Container container;
    const char* name;
    std::vector<const char*> extensions;
    int majorFormat;
    std::vector<int> rates;  // empty: any up to highestRate
    int mostChannels;
    int highestRate = 0;  // 0: none
};

// MP3 has its nine MPEG rates and at most two channels; Opus its five rates; the Vorbis encoder
// takes rates up to 192 kHz and FLAC up to 655,350 Hz. libsndfile's format check lets some of
// these through, and only its open or the first write fails, after the file is made.
const std::vector<ContainerTraits>& Containers() {
    static const std::vector<ContainerTraits> traits = {
        {Container::kWave, "WAV", {"wav"}, SF_FORMAT_WAV, {}, 1024},
        {Container::kAiff, "AIFF", {"aif", "aiff"}, SF_FORMAT_AIFF, {}, 1024},
        {Container::kFlac, "FLAC", {"flac"}, SF_FORMAT_FLAC, {}, 8, 655350},
        {Container::kVorbis, "Ogg Vorbis", {"ogg"}, SF_FORMAT_OGG, {}, 8, 192000},
        {Container::kOpus, "Opus", {"opus"}, SF_FORMAT_OGG, {8000, 12000, 16000, 24000, 48000}, 8},
        {Container::kMp3,
         "MP3",
         {"mp3"},
         SF_FORMAT_MPEG,
         {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000},
         2},
        // Through FFmpeg's module: Apple Lossless at any rate, AAC at its own (kAacRates).
        {Container::kMp4, "M4A", {"m4a", "mp4"}, kMediaContainer, {}, 8, 384000},
    };
    return traits;
}

const ContainerTraits& TraitsOf(Container container) {
    return *std::find_if(Containers().begin(), Containers().end(),
                         [&](const ContainerTraits& t) { return t.container == container; });
}

std::string LowerExtension(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return "";
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

int PcmEncoding(int bits, Container container) {
    switch (bits) {
        case 8:  // WAV's 8-bit samples are unsigned, everyone else's signed
            return container == Container::kWave ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
        case 16:
            return SF_FORMAT_PCM_16;
        case 24:
            return SF_FORMAT_PCM_24;
        default:
            return SF_FORMAT_PCM_32;
    }
}

std::string RateList(const std::vector<int>& rates) {
    std::string list;
    for (int rate : rates) list += (list.empty() ? "" : ", ") + std::to_string(rate);
    return list;
}

// AAC from a lossy source, at the rates it has; Apple Lossless from a lossless one, 16 bits
// where the source has no more, else 24 (the deepest it holds).
TargetFormat Mp4Format(const SourceSamples& source, int sampleRate) {
    if (source.lossy) {
        static const std::vector<int> kAacRates = {7350,  8000,  11025, 12000, 16000, 22050, 24000,
                                                   32000, 44100, 48000, 64000, 88200, 96000};
        if (std::find(kAacRates.begin(), kAacRates.end(), sampleRate) == kAacRates.end())
            throw Refused(kRateNotHeld,
                          {"M4A (AAC)", std::to_string(sampleRate), RateList(kAacRates)});
        return {kMediaContainer | kMediaLossy, SampleType::Float()};
    }
    if (source.type.kind == SampleType::Kind::kInteger && source.type.bits <= 16)
        return {kMediaContainer | SF_FORMAT_ALAC_16, SampleType::Integer(16)};
    return {kMediaContainer | SF_FORMAT_ALAC_24, SampleType::Integer(24)};
}

TargetFormat Lossless(Container container, const SourceSamples& source) {
    const int major = TraitsOf(container).majorFormat;
    if (source.lossy) return {major | SF_FORMAT_PCM_16, SampleType::Integer(16)};
    const SampleType type = source.type;
    if (container == Container::kFlac) {
        const bool fits = type.kind == SampleType::Kind::kInteger && type.bits <= 24;
        const SampleType kept = fits ? type : SampleType::Integer(24);
        return {major | PcmEncoding(kept.bits, container), kept};
    }
    switch (type.kind) {
        case SampleType::Kind::kFloat:
            return {major | SF_FORMAT_FLOAT, type};
        case SampleType::Kind::kDouble:
            return {major | SF_FORMAT_DOUBLE, type};
        default:
            return {major | PcmEncoding(type.bits, container), type};
    }
}

int BytesPerSample(const TargetFormat& format) { return format.samples.bits / 8; }

// RIFF and AIFF sizes are 32-bit; a megabyte is left for the header and the other chunks.
constexpr int64_t kLargestRiffData = (int64_t{1} << 32) - (int64_t{1} << 20);

}  // namespace

Container ContainerOf(const std::string& targetPath) {
    const std::string extension = LowerExtension(targetPath);
    for (const ContainerTraits& traits : Containers())
        for (const char* known : traits.extensions)
            if (extension == known) return traits.container;
    // Read through FFmpeg, not written: a WAV under such a name would pose as one of them. The
    // fault is the target's name, not the source.
    for (const char* readOnly : {"m4b", "m4v", "mov", "mkv", "mka", "webm", "aac"})
        if (extension == readOnly) {
            std::string name = extension;
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            throw TargetError(FillMessage(kFormatNotWritten, name));
        }
    return Container::kWave;
}

TargetFormat ChooseTargetFormat(Container container, const SourceSamples& source, int channels,
                                int sampleRate, int64_t frames) {
    const ContainerTraits& traits = TraitsOf(container);
    if (!traits.rates.empty() &&
        std::find(traits.rates.begin(), traits.rates.end(), sampleRate) == traits.rates.end())
        throw Refused(kRateNotHeld,
                      {traits.name, std::to_string(sampleRate), RateList(traits.rates)});
    if (traits.highestRate > 0 && sampleRate > traits.highestRate)
        throw Refused(kRateNotHeld, {traits.name, std::to_string(sampleRate),
                                     "bis " + std::to_string(traits.highestRate)});
    if (channels > traits.mostChannels)
        throw Refused(kChannelsNotHeld,
                      {traits.name, std::to_string(traits.mostChannels), std::to_string(channels)});
    switch (container) {
        case Container::kMp4:
            return Mp4Format(source, sampleRate);
        case Container::kVorbis:
            return {SF_FORMAT_OGG | SF_FORMAT_VORBIS, SampleType::Float()};
        case Container::kOpus:
            return {SF_FORMAT_OGG | SF_FORMAT_OPUS, SampleType::Float()};
        case Container::kMp3:
            return {SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, SampleType::Float()};
        default:
            break;
    }
    TargetFormat format = Lossless(container, source);
    // In floating point: a tiny ratio can ask for more frames than 64 bits count bytes of.
    const double dataBytes = static_cast<double>(frames) * channels * BytesPerSample(format);
    if (dataBytes > static_cast<double>(kLargestRiffData)) {
        if (container == Container::kAiff) throw Refused(kAiffTooLarge);
        if (container == Container::kWave)
            format.sndfileFormat = (format.sndfileFormat & ~SF_FORMAT_TYPEMASK) | SF_FORMAT_RF64;
    }
    return format;
}

int64_t LeastBytesOf(const TargetFormat& format, int channels, int sampleRate, int64_t frames) {
    const int type = format.sndfileFormat & SF_FORMAT_TYPEMASK;
    const bool uncompressed = type == SF_FORMAT_WAV || type == SF_FORMAT_RF64 ||
                              type == SF_FORMAT_AIFF || type == SF_FORMAT_WAVEX;
    constexpr double kLeastHeader = 44, kLeastBytesPerSecond = 1000;
    const double bytes =
        uncompressed
            ? kLeastHeader + static_cast<double>(frames) * channels * BytesPerSample(format)
            : static_cast<double>(frames) / sampleRate * kLeastBytesPerSecond;
    return bytes < 0x1p62 ? static_cast<int64_t>(bytes) : int64_t{1} << 62;
}
