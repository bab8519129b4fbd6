// Bytes shown as text on one line, so that no byte of a file or a file name
// can move the cursor, end the line or pass for another: network-check's
// findings, its pictures and its replay all show bytes this way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace net {

// Printable ASCII as it is, the backslash doubled; tab, line feed and
// carriage return as \t, \n and \r; every other byte as \xHH, two
// upper-case hexadecimal digits.  `quote`, when not 0, gets a backslash in
// front too, for text shown inside that quote.
std::string escape_bytes(std::string_view bytes, char quote = 0);

// The letter that follows a backslash for byte in both the escapes above
// and JSON's: t, n and r, the backslash itself, and quote when it is not 0;
// 0 when byte has none.
char backslash_letter(unsigned char byte, char quote = 0);

// A byte appended as two hexadecimal digits, in the case the form it is
// written in uses: upper for the escapes above and a URI's, lower for
// JSON's.
enum class HexCase { UPPER, LOWER };
void put_hex_byte(std::string& text, unsigned char byte, HexCase letters);

// The length of the valid UTF-8 sequence of more than one byte at the start
// of rest; 0 when none starts there (an ASCII byte, a byte that is not part
// of valid UTF-8).
size_t utf8_sequence(std::string_view rest);

// The characters of the bytes as an editor counts them: each valid UTF-8
// sequence one, and each byte that is not part of one one as well.
size_t characters(std::string_view bytes);

}  // namespace net
