// The HTTP library, configured once for every file of the server (its functions are inline, so
// every file must see the same settings): a deeper listen backlog than its default of 5, so that
// a burst of clients is queued rather than refused; poll() rather than select() where file
// descriptors may pass FD_SETSIZE.

#pragma once

#define CPPHTTPLIB_LISTEN_BACKLOG 128
#ifndef _WIN32
#define CPPHTTPLIB_USE_POLL
#endif
#include <httplib.h>
