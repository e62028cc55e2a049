/*
 * For the track and then the disc, joins number and total in the number's field and erases both
 * total fields; a pair failing any check stays untouched.
 */
#include "tags/TrackTotals.h"

#include <optional>

using namespace TagLib;

namespace {

struct Count {
    const char* number;
    const char* total;
    const char* otherTotal;  // the same, as other taggers name it
};

constexpr Count kCounts[] = {{"TRACKNUMBER", "TRACKTOTAL", "TOTALTRACKS"},
                             {"DISCNUMBER", "DISCTOTAL", "TOTALDISCS"}};

bool IsWholeNumber(const String& text) {
    // An empty text would pass the loop below, and a total of "" would give "4/".
    if (text.isEmpty()) return false;
    for (const wchar_t c : text)
        if (c < L'0' || c > L'9') return false;
    return true;
}

// The field's value where it holds exactly one.
std::optional<String> SoleValue(const PropertyMap& texts, const String& key) {
    const auto found = texts.find(key);
    if (found == texts.end() || found->second.size() != 1) return std::nullopt;
    return found->second.front();
}

}  // namespace

PropertyMap WithTotalsInTheNumbers(PropertyMap texts) {
    for (const Count& count : kCounts) {
        const std::optional<String> number = SoleValue(texts, count.number);
        // The other name counts only where the first is absent: a first field with two values
        // blocks the move.
        const std::optional<String> total = texts.contains(count.total)
                                                ? SoleValue(texts, count.total)
                                                : SoleValue(texts, count.otherTotal);
        // A number already "4/10" fails on its slash, so it never becomes "4/10/10".
        if (!number || !total || !IsWholeNumber(*number) || !IsWholeNumber(*total)) continue;
        texts.replace(count.number, StringList(*number + "/" + *total));
        texts.erase(count.total);
        texts.erase(count.otherTotal);
    }
    return texts;
}
