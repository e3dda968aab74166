// gaugehost serve: the workbench in the browser, live on the real modules.
//
//   gaugehost serve [--modules DIR] [--port N] [--listen ADDR] [--out DIR] [--track FILE]...
//                   [--paused] [SCRIPT]

#pragma once

namespace gaugehost::serve {

// argv[0] is the program, argv[1] "serve". Returns the exit status.
int serve_main(int argc, char** argv);

}  // namespace gaugehost::serve
