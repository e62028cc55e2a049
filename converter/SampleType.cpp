/*
 * Maps the encoding part of a libsndfile format to the sample type its decoded values need,
 * ignoring the container. The first flag is set only for the Vorbis, Opus and MPEG encodings, the
 * second only for plain PCM, floats and doubles.
 */
#include "converter/SampleType.h"

#include <sndfile.h>

namespace {

constexpr SampleType Integer(int bits) { return {SampleType::Kind::kInteger, bits}; }
constexpr SampleType kFloat{SampleType::Kind::kFloat, 32};
constexpr SampleType kDouble{SampleType::Kind::kDouble, 64};

}  // namespace

SourceSamples SourceSamplesOf(int sndfileFormat) {
    switch (sndfileFormat & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return {Integer(8), false, true};
        case SF_FORMAT_PCM_16:
            return {Integer(16), false, true};
        case SF_FORMAT_PCM_24:
            return {Integer(24), false, true};
        case SF_FORMAT_PCM_32:
            return {Integer(32), false, true};
        case SF_FORMAT_FLOAT:
            return {kFloat, false, true};
        case SF_FORMAT_DOUBLE:
            return {kDouble, false, true};
        // These codecs decode to fractional values with no integer width of their own, so they are
        // taken as floats.
        case SF_FORMAT_VORBIS:
        case SF_FORMAT_OPUS:
        case SF_FORMAT_MPEG_LAYER_I:
        case SF_FORMAT_MPEG_LAYER_II:
        case SF_FORMAT_MPEG_LAYER_III:
            return {kFloat, true, false};
        case SF_FORMAT_DPCM_8:
            return {Integer(8), false, false};
        // 20-bit samples go into the next wider type listed here, 24 bits, which holds them
        // without loss.
        case SF_FORMAT_ALAC_20:
        case SF_FORMAT_ALAC_24:
        case SF_FORMAT_DWVW_24:
            return {Integer(24), false, false};
        case SF_FORMAT_ALAC_32:
            return {Integer(32), false, false};
        default:  // A-law, mu-law, the ADPCMs, GSM, ...: 16 bits or fewer once decoded
            return {Integer(16), false, false};
    }
}
