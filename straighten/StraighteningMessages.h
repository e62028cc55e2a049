// The German messages of the straightening itself; what it reads and writes says its own.
#pragma once

namespace straightening_messages {

inline constexpr const char* kTargetTempoNotPositive =
    "Die Zielgeschwindigkeit muss positiv und endlich sein";

}  // namespace straightening_messages
