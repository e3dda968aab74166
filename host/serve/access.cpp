/*
 * Makes or reads a server's two keys and decides for each request what its key allows.
 * keys_of_file draws keys into a new file or parses an existing one, and require hands a pair to
 * the gate. From then on admit takes each request through the same steps: no key, a wait still
 * running, the comparison, and then either a longer wait or a clean slate. The mutex covers the
 * waits alone; the keys and the required flag are read without it, so they must be set before the
 * first request.
 */
#include "access.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "host/base/files.h"
#include "host/platform/platform.h"

namespace gaugehost::serve {
namespace {

// Writes the high half of a byte first, so 0x3f becomes "3f". 16 random bytes give 32 characters,
// exactly kShortestKey, so a drawn key passes well_formed_key when its file is read again.
std::string hex_of(const unsigned char* bytes, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// None of these characters needs escaping in a URL's query, and none is a ';' that would end a
// cookie's value early, so a key travels unchanged through both.
bool key_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

bool well_formed_key(const std::string& key) {
  return key.size() >= kShortestKey && key.size() <= kLongestKey &&
         std::all_of(key.begin(), key.end(), key_character);
}

// Creates path for its owner alone, failing if it exists; writes text into it whole, or removes
// it. errno tells why it failed.
bool create_private_file(const std::string& path, const std::string& text) {
#ifdef _WIN32
  const int fd = _wopen(file_path(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                        _S_IREAD | _S_IWRITE);
#else
  // O_EXCL makes the test for an existing file and its creation one step, so of two servers
  // starting together only one creates it. The mode is given at creation, so at no moment can
  // others open the file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
#endif
  if (fd < 0) return false;
  std::size_t written = 0;
  while (written < text.size()) {
#ifdef _WIN32
    const int n = _write(fd, text.data() + written, static_cast<unsigned>(text.size() - written));
#else
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
#endif
    // A write may take fewer bytes than asked; the loop then goes on from where it stopped. Only
    // an error or a write of nothing ends it early, which the length test below notices.
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // Keeps the reason of a failed write, since the close and the remove that follow may change
  // errno.
  const int saved = errno;
#ifdef _WIN32
  const bool closed = _close(fd) == 0;
#else
  const bool closed = ::close(fd) == 0;
#endif
  // Closing can report a write that failed late, so a file counts as written only if the close
  // succeeded too.
  if (written == text.size() && closed) return true;
  std::error_code ignored;
  // A partial file left behind would be found at the next start and read as a key file, which
  // would then be refused for its missing lines.
  std::filesystem::remove(file_path(path), ignored);
  errno = saved;
  return false;
}

bool write_key_file(const std::string& path, AccessKeys& keys, std::string& error) {
  if (!draw_keys(keys, error)) return false;
  const std::string text =
      "# gaugehost serve's keys: the view key opens the cockpit, the control key the whole\n"
      "# workbench. Whoever reads this file may use them.\n"
      "view=" +
      keys.view + "\ncontrol=" + keys.control + "\n";
  if (create_private_file(path, text)) return true;
  error = "cannot write " + path + ": " + system_reason();
  return false;
}

// Reads the keys of an existing file; false with "PATH:LINE: what was expected".
bool read_key_file(const std::string& path, AccessKeys& keys, std::string& error) {
  LineReader reader;
  if (!reader.open(path, error)) return false;
  std::string line;
  while (reader.next(line)) {
    // On a blank line the search finds nothing and the whole line is erased. The next step also
    // drops a carriage return, so files with Windows line ends read the same.
    line.erase(0, line.find_first_not_of(" \t"));
    line.erase(line.find_last_not_of(" \t\r") + 1);
    if (line.empty() || line[0] == '#') continue;
    const std::size_t equals = line.find('=');
    // Without an '=' this is the whole line, so a bare "view" would pass for a name; the npos test
    // below refuses it. Blanks around the '=' are not trimmed: "view = KEY" has the name "view "
    // and is refused.
    const std::string name = line.substr(0, equals);
    std::string* key = name == "view" ? &keys.view : name == "control" ? &keys.control : nullptr;
    if (equals == std::string::npos || key == nullptr || !key->empty()) {
      error = reader.at_line("expected view=KEY or control=KEY, each once");
      return false;
    }
    *key = line.substr(equals + 1);
    // An empty value fails here as too short, so after the loop an empty key can only mean that
    // its line is absent.
    if (!well_formed_key(*key)) {
      error = reader.at_line("a key is 32 to 256 characters of A-Z a-z 0-9 - . _ ~");
      return false;
    }
  }
  // A read that broke off comes first, since it may be the very reason a key seems to be absent.
  if (!reader.error().empty()) {
    error = reader.error();
  } else if (keys.view.empty() || keys.control.empty()) {
    error = path + ": expected both a view= and a control= line";
  } else if (same_key(keys.view, keys.control)) {
    // grant_of_key lets control win when both match, so equal keys would give everyone with the
    // view key the whole workbench.
    error = path + ": the view key and the control key must differ";
  }
  return error.empty();
}

}  // namespace

const char* key_needed_name(KeyNeeded need) {
  return need == KeyNeeded::kView ? "view" : "control";
}

// One draw of 32 bytes is split in two: the first 16 make the view key, the last 16 the control
// key. If the draw fails, keys is left as it was.
bool draw_keys(AccessKeys& keys, std::string& error) {
  unsigned char bytes[2 * kKeyRandomBytes];
  if (!system_random(bytes, sizeof bytes, error)) return false;
  keys.view = hex_of(bytes, kKeyRandomBytes);
  keys.control = hex_of(bytes + kKeyRandomBytes, kKeyRandomBytes);
  return true;
}

bool keys_of_file(const std::string& path, AccessKeys& keys, bool& written, std::string& error) {
  keys = {};
  written = false;
  std::error_code ec;
  // If the file's state cannot be found out, exists gives false as well; the attempt to create it
  // then fails with a reason of its own.
  if (!std::filesystem::exists(file_path(path), ec)) {
    written = write_key_file(path, keys, error);
    if (written || errno != EEXIST) return written;
    keys = {};  // made meanwhile by another server: read it
  }
  return read_key_file(path, keys, error);
}

bool same_key(std::string_view a, std::string_view b) {
  // Every byte of the longer is looked at whatever differs, so the time says nothing of where
  // the two differ.
  const std::size_t n = std::max(a.size(), b.size());
  // Lengths count by themselves, because the shorter key is read as if padded with zero bytes:
  // "ab" and "ab" plus a zero byte would otherwise come out equal. Below, differing bits are only
  // ever added, so a later match cannot hide an earlier difference.
  unsigned difference = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    difference |= static_cast<unsigned>(x ^ y);
  }
  return difference == 0;
}

// The first cookie of that name wins, split at its first '='. For the name k, "a=1; k=x=y" gives
// "x=y", while "k=" gives an empty string rather than nullopt.
std::optional<std::string> cookie_value(std::string_view header, std::string_view name) {
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find(';', at);
    if (end == std::string_view::npos) end = header.size();
    std::string_view pair = header.substr(at, end - at);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    const std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
      return std::string(pair.substr(equals + 1));
    }
    at = end + 1;
  }
  return std::nullopt;
}

void KeyGate::require(AccessKeys keys, int port) {
  required_ = true;
  keys_ = std::move(keys);
  cookie_name_ = "gaugehost_key_" + std::to_string(port);
}

Grant KeyGate::grant_of_key(std::string_view key) const {
  // Both compared whatever the first gives, so that the time does not tell which key it is.
  const bool control = same_key(key, keys_.control);
  const bool view = same_key(key, keys_.view);
  return control ? Grant::kControl : view ? Grant::kView : Grant::kNone;
}

// A key in the query outranks the cookie, so a wrong ?key= is not rescued by a good cookie. This
// takes no lock, which lets admit call it while holding the mutex.
Grant KeyGate::grant_of(const PresentedKey& key) const {
  if (!required_) return Grant::kControl;
  if (key.query) return grant_of_key(*key.query);
  return key.cookie ? grant_of_key(*key.cookie) : Grant::kNone;
}

std::string KeyGate::cookie_header(const std::string& value, bool clear) const {
  // Kept across the browser's restarts (a cockpit started from a tablet's home screen opens its
  // address without the key), for as long as browsers keep a cookie.
  return cookie_name_ + "=" + value +
         "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" + (clear ? "0" : "34560000");
}

// The caller must hold mutex_. A client already in the map adds no entry, so room is made only for
// a new one and the map stays within kMostClients.
void KeyGate::wrong_key(const std::string& client, Clock::time_point now) {
  if (waiting_.size() >= kMostClients && waiting_.count(client) == 0) {
    // Forget the clients whose wait is over first; past that, the one whose wait ends soonest.
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      it = it->second.until <= now ? waiting_.erase(it) : std::next(it);
    }
    if (waiting_.size() >= kMostClients) {
      waiting_.erase(std::min_element(
          waiting_.begin(), waiting_.end(),
          [](const auto& a, const auto& b) { return a.second.until < b.second.until; }));
    }
  }
  // A new client starts from zero wrong keys. One whose wait is over but whose entry is still here
  // goes on from its old count.
  Waiting& w = waiting_[client];
  w.wrong = std::min(w.wrong + 1, 30);
  // The first wrong key costs 100 ms, the second 200 ms, the ninth 25.6 s; the tenth would cost
  // 51.2 s and is held to 30 s. The limit on the shift keeps the product far from overflow however
  // many wrong keys come.
  const auto wait = std::min<std::chrono::milliseconds>(
      kLongestWait, kFirstWait * (1LL << std::min(w.wrong - 1, 20)));
  w.until = now + wait;
}

