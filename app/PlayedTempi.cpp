/*
 * Reads two field texts as tempi and gives a pair only when both are in range. The two entry
 * points differ just in whether the number parser's error gets out.
 */
#include "app/PlayedTempi.h"

#include "platform/Exceptions.h"
#include "platform/TextToFloat.h"

namespace {

constexpr double kLowestTempo = 1;
constexpr double kHighestTempo = 1000;

std::optional<double> Tempo(const std::string& text) {
    if (text.find_first_not_of(' ') == std::string::npos) return std::nullopt;
    const double tempo = TextToFloat(text);
    // Written as a negated test so that NaN, which fails both comparisons, is refused too.
    if (!(tempo >= kLowestTempo && tempo <= kHighestTempo)) return std::nullopt;
    return tempo;
}

}  // namespace

std::optional<Tempi> PlayedTempi(const std::string& source, const std::string& target) {
    const std::optional<double> from = Tempo(source), to = Tempo(target);
    if (!from || !to) return std::nullopt;
    return Tempi{*from, *to};
}

std::optional<Tempi> TypedTempi(const std::string& source, const std::string& target) {
    try {
        return PlayedTempi(source, target);
    } catch (const Exception&) {
        return std::nullopt;
    }
}
