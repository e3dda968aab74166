// Line files as every reader of the host reads them: lines up to a limit, a line handed back to
// the reader of the file's kind, and files written whole or not at all.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "host/base/files.h"
#include "host/flights/flight_source.h"
#include "support/module_path.h"
#include "support/scratch_dir.h"
#ifndef _WIN32
#include "support/file_refusals.h"
#endif

namespace {

using gaugehost::LineReader;

// The longest line is read, one byte more is refused, whether the text is in memory or read
// from a file in chunks.
TEST(LineFiles, TheLongestLineIsReadAndOneByteMoreIsRefused) {
  const std::string path = module_path("line_files_test.txt");
  const struct {
    std::size_t length;
    bool from_file;
    bool read;
  } cases[] = {
      {LineReader::kLongestLine, false, true},
      {LineReader::kLongestLine + 1, false, false},
      {LineReader::kLongestLine, true, true},
      {LineReader::kLongestLine + 1, true, false},
  };
  for (const auto& c : cases) {
    const std::string text = std::string(c.length, 'x') + "\nend\n";
    LineReader lines;
    std::string error;
    if (c.from_file) {
      std::ofstream(path, std::ios::binary) << text;
      ASSERT_TRUE(lines.open(path, error)) << error;
    } else {
      lines.open_text(path, text);
    }
    std::string line;
    EXPECT_EQ(lines.next(line), c.read) << c.length;
    if (c.read) {
      EXPECT_EQ(line.size(), c.length);
      EXPECT_TRUE(lines.next(line) && line == "end");
    } else {
      EXPECT_EQ(lines.error(), path + ":1: expected a line of at most 65536 bytes");
    }
  }
  std::remove(path.c_str());
}

// Lines of every length around the 16-byte blocks and the words of them the line end is searched
// in, some ending in CR LF, as many as cross the blocks the file is read in (64 KiB, then larger
// ones up to 1 MiB), the last without a line end: each reads back as written, from a file and
// from memory.
TEST(LineFiles, LinesOfEveryLengthReadBackAsWritten) {
  const std::string path = module_path("line_files_lengths.txt");
  std::vector<std::string> written;
  std::string text;
  for (std::size_t i = 0; text.size() < (std::size_t{3} << 20); ++i) {
    std::string line(i % 150, static_cast<char>('a' + i % 26));
    if (line.size() >= 3) line[line.size() / 2] = '\r';  // a CR inside a line stays
    written.push_back(line);
    text += line + (i % 3 == 0 ? "\r\n" : "\n");
  }
  written.push_back("no line end");
  text += written.back();
  std::ofstream(path, std::ios::binary) << text;
  for (const bool from_file : {true, false}) {
    LineReader lines;
    std::string error;
    if (from_file) {
      ASSERT_TRUE(lines.open(path, error)) << error;
    } else {
      lines.open_text(path, text);
    }
    std::string line;
    std::size_t n = 0;
    for (; lines.next(line); ++n) {
      ASSERT_LT(n, written.size());
      ASSERT_EQ(line, written[n]) << "line " << n + 1 << (from_file ? " from the file" : "");
      EXPECT_EQ(lines.line_ended(), n + 1 < written.size()) << "line " << n + 1;
    }
    EXPECT_EQ(lines.error(), "");
    EXPECT_EQ(n, written.size());
  }
  std::remove(path.c_str());
}

// A line handed back is read again, byte-order mark and line number as before.
TEST(LineFiles, ALineHandedBackIsReadAgain) {
  LineReader lines;
  lines.open_text("t.csv",
                  "\xEF\xBB\xBF"
                  "first\r\nsecond\n");
  std::string line;
  ASSERT_TRUE(lines.next(line));
  lines.unread();
  ASSERT_TRUE(lines.next(line));
  EXPECT_EQ(line, "first");
  EXPECT_EQ(lines.line_number(), 1);
  ASSERT_TRUE(lines.next(line));
  EXPECT_EQ(line, "second");
}

// Paths joined as both builds take them apart; in the Windows build a folder the system wrote,
// with backslashes, keeps them for the whole path, so that a message shows it one way.
TEST(LineFiles, PathsJoinedInTheFoldersOwnSeparator) {
#if defined(_WIN32)
  constexpr bool kWindows = true;
#else
  constexpr bool kWindows = false;
#endif
  const struct {
    const char* folder;
    const char* path;
    const char* joined;
    const char* joined_on_windows;
  } cases[] = {
      {"scenarios", "flights/a.csv", "scenarios/flights/a.csv", "scenarios/flights/a.csv"},
      {"Z:\\work\\scenarios", "flights/a.csv", "Z:\\work\\scenarios/flights/a.csv",
       "Z:\\work\\scenarios\\flights\\a.csv"},
      {"Z:\\work\\", "a.gau", "Z:\\work\\a.gau", "Z:\\work\\a.gau"},
      {"Z:\\work/mixed", "b/a.gau", "Z:\\work/mixed/b/a.gau", "Z:\\work/mixed/b/a.gau"},
      {"Z:\\work", "/abs/a.gau", "/abs/a.gau", "/abs/a.gau"},
      {"Z:\\work", "C:/abs/a.gau", "C:/abs/a.gau", "C:/abs/a.gau"},
      {"", "a.gau", "a.gau", "a.gau"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gaugehost::join_path(c.folder, c.path), kWindows ? c.joined_on_windows : c.joined)
        << c.folder << " + " << c.path;
  }
}

// A conversion that fails part of the way leaves neither the track nor its partial file.
TEST(LineFiles, AFlightThatFailsMidwayWritesNothing) {
  const std::string recording = module_path("midway_test.csv");
  const std::string track = module_path("midway_test_track.csv");
  std::ofstream(recording) << "/sim/time/elapsed-sec,/position/altitude-ft\n0,1\n1,2\n0.5,3\n";
  std::string error;
  EXPECT_FALSE(gaugehost::convert_flight(recording, track, error));
  EXPECT_EQ(error, recording + ":4: expected a sim time after 1, the one before, not 0.5");
  EXPECT_FALSE(std::filesystem::exists(track));
  EXPECT_FALSE(std::filesystem::exists(track + ".partial"));
  std::remove(recording.c_str());
}

#ifndef _WIN32
// A file written whole or not at all, on a file system that refuses what passes a size (as a full
// disk does): refused at a write, or when its last buffered bytes are written as it is kept, it
// leaves the file before it as it was and nothing beside it; with room enough it takes its place.
TEST(LineFiles, AFileWrittenWholeOrNotAtAll) {
  const ScratchDir scratch("whole-files");
  const std::string path = (scratch.path() / "chart.svg").string();
  const struct {
    const char* what;
    std::size_t bytes;
    rlim_t room;
    bool kept;
  } cases[] = {
      {"refused as it is kept, the bytes all buffered", 1000, 100, false},
      {"refused at a write, past the buffer", 1 << 20, 100, false},
      {"room enough", 1000, 1 << 20, true},
  };
  for (const auto& c : cases) {
    std::ofstream(path, std::ios::binary) << "the file before\n";
    const std::string bytes(c.bytes, 'x');
    bool kept = false;
    std::string error;
    with_room_for(c.room, [&] { kept = gaugehost::replace_file(path, bytes, error); });
    EXPECT_EQ(kept, c.kept) << c.what;
    std::ifstream in(path, std::ios::binary);
    const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(now, c.kept ? bytes : "the file before\n") << c.what;
    EXPECT_EQ(error, c.kept ? "" : "cannot write " + path + ": File too large") << c.what;
    EXPECT_FALSE(std::filesystem::exists(path + ".partial")) << c.what;
  }
}

// A recording read from a pipe is opened once: the reader that tells its kind hands it on.
TEST(LineFiles, ARecordingIsReadFromAPipe) {
  const std::string fifo = module_path("pipe_test.csv");
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    std::ofstream(fifo) << "/sim/time/elapsed-sec,/position/altitude-ft\n0,1000\n1,1010\n";
  });
  std::string error;
  const auto flight = gaugehost::open_flight(fifo, error);
  std::size_t rows = 0;
  if (flight != nullptr) {
    gaugehost::TrackRow row;
    while (flight->next(row)) ++rows;
    error = flight->error();
  }
  writer.join();
  std::remove(fifo.c_str());
  EXPECT_EQ(error, "");
  EXPECT_EQ(rows, 19u);
}
#endif

}  // namespace
