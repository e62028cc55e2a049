/*
 * Words elapsed time as minutes and seconds, adding a remainder extrapolated linearly from the
 * percentage done.
 */
#include "platform/TimeGoneAndLeft.h"

#include <cstdio>

std::string MinutesAndSeconds(long long total) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    return text;
}

std::string TimeGoneAndLeft(std::chrono::seconds gone, int percentDone) {
    const long long seconds = gone.count();
    std::string text = MinutesAndSeconds(seconds);
    // Zero percent would divide by zero; 90 seconds at 25 percent leave 90 * 75 / 25 = 270, giving
    // "1:30, noch 4:30".
    if (percentDone > 0 && percentDone <= 100)
        text.append(", noch ").append(
            MinutesAndSeconds(seconds * (100 - percentDone) / percentDone));
    return text;
}
