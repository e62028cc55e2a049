// The tempi that "Anhören" plays at, read from the tempo fields' texts: a source and a target
// tempo from 1 to 1000 BPM each. Anything else (a field empty, 0, negative, not yet known) means
// the song as it is. What a window does with a text that is no number is its own business.
#pragma once

#include <optional>
#include <string>
#include <utility>

using Tempi = std::pair<double, double>;  // source, target

// Raises as "Pitch it!" does for a text that is no number at all; an empty field is none.
std::optional<Tempi> PlayedTempi(const std::string& source, const std::string& target);
// The same, but never raises: a text being typed that is no number is none.
std::optional<Tempi> TypedTempi(const std::string& source, const std::string& target);
