// Scenario scripts: a scripted flight for the preview host.
//
// Plain text, one command a line, '#' starts a comment; a word with spaces is written in double
// quotes ("my panels/corvane.gau", with \" and \\ inside). Every command is one row of the
// command table (runner/commands.cpp): its name, its arguments, its help, and the function that
// runs it. The parser reads a line by its row's arguments, the help and the documentation's table
// are made from the rows, and the runner (runner/script_runner.h) calls the row's function, both
// for the check before the run and for the run itself.

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frame/gauge_api.h"

namespace gaugehost {

// ---- Arguments ----------------------------------------------------------------------------------

enum class ArgKind {
  kPath,       // a file name
  kName,       // a module, gauge or locale name
  kRest,       // the rest of the line, as written
  kSwitch,     // on or off
  kVariable,   // a host variable: its token, or its name (frame/host_variables.h)
  kTarget,     // a host variable, or wN for word N of the host data block
  kNumber,     // a number; inf and -inf are numbers, nan is not
  kWordIndex,  // a word of the host data block, 0 to 255
  kWordValue,  // a signed 32-bit whole number
  kUpdates,    // a number of update cycles, 0 to 100000000
  kPixel,      // a pixel coordinate, -100000 to 100000
  kScale,      // a whole picture scale, 1 to 8
  kSide,       // a picture's width or height in pixels, 1 to 4096
};

// How one argument of a command is written, and so how it is read.
struct ArgRule {
  ArgKind kind;
  const char* name;               // as the usage writes it: "PATH", "VARIABLE|wN"
  bool optional = false;          // may be left out, at the end of the line
  const char* keyword = nullptr;  // an optional argument written after a word: "scale N"
  const char* ending = nullptr;   // a file name's required ending: ".png"
};

// A host variable or a data-block word.
struct Target {
  bool word = false;
  uint32_t index = 0;  // token or word index
};

// One argument as read; which members mean something depends on the kind.
struct Arg {
  bool given = false;
  std::string text;     // path, name, rest of the line
  FLOAT64 number = 0;   // number, word value
  long long whole = 0;  // updates, pixel, scale, word index
  Target target;        // variable or target
  bool on = false;      // switch
};

// ---- Commands -----------------------------------------------------------------------------------

struct Command;
class ScriptRun;

// Runs a command; on failure returns false after ScriptRun::fail.
using RunCommand = bool (*)(const Command& command, ScriptRun& run);

struct CommandRow {
  const char* name;
  std::vector<ArgRule> args;
  const char* help;
  RunCommand run;
};

// Every command, in the order the help lists them.
const std::vector<CommandRow>& command_table();
// "ramp VARIABLE|wN FROM TO N", from the row.
std::string command_usage(const CommandRow& row);
// The commands as the help shows them: a line each, usage then help.
std::string command_help();
// The commands as docs/scenario-language.md's table shows them.
std::string command_reference_markdown();
// The host variables a script may name, as docs/scenario-language.md's table shows them.
std::string variable_reference_markdown();

struct Command {
  const CommandRow* row = nullptr;
  int line = 0;
  std::vector<Arg> args;  // one per ArgRule of the row

  const Arg& arg(std::size_t i) const { return args[i]; }
};

struct Script {
  std::string path;    // as given, for messages
  std::string folder;  // where relative paths of the script start
  std::vector<Command> commands;
};

// Reads a script. On failure returns false with "PATH:LINE: expected ...".
bool parse_script(const std::string& path, const std::string& text, Script& out,
                  std::string& error);
// Reads a script from its file, line by line.
bool read_script(const std::string& path, Script& out, std::string& error);

// A host variable by name, where the list names it, else by token number; false if neither.
bool parse_variable(const std::string& word, uint32_t& token);

// Whether word is written as a data-block word, wN: 'w' followed by a digit.
bool is_word_name(std::string_view word);
// The index N of data-block word wN; false unless N is a whole number from 0 to 255.
bool parse_word_name(std::string_view word, uint32_t& index);

// A number as a script or track writes it: decimal, with an optional sign and exponent; inf and
// -inf stand for the infinities. Fails for anything else, and says "out of range" for a number
// beyond the range of a double (1e309, 1e-400), with out then the infinity or the 0 of its sign
// that it comes nearest to.
bool parse_number(std::string_view word, FLOAT64& out, std::string& problem);
// Whether parse_number takes word as a finite number: the same answer, found quicker, for a
// reader that checks a number it does not need yet.
bool is_finite_number(std::string_view word);
// A plain decimal, -ddd.ddd, whose digits make a whole number of at most 2^53, read exactly (the
// very double the general reader gives, several times quicker); false for any other text, which
// is then for the general reader.
bool read_plain_decimal(std::string_view text, FLOAT64& out);

}  // namespace gaugehost
