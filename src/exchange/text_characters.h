#pragma once

#include <string>
#include <string_view>

// The characters of a tune written as text, as every text reader and writer sees them: the
// file's bytes as UTF-8, a character shown in a message as the user would type it, and a
// name spelt in ASCII.

// The text of a file's bytes as UTF-8. UTF-16, known by its byte-order mark or by NULs between
// ASCII characters, is converted (into `storage`, without its byte-order mark); any other
// bytes are the text as they are.
std::string_view Utf8TextOf(std::string_view bytes, std::string& storage);

// The character that begins at byte `offset` of UTF-8 text, as a message names it: 'é' for
// one that shows, '\0' or '\t' for a control character, U+FEFF for one that shows nothing
// (a byte-order mark, a space other than the blank, a joiner), and byte 0xC3 for a byte that
// begins no character of UTF-8.
std::string ShownCharacter(std::string_view text, size_t offset);

// Whether two names are the same but for the case of their ASCII letters, as tunes, parts and
// file endings are looked up.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// The text with each letter of Latin-1 and Latin Extended-A spelt by its base letter
// ("Über" is "Uber", "ß" is "ss"); other characters stay as they are.
std::string BaseLetters(std::string_view text);
