/*
 * Turns the encoding part of a format code into the type its samples decode to, and whether it is
 * lossy or plain. Codes given to FFmpeg's sources go through the same switch, and PieceWriter
 * takes from `lossy` whether to clamp floats.
 */
#include "soundfile/SampleType.h"

#include <sndfile.h>

#include "soundfile/MediaFormat.h"

SourceSamples SourceSamplesOf(int sndfileFormat) {
    using T = SampleType;
    // Container and byte order are masked off, so 16-bit WAV and 16-bit AIFF give the same answer.
    switch (sndfileFormat & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return {T::Integer(8), false, true};
        case SF_FORMAT_PCM_16:
            return {T::Integer(16), false, true};
        case SF_FORMAT_PCM_24:
            return {T::Integer(24), false, true};
        case SF_FORMAT_PCM_32:
            return {T::Integer(32), false, true};
        case SF_FORMAT_FLOAT:
            return {T::Float(), false, true};
        case SF_FORMAT_DOUBLE:
            return {T::Double(), false, true};
        case SF_FORMAT_VORBIS:
        case SF_FORMAT_OPUS:
        case SF_FORMAT_MPEG_LAYER_I:
        case SF_FORMAT_MPEG_LAYER_II:
        case SF_FORMAT_MPEG_LAYER_III:
        case kMediaLossy:  // AAC and the rest through FFmpeg
            return {T::Float(), true, false};
        case SF_FORMAT_DPCM_8:
            return {T::Integer(8), false, false};
        case SF_FORMAT_ALAC_20:
        case SF_FORMAT_ALAC_24:
        case SF_FORMAT_DWVW_24:
            return {T::Integer(24), false, false};
        case SF_FORMAT_ALAC_32:
            return {T::Integer(32), false, false};
        case SF_FORMAT_ALAC_16:
            return {T::Integer(16), false, false};
        // A codec that decodes to more than 16 bits needs a case above, or it is reported as 16.
        default:  // A-law, mu-law, the ADPCMs, GSM, ...: 16 bits or fewer once decoded
            return {T::Integer(16), false, false};
    }
}
