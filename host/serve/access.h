// Keys for a server that other machines reach. On a loopback address the workbench answers
// whoever asks with its own name (the Host check); on any other address every request carries
// a key, as a cookie the page got by trading the key of its address, or as ?key= itself:
//   - the view key: the cockpit, to watch the panel and click the gauges' own mouse areas;
//   - the control key: everything, the whole workbench.
// The keys are drawn at start from the system's random source (128 bits each), or read from a
// key file (written with new keys when it does not exist, so that they outlive a restart). They
// are compared in constant time and never written into a message: a refusal says what kind of
// key was wrong, never what it was.
//
// A client (by its address) that presents a wrong key is made to wait before its next key is
// looked at, twice as long after each wrong key in a row; while it waits its keys are not
// compared at all, so that guessing cannot go faster than the waits allow, and no server thread
// is held for it.

#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace gaugehost::serve {

// What a route asks for beyond loopback.
enum class KeyNeeded { kView, kControl };

// What a request's key allows.
enum class Grant { kNone, kView, kControl };

inline bool grant_allows(Grant grant, KeyNeeded need) {
  return grant == Grant::kControl || (grant == Grant::kView && need == KeyNeeded::kView);
}

const char* key_needed_name(KeyNeeded need);  // "view", "control"

struct AccessKeys {
  std::string view;
  std::string control;
};

constexpr std::size_t kKeyRandomBytes = 16;  // a drawn key: 128 bits, as 32 hex digits
constexpr std::size_t kShortestKey = 32;     // of a key file's keys, in characters
constexpr std::size_t kLongestKey = 256;

// Two new keys from the system's random source; false with the reason.
bool draw_keys(AccessKeys& keys, std::string& error);

// The keys of a key file, lines `view=KEY` and `control=KEY` (comments start with #). A file that
// does not exist is made, readable by its owner alone, with two keys drawn anew (`written` then
// says so). Keys are 32 to 256 characters of A-Z a-z 0-9 - . _ ~ and differ from each other. A
// refusal names the file and the line, never the line's text.
bool keys_of_file(const std::string& path, AccessKeys& keys, bool& written, std::string& error);

// Whether two keys are the same, in a time that depends on their lengths alone.
bool same_key(std::string_view a, std::string_view b);

// The key a request presents: in its query (?key=), or in the cookie the server set.
struct PresentedKey {
  std::optional<std::string> query;
  std::optional<std::string> cookie;
};

// The value of cookie `name` in a Cookie header, if it holds one.
std::optional<std::string> cookie_value(std::string_view header, std::string_view name);

class KeyGate {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kFirstWait{100};
  static constexpr std::chrono::milliseconds kLongestWait{30000};
  static constexpr std::size_t kMostClients = 4096;  // waits kept at once

  // No keys: every request is let through (a server on a loopback address).
  KeyGate() = default;
  // Keys needed; the cookie is named for the port, so that servers on other ports of the same
  // machine keep cookies of their own.
  KeyGate(AccessKeys keys, int port) { require(std::move(keys), port); }
  // The same, for a gate made before its port was known; before any request comes.
  void require(AccessKeys keys, int port);

  bool required() const { return required_; }
  const std::string& cookie_name() const { return cookie_name_; }

  struct Decision {
    Grant grant = Grant::kNone;
    int status = 200;        // 401 without a valid key, 429 while the client waits
    std::string error;       // for the refusal's {"error": ...}
    std::string key;         // "missing", "wrong" or "wait": what the page tells its user
    int retry_after = 0;     // seconds, with 429
    std::string set_cookie;  // a Set-Cookie header to send with the answer, or ""
  };
  // Lets a request in, or refuses it, for a client at `client` (its address). A valid key of the
  // query is traded for the cookie; a wrong cookie is cleared, so that a page left open across a
  // restart with new keys asks with no key from then on rather than a wrong one.
  Decision admit(const std::string& client, const PresentedKey& key, Clock::time_point now);
  // What a request's key allows, once admit() let it in.
  Grant grant_of(const PresentedKey& key) const;

 private:
  struct Waiting {
    int wrong = 0;  // wrong keys in a row
    Clock::time_point until;
  };
  Grant grant_of_key(std::string_view key) const;
  std::string cookie_header(const std::string& value, bool clear) const;
  void wrong_key(const std::string& client, Clock::time_point now);

  bool required_ = false;
  AccessKeys keys_;
  std::string cookie_name_;
  std::mutex mutex_;
  std::map<std::string, Waiting> waiting_;
};

}  // namespace gaugehost::serve