KeyGate::Decision KeyGate::admit(const std::string& client, const PresentedKey& key,
                                 Clock::time_point now) {
  Decision d;
  if (!required_) {
    d.grant = Grant::kControl;
    return d;
  }
  // A request with no key is refused before the waits are looked at, so it neither starts a wait
  // nor lengthens one.
  if (!key.query && !key.cookie) {
    d.status = 401;
    d.key = "missing";
    d.error =
        "this server answers other machines with a key only: open the address with ?key= that "
        "gaugehost serve printed";
    return d;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  const auto waiting = waiting_.find(client);
  if (waiting != waiting_.end() && now < waiting->second.until) {
    // Whole seconds, rounded up: however little of the wait is left, at least one.
    const auto left = std::chrono::ceil<std::chrono::seconds>(waiting->second.until - now);
    d.status = 429;
    d.key = "wait";
    // 1200 ms left are told as 2 s, 100 ms as 1 s.
    d.retry_after = static_cast<int>(std::max<std::chrono::seconds::rep>(1, left.count()));
    d.error = "a wrong key came from this address: the next is looked at in " +
              std::to_string(d.retry_after) + " s";
    return d;
  }
  d.grant = grant_of(key);
  if (d.grant == Grant::kNone) {
    // This may erase entries of the map, so the iterator found above must not be used after it;
    // the branch returns without touching it.
    wrong_key(client, now);
    d.status = 401;
    d.key = "wrong";
    d.error =
        "the key is not valid (a server started again draws new keys): open the address gaugehost "
        "serve printed";
    // Without a query key the wrong one was the cookie. With one, the cookie was not looked at and
    // may still be good, so it is left alone.
    if (!key.query) d.set_cookie = cookie_header("", true);
    return d;
  }
  // A right key ends the row of wrong ones: the client's next mistake costs the first, shortest
  // wait again. The iterator still holds because the lock was kept since the search.
  if (waiting != waiting_.end()) waiting_.erase(waiting);
  if (key.query) d.set_cookie = cookie_header(*key.query, false);
  return d;
}

}  // namespace gaugehost::serve
