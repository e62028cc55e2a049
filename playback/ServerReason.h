// Why the sound server could not be used, in German, from libpulse's error code: libpulse's own
// texts are English and would stand inside a German message.
#pragma once

#include <string>

std::string ServerReason(int paError);
