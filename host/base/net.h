// What an address is, whatever way it is written: the one place that decides whether a server
// or the live link listens on this machine alone. "127.1", "0x7f000001" and "localhost" are the
// loopback interface as much as "127.0.0.1" is, so the decision is made on the addresses the
// system's resolver makes of the name, never on its spelling.

#pragma once

#include <string>
#include <vector>

namespace gaugehost {

// The addresses a name or a numeric address stands for, as the system's resolver gives them,
// each in its standard numeric form ("127.0.0.1", "::1"), without repeats; none for a name it
// cannot resolve.
std::vector<std::string> addresses_of(const std::string& name);

// Whether every address a name stands for is one of this machine's loopback addresses
// (127.0.0.0/8, ::1, or 127.0.0.0/8 within IPv6); false for a name that stands for none.
bool is_loopback(const std::string& name);

// Whether a name stands for the address of every interface (0.0.0.0 or ::) and for nothing else.
bool is_any_address(const std::string& name);

// The addresses of this machine's interfaces that other machines may reach it by, in numeric
// form: those of IPv4 first, then IPv6 ones other than link-local; none of the loopback ones.
std::vector<std::string> machine_addresses();

}  // namespace gaugehost
