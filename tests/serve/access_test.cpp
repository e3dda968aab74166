// Keys for a server beyond loopback: drawn, read from a key file or made in one, compared, traded
// for a cookie, and a client that sends wrong ones made to wait longer each time.

#include "host/serve/access.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "host/base/files.h"
#include "support/scratch_dir.h"

namespace gaugehost::serve {
namespace {

using namespace std::chrono_literals;

// Two valid 32-character keys: the first has no hex digit in it and the second mixes cases, so a
// key file is shown to take more than the lowercase hex that draw_keys makes.
const std::string kView(32, 'v');
const std::string kControl = "0123456789abcdef0123456789ABCDEF";

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(AccessKeys, DrawnKeysAre128BitsEachAndNeverTheSame) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    AccessKeys keys;
    std::string error;
    ASSERT_TRUE(draw_keys(keys, error)) << error;
    // Both keys of a pair go into the one set, so the check covers view against control as well as
    // one draw against another. Each random byte gives two hex digits.
    for (const std::string& k : {keys.view, keys.control}) {
      EXPECT_EQ(k.size(), 2 * kKeyRandomBytes);
      EXPECT_EQ(k.find_first_not_of("0123456789abcdef"), std::string::npos) << k;
      EXPECT_TRUE(seen.insert(k).second) << "a key drawn twice";
    }
  }
}

TEST(AccessKeys, AKeyFileNotThereIsMadeWithNewKeysAndReadTheSameAfterwards) {
  ScratchDir scratch("key-file");
  const std::string path = utf8_of(scratch.path() / "keys.txt");
  AccessKeys made;
  bool written = false;
  std::string error;
  ASSERT_TRUE(keys_of_file(path, made, written, error)) << error;
  EXPECT_TRUE(written);
  EXPECT_NE(made.view, made.control);
#ifndef _WIN32
  // Compares all the permission bits, so anything granted to group or others fails the test along
  // with a missing owner right. Windows has no such bits to compare.
  const auto perms = std::filesystem::status(scratch.path() / "keys.txt").permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
  AccessKeys again;
  ASSERT_TRUE(keys_of_file(path, again, written, error)) << error;
  // The first call left written true, so this also shows that the second call sets it back when it
  // just reads.
  EXPECT_FALSE(written);
  EXPECT_EQ(again.view, made.view);
  EXPECT_EQ(again.control, made.control);
}

TEST(AccessKeys, AKeyFileIsReadOrRefusedByItsLineWithoutItsText) {
  // At 34 characters it is long enough to be a key, so the rows that use it whole are refused for
  // the fault they name and not for its length. Its repeated pattern lets a search for one piece
  // find even part of it in a message.
  const std::string secret = "s3cr3t-s3cr3t-s3cr3t-s3cr3t-s3cr3t";
  struct Case {
    const char* what;
    std::string text;
    const char* error;  // "" when the file is read
  };
  // Each error text gives the start or the middle of the expected message; the number after the
  // colon is the line at fault, counted from 1. Blanks around a line are dropped, as the first row
  // shows, while a blank inside a key is refused.
  const Case cases[] = {
      {"both keys, comments, blanks and CR LF",
       "# mine\r\n\r\nview=" + kView + "\r\n  control=" + kControl + "  \r\n", ""},
      {"a key too short", "view=" + secret.substr(0, 31) + "\ncontrol=" + kControl + "\n",
       ":1: a key is 32"},
      {"a key with a space", "view=" + kView + "\ncontrol=" + secret + " x\n", ":2: a key is 32"},
      {"a key with a quote", "view=\"" + secret + "\"\ncontrol=" + kControl + "\n",
       ":1: a key is 32"},
      {"a line that is no key", "view=" + kView + "\n" + secret + "\n", ":2: expected view=KEY"},
      {"an unknown name", "viewer=" + secret + "\n", ":1: expected view=KEY"},
      {"a key given twice", "view=" + kView + "\nview=" + secret + "\n", ":2: expected view=KEY"},
      {"no control key", "view=" + secret + "\n", "expected both"},
      {"the same key twice", "view=" + secret + "\ncontrol=" + secret + "\n", "must differ"},
      {"an empty file", "", "expected both"},
  };
  ScratchDir scratch("key-file");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file = scratch.path() / "keys.txt";
    // The stream is a temporary, so it is closed and its text written out by the end of this
    // statement, before keys_of_file opens the same file. Opening also empties it, so no row sees
    // the text of the row before.
    std::ofstream(file, std::ios::binary) << c.text;
    AccessKeys keys;
    // Starts as true so that the check below fails unless keys_of_file clears it, on refusal too.
    bool written = true;
    std::string error;
    const bool read = keys_of_file(utf8_of(file), keys, written, error);
    EXPECT_FALSE(written);
    EXPECT_EQ(slurp(file), c.text) << "the file was written over";
    if (std::string(c.error).empty()) {
      EXPECT_TRUE(read) << error;
      EXPECT_EQ(keys.view, kView);
      EXPECT_EQ(keys.control, kControl);
      continue;
    }
    EXPECT_FALSE(read);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(error.find("s3cr3t"), std::string::npos) << "a key in the message: " << error;
    EXPECT_EQ(error.find(kView), std::string::npos) << error;
  }
}

