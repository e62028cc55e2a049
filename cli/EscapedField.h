// A name or a value as it goes into a line of standard output that scripts split at tabs and
// newlines: a backslash, a tab, a newline and a carriage return written as C writes them in a
// string (\\, \t, \n, \r), every other control character as three octal digits (\033), so
// that a field never holds the characters that end it. Everything else, UTF-8 and bytes that
// are none alike, stays as it was: a plain name reads as it is, and `printf '%b'` or Python's
// codecs.escape_decode give any name back byte for byte.
#pragma once

#include <string>

std::string EscapedField(const std::string& text);
