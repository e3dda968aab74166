// Compiled by the ReadoutFormat tests with READOUT_FORMAT defined to the format tried: the
// frame's reader of readout formats and corvane's table of row formats each take it at compile
// time, as a readout's record does.

#include "recorder/readout.h"

constexpr TextFormat kRead = text_format(READOUT_FORMAT);
constexpr corvane::Format kRowFormat{READOUT_FORMAT};
