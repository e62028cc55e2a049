// What makes the frames a player plays, from its feed at speed ratio q + 1: the pitch following
// (SpeedRender) or kept (KeptPitchRender). Frames come as floats in the source's units.
#pragma once

#include <cstdint>

class FrameRender {
public:
    virtual ~FrameRender() = default;

    virtual void SetQ(double q) = 0;
    // `count` frames into `out`: first as many of the song as there are, which it returns; then
    // silence, where the feed has not decoded the next ones yet or the song has ended.
    virtual int64_t Render(float* out, int64_t count) = 0;
    // The source frame of the next frame given out.
    virtual int64_t position() const = 0;
    // Whether all of the source has been given out.
    virtual bool done() const = 0;
};
