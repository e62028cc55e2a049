/*
 * Turns a source's channel layout into one PulseAudio position per channel, in the order the
 * samples are interleaved. Places stated by the file win, but only when there is exactly one for
 * each channel; otherwise a single channel is mono and larger counts get a standard order chosen
 * by the container. Channels without a known place get auxiliary positions, so the result is as
 * long as the channel count. Nothing is kept between calls but a constant lookup table.
 */
#include "playback/Speakers.h"

#include <sndfile.h>

#include <algorithm>
#include <map>

namespace {

constexpr pa_channel_position_t FL = PA_CHANNEL_POSITION_FRONT_LEFT;
constexpr pa_channel_position_t FR = PA_CHANNEL_POSITION_FRONT_RIGHT;
constexpr pa_channel_position_t FC = PA_CHANNEL_POSITION_FRONT_CENTER;
constexpr pa_channel_position_t LFE = PA_CHANNEL_POSITION_LFE;
constexpr pa_channel_position_t RL = PA_CHANNEL_POSITION_REAR_LEFT;
constexpr pa_channel_position_t RR = PA_CHANNEL_POSITION_REAR_RIGHT;
constexpr pa_channel_position_t RC = PA_CHANNEL_POSITION_REAR_CENTER;
constexpr pa_channel_position_t SL = PA_CHANNEL_POSITION_SIDE_LEFT;
constexpr pa_channel_position_t SR = PA_CHANNEL_POSITION_SIDE_RIGHT;

using Order = std::vector<pa_channel_position_t>;

pa_channel_position_t Auxiliary(int n) {
    // The server has 32 auxiliary positions, so numbers wrap round: channel 5 gives AUX5, channel
    // 33 gives AUX1.
    return static_cast<pa_channel_position_t>(PA_CHANNEL_POSITION_AUX0 + n % 32);
}

// libsndfile's names of places as the server's; what it cannot place is auxiliary.
pa_channel_position_t Stated(int place, int channel) {
    static const std::map<int, pa_channel_position_t> places = {
        {SF_CHANNEL_MAP_MONO, PA_CHANNEL_POSITION_MONO},
        {SF_CHANNEL_MAP_LEFT, FL},
        {SF_CHANNEL_MAP_RIGHT, FR},
        {SF_CHANNEL_MAP_CENTER, FC},
        {SF_CHANNEL_MAP_FRONT_LEFT, FL},
        {SF_CHANNEL_MAP_FRONT_RIGHT, FR},
        {SF_CHANNEL_MAP_FRONT_CENTER, FC},
        {SF_CHANNEL_MAP_REAR_CENTER, RC},
        {SF_CHANNEL_MAP_REAR_LEFT, RL},
        {SF_CHANNEL_MAP_REAR_RIGHT, RR},
        {SF_CHANNEL_MAP_LFE, LFE},
        {SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER, PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER},
        {SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER, PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER},
        {SF_CHANNEL_MAP_SIDE_LEFT, SL},
        {SF_CHANNEL_MAP_SIDE_RIGHT, SR},
        {SF_CHANNEL_MAP_TOP_CENTER, PA_CHANNEL_POSITION_TOP_CENTER},
        {SF_CHANNEL_MAP_TOP_FRONT_LEFT, PA_CHANNEL_POSITION_TOP_FRONT_LEFT},
        {SF_CHANNEL_MAP_TOP_FRONT_RIGHT, PA_CHANNEL_POSITION_TOP_FRONT_RIGHT},
        {SF_CHANNEL_MAP_TOP_FRONT_CENTER, PA_CHANNEL_POSITION_TOP_FRONT_CENTER},
        {SF_CHANNEL_MAP_TOP_REAR_LEFT, PA_CHANNEL_POSITION_TOP_REAR_LEFT},
        {SF_CHANNEL_MAP_TOP_REAR_RIGHT, PA_CHANNEL_POSITION_TOP_REAR_RIGHT},
        {SF_CHANNEL_MAP_TOP_REAR_CENTER, PA_CHANNEL_POSITION_TOP_REAR_CENTER},
    };
    const auto found = places.find(place);
    // The fallback is numbered by the channel and not by the place, so that two channels with
    // unknown places stay apart.
    return found != places.end() ? found->second : Auxiliary(channel);
}

// More channels than the server's map holds are auxiliary ones too.
Order Extended(pa_channel_map_def_t order, int channels) {
    pa_channel_map map;
    // A pa_channel_map has room for PA_CHANNELS_MAX (32) positions, so the count is capped here
    // and the loop below adds the rest: of 40 channels, the last eight become AUX0 to AUX7.
    pa_channel_map_init_extend(
        &map, static_cast<unsigned>(std::min(channels, static_cast<int>(PA_CHANNELS_MAX))), order);
    Order speakers(map.map, map.map + map.channels);
    for (int c = static_cast<int>(speakers.size()); c < channels; ++c)
        speakers.push_back(Auxiliary(c));
    return speakers;
}

}  // namespace

std::vector<pa_channel_position_t> SpeakersOf(int format, int channels,
                                              const std::vector<int>& stated) {
    if (channels <= 0) return {};
    // An empty or mismatched list cannot be matched to the channels, so it is passed over as a
    // whole.
    if (stated.size() == static_cast<std::size_t>(channels)) {
        Order speakers;
        for (int c = 0; c < channels; ++c) speakers.push_back(Stated(stated[c], c));
        return speakers;
    }
    if (channels == 1) return {PA_CHANNEL_POSITION_MONO};
    // The mask leaves only the container type, so that AIFF is recognised whatever its sample
    // encoding; other containers take the WAVEEX order.
    Order speakers = Extended(
        (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF ? PA_CHANNEL_MAP_AIFF : PA_CHANNEL_MAP_WAVEEX,
        channels);
    // One invalid position would make libpulse reject the whole map.
    for (int c = 0; c < channels; ++c)
        if (speakers[c] == PA_CHANNEL_POSITION_INVALID) speakers[c] = Auxiliary(c);
    return speakers;
}