TEST(AccessKeys, KeysAreTheSameByEveryByteAndTheirLength) {
  struct Case {
    std::string a, b;
    bool same;
  };
  // The rows differ in length either way round, in the first byte and in the last. The strings in
  // the last row are built with a length of 3: a comparison that stopped at the NUL would call
  // them the same.
  const Case cases[] = {
      {kControl, kControl, true},
      {kControl, kControl + "0", false},
      {kControl + "0", kControl, false},
      {kControl, "", false},
      {"", "", true},
      {kControl, "1" + kControl.substr(1), false},
      {kControl, kControl.substr(0, 31) + "e", false},
      {std::string("a\0b", 3), std::string("a\0c", 3), false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(same_key(cases[i].a, cases[i].b), cases[i].same) << "row " << i;
  }
}

TEST(AccessKeys, TheCookieIsFoundByItsNameAlone) {
  struct Case {
    const char* header;
    std::optional<std::string> value;
  };
  // The name must match from its first character up to the equals sign, so 81234 does not pass for
  // 8123. A cookie with an empty value is found, as "", while a name without an equals sign counts
  // as no cookie.
  const Case cases[] = {
      {"gaugehost_key_8123=abc", "abc"},
      {"a=1; gaugehost_key_8123=abc; b=2", "abc"},
      {"gaugehost_key_81234=abc", std::nullopt},
      {"xgaugehost_key_8123=abc", std::nullopt},
      {"gaugehost_key_8123=", ""},
      {"gaugehost_key_8123", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cookie_value(c.header, "gaugehost_key_8123"), c.value) << c.header;
}

TEST(AccessKeys, WhatEachKeyAllows) {
  struct Case {
    Grant grant;
    KeyNeeded need;
    bool allowed;
  };
  // The control key covers viewing too, but not the other way round, and without a key neither is
  // allowed.
  const Case cases[] = {
      {Grant::kNone, KeyNeeded::kView, false},   {Grant::kNone, KeyNeeded::kControl, false},
      {Grant::kView, KeyNeeded::kView, true},    {Grant::kView, KeyNeeded::kControl, false},
      {Grant::kControl, KeyNeeded::kView, true}, {Grant::kControl, KeyNeeded::kControl, true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(grant_allows(cases[i].grant, cases[i].need), cases[i].allowed) << "row " << i;
  }
}

// A gate's answers to one client's requests in order, each at a time from the first: the status,
// what the key allows, and the cookie it sets (or clears).
TEST(KeyGate, KeysAreTradedForACookieAndWrongOnesMakeTheClientWaitLongerEachTime) {
  // As long as a real key, so it is refused for its bytes and not for its length.
  const std::string wrong = std::string(32, 'w');
  struct Step {
    const char* what;
    std::chrono::microseconds at;
    PresentedKey key;
    int status;
    Grant grant;
    const char* cookie;  // "" none, "set" the key's, "clear"
    int retry_after;
  };
  // The waits run like this: a wrong key at 0 ms holds until 100, the next at 100 until 300 and
  // the third at 300 until 700. Requests made during a wait do not lengthen it, and a request
  // without a key neither meets the wait nor adds to it. The right key at 700 starts the count
  // again, so the wrong one after it holds just until 800. The end of a wait is already outside
  // it. What is left is rounded up to whole seconds, so half a millisecond still gives 1.
  const Step steps[] = {
      {"no key", 0ms, {}, 401, Grant::kNone, "", 0},
      {"the view key of the address", 0ms, {kView, std::nullopt}, 200, Grant::kView, "set", 0},
      {"the view key's cookie", 0ms, {std::nullopt, kView}, 200, Grant::kView, "", 0},
      {"the control key's cookie", 0ms, {std::nullopt, kControl}, 200, Grant::kControl, "", 0},
      {"the control key of the address over the view cookie",
       0ms,
       {kControl, kView},
       200,
       Grant::kControl,
       "set",
       0},
      {"a wrong key of the address", 0ms, {wrong, std::nullopt}, 401, Grant::kNone, "", 0},
      {"the right key at once: not looked at",
       0ms,
       {std::nullopt, kControl},
       429,
       Grant::kNone,
       "",
       1},
      {"no key meanwhile: refused as any", 50ms, {}, 401, Grant::kNone, "", 0},
      {"a wrong key once the wait is over", 100ms, {wrong, std::nullopt}, 401, Grant::kNone, "", 0},
      {"the wait is twice as long", 250ms, {std::nullopt, kControl}, 429, Grant::kNone, "", 1},
      {"a wrong cookie once it is over",
       300ms,
       {std::nullopt, wrong},
       401,
       Grant::kNone,
       "clear",
       0},
      {"and four times as long", 650ms, {std::nullopt, kView}, 429, Grant::kNone, "", 1},
      {"less than a millisecond before it is over: still a second to wait",
       699500us,
       {std::nullopt, kView},
       429,
       Grant::kNone,
       "",
       1},
      {"the right key once it is over", 700ms, {std::nullopt, kView}, 200, Grant::kView, "", 0},
      {"a wrong key after a right one waits the first wait again",
       700ms,
       {wrong, std::nullopt},
       401,
       Grant::kNone,
       "",
       0},
      {"over after it", 800ms, {std::nullopt, kView}, 200, Grant::kView, "", 0},
  };
  KeyGate gate({kView, kControl}, 8123);
  const auto start = KeyGate::Clock::now();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // The time is passed in, so the steps cover 800 ms without any sleeping and fall exactly on
    // the edges of the waits.
    const KeyGate::Decision d = gate.admit("192.0.2.7", s.key, start + s.at);
    EXPECT_EQ(d.status, s.status);
    EXPECT_EQ(d.grant, s.grant);
    EXPECT_EQ(d.retry_after, s.retry_after);
    const std::string cookie = s.cookie;
    // A cookie is set when the key came in the address, hence a "set" step must have a query key
    // to dereference here. The age is 400 days in seconds, 400 * 86400.
    if (cookie == "set") {
      EXPECT_EQ(d.set_cookie, "gaugehost_key_8123=" + *s.key.query +
                                  "; Path=/; HttpOnly; SameSite=Strict; Max-Age=34560000");
    } else if (cookie == "clear") {
      // A Max-Age of 0 makes the browser drop the cookie. Just a wrong cookie gets this; a wrong
      // key in the address leaves cookies alone.
      EXPECT_EQ(d.set_cookie, "gaugehost_key_8123=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
    } else {
      EXPECT_EQ(d.set_cookie, "");
    }
    for (const std::string& k : {kView, kControl, wrong}) {
      EXPECT_EQ(d.error.find(k), std::string::npos) << "a key in the refusal: " << d.error;
    }
  }
}

TEST(KeyGate, OneClientsWrongKeysKeepNoOtherWaiting) {
  KeyGate gate({kView, kControl}, 8123);
  const auto now = KeyGate::Clock::now();
  // Twelve wrong keys in a row, each once the wait before is over: the wait stops growing at
  // the longest.
  const auto last = now + 11 * 40s;
  // An answer of 401 rather than 429 shows that the wait before was over within 40 seconds.
  // Doubling from 100 ms without a limit would give 51.2 seconds after the tenth wrong key, and
  // the eleventh would then be answered 429.
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(gate.admit("192.0.2.7", {std::string(40, 'x'), std::nullopt}, now + i * 40s).status,
              401);
  }
  EXPECT_EQ(
      gate.admit("192.0.2.7", {std::nullopt, kView}, last + KeyGate::kLongestWait - 1s).status,
      429);
  // Asked while the first client is still held back, so this passes only if waits are kept by
  // client.
  EXPECT_EQ(gate.admit("192.0.2.8", {std::nullopt, kView}, last + 1s).status, 200);
  EXPECT_EQ(gate.admit("192.0.2.7", {std::nullopt, kView}, last + KeyGate::kLongestWait).status,
            200);
}

// However many clients send wrong keys, the gate keeps a bounded number of waits: the one that
// ends soonest is forgotten for a new one.
TEST(KeyGate, TheWaitsKeptAreBounded) {
  KeyGate gate({kView, kControl}, 8123);
  const auto now = KeyGate::Clock::now();
  const PresentedKey wrong{std::string(40, 'x'), std::nullopt};
  // Runs to kMostClients inclusive, one client more than the gate keeps. The microsecond steps
  // give each wait its own end, with client 0's the soonest, so it is clear which one has to go.
  for (std::size_t i = 0; i <= KeyGate::kMostClients; ++i) {
    gate.admit("client " + std::to_string(i), wrong, now + std::chrono::microseconds(i));
  }
  const auto later = now + 50ms;
  // 50 ms is within the first wait of 100 ms, so client 0 would get 429 if the gate still knew it.
  // Its right key adds no new wait, and client 1 is therefore still held when asked next.
  EXPECT_EQ(gate.admit("client 0", {std::nullopt, kView}, later).status, 200) << "forgotten";
  EXPECT_EQ(gate.admit("client 1", {std::nullopt, kView}, later).status, 429) << "kept";
}

// A gate made without keys grants control to a request that presents nothing, so callers can use
// admit() the same way whether or not keys are in use.
TEST(KeyGate, WithoutKeysEveryRequestMayDoEverything) {
  KeyGate gate;
  EXPECT_FALSE(gate.required());
  const KeyGate::Decision d = gate.admit("127.0.0.1", {}, KeyGate::Clock::now());
  EXPECT_EQ(d.status, 200);
  EXPECT_EQ(d.grant, Grant::kControl);
}

}  // namespace
}  // namespace gaugehost::serve
