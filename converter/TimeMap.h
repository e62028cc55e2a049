// Source frames and the output frames they land on, for a stretch that varies along a song: the
// frames between in proportion. Frame 0 has no entry: the stretcher would take its first ratio
// from it, 0 / 0, and leave the lead-in unstretched.
#pragma once

#include <cstddef>
#include <map>

using TimeMap = std::map<std::size_t, std::size_t>;
