// A Windows test program of this build ends only once every thread of it has started. Under
// Wine, a process that ends while one of its threads is still starting can die of a segmentation
// fault after everything it had to do went well: the new thread is still registering itself when
// it is told to end, and faults without the thread state it has not yet set up. GoogleTest starts
// such a thread on Windows the first time a thread of a test program uses a trace or reports a
// failure (it watches that thread, to forget the thread's values when it ends), often just
// before the program ends.

#pragma once

// Returns once no thread of this process is still starting or ending (at once outside Windows).
void wait_until_threads_started();
