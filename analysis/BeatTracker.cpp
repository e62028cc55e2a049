#include "analysis/BeatTracker.h"

#include <aubio/aubio.h>

#include <stdexcept>

struct BeatTracker::Aubio {
    aubio_tempo_t* tempo;
    fvec_t* in;
    fvec_t* out;
};

BeatTracker::BeatTracker(int sampleRate)
    : aubio_(new Aubio{new_aubio_tempo("default", 2 * kHop, kHop, static_cast<uint_t>(sampleRate)),
                       new_fvec(kHop), new_fvec(1)}) {
    if (!aubio_->tempo) {
        del_fvec(aubio_->out);
        del_fvec(aubio_->in);
        throw std::runtime_error("aubio: no beat tracker for this rate");
    }
}

BeatTracker::~BeatTracker() {
    del_fvec(aubio_->out);
    del_fvec(aubio_->in);
    del_aubio_tempo(aubio_->tempo);
}

void BeatTracker::Feed(const float* samples) {
    for (int i = 0; i < kHop; ++i) aubio_->in->data[i] = samples[i];
    aubio_tempo_do(aubio_->tempo, aubio_->in, aubio_->out);
    if (aubio_->out->data[0] != 0) beats_.push_back(aubio_tempo_get_last_s(aubio_->tempo));
}
