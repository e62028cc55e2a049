// The time a task has taken and, once some of it is done, the time it still needs at the same
// pace: "1:05" or "1:05, noch 2:10" (minutes and seconds); a time as minutes and seconds.
#pragma once

#include <chrono>
#include <string>

std::string TimeGoneAndLeft(std::chrono::seconds gone, int percentDone);

// "1:05": whole seconds as minutes and seconds.
std::string MinutesAndSeconds(long long seconds);
