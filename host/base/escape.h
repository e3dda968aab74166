// Text from modules and from the user, made safe to print: a gauge's text in a dump, a file name
// or a script's word in an error message.

#pragma once

#include <string>

namespace gaugehost {

// text in double quotes, with \" and \\, and every byte outside printable ASCII as \xHH: a dump
// shows exactly the bytes a module wrote.
std::string quoted(const std::string& text);

// text with its control bytes (a NUL, a line end, an escape sequence) as \xHH, and nothing else
// changed, so that a message stays one line that a terminal shows as it is.
std::string printable(const std::string& text);

}  // namespace gaugehost
