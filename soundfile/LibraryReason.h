// Why libsndfile refused, in German for the user's messages: its error code said in German, its
// own English words after it where they say more than the code does.
#pragma once

#include <string>

std::string SndfileReason(int code, const std::string& words);
