// Which frames of a vector run must be made again one at a time: the exact path's and the
// general path's vector forms mark the samples near a rounding tie and the frames of long
// fractions the same way. What a frame is, and how it is made again, is the run's.
#pragma once

// For the vector forms, up to 8 frames: bit 2i set for each frame i whose left or right sample
// (bits 2i, 2i + 1 of sampleTies) is near a tie and whose fraction is long (bit i of
// longFractions). Integer operations, which leave the vector units to the frames.
inline unsigned NearTiesOfLongFractions(unsigned sampleTies, unsigned longFractions) {
    unsigned spread = longFractions & 0xFF;  // bit i to bit 2i
    spread = (spread | spread << 4) & 0x0F0F;
    spread = (spread | spread << 2) & 0x3333;
    spread = (spread | spread << 1) & 0x5555;
    return (sampleTies | sampleTies >> 1) & spread;
}
