// Code page 437, the character set of the door's texts and the host's files,
// shown on a Linux terminal whose locale is UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Bytes below 128 stay as they are (control bytes keep their terminal meaning
// in a stream); 128 to 255 become their UTF-8 characters.
std::string Cp437ToUtf8(std::string_view bytes);
// Decodes UTF-8 text into code page 437 (the inverse of Cp437ToUtf8); a
// malformed sequence is one "?".
std::string Utf8ToCp437(std::string_view text);
// Appends the glyph of one screen cell: control bytes 1-31 and 127 as the
// symbols the PC shows for them, NUL as a blank.
void AppendCp437Glyph(std::string& out, unsigned char c);
// True if the process's locale (LC_ALL, LC_CTYPE, LANG, the first one set)
// names UTF-8.
bool LocaleIsUtf8();

}  // namespace platform
