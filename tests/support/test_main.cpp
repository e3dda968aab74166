// The test programs' main: GoogleTest's, ending only once every thread of the program has
// started (see threads_started.h).

#include <gtest/gtest.h>

#include "threads_started.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  wait_until_threads_started();
  return status;
}
