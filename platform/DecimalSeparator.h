// The user's decimal separator, one character in UTF-8, shared by the whole process. The full
// stop until the application sets it from the user's locale; number texts made and read
// afterwards use the new one, texts made before keep theirs.
#pragma once

#include <string>

std::string DecimalSeparator();

// Keeps the first character of separator (a whole UTF-8 sequence); an empty text means the
// full stop.
void SetDecimalSeparator(std::string separator);
