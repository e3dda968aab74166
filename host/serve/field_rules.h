// The fields a route takes, as data: each field's name, kind, range, default and whether it
// must be there. The server checks a request's fields against its route's before the handler
// runs, the handlers read them by the same rules, and the table of routes prints them: a
// field's limits are written once, here.

#pragma once

#include <string>
#include <vector>

#include "transport_requests.h"

namespace gaugehost::serve {

enum class FieldKind {
  kWhole,   // a whole number in [min, max]
  kFlag,    // true or false
  kText,    // a text of 1 to 256 bytes
  kNumber,  // a number, or "nan", "inf", "-inf"
  kSpeed,   // one of the paces' names
};

struct FieldRule {
  const char* name;
  FieldKind kind;
  bool required = false;
  long long min = 0;
  long long max = 0;
  bool has_default = false;
  long long fallback = 0;  // the value when absent, where has_default
  // The rule as the table of routes says it, where the kind and range alone do not; a whole
  // number's words stand in place of its range.
  const char* words = "";
  int path_group = 0;  // read from that group of the route's pattern rather than the query
};

// A field's rule as the table of routes prints it: "1 to 8 (default 1)".
std::string field_rule(const FieldRule& asked);
// A route's fields as the table prints them: "`gauge`; `x`, `y`: -100000 to 100000", fields
// of one rule side by side named together; then `note`, if any.
std::string fields_text(const std::vector<FieldRule>& asked_fields, const char* note);

namespace fields {

inline constexpr long long kFarthestPoint = 100000;
inline constexpr long long kLastToken = 0xFFFFFFFFLL;
inline constexpr long long kLastWord = 255;  // of the host's data block
inline constexpr long long kMaxScale = 8;
inline constexpr long long kMaxSide = 4096;  // of a frame, in pixels: the renderer's largest
inline constexpr long long kFarthestRow = 1LL << 40;
inline constexpr long long kFarthestByte = 1LL << 50;

// The developer's tools.
inline constexpr FieldRule kWatchAfter{
    "after", FieldKind::kWhole, false, 0, 1LL << 62, true, 0, "an update count (default 0)"};
inline constexpr FieldRule kWatchKey{
    "key", FieldKind::kText,
    true,  0,
    0,     false,
    0,     "`tick`, `var:NAME` or `var:TOKEN`, `word:N`, `text:module!gauge:INDEX`"};
inline constexpr FieldRule kSeriesId{"id", FieldKind::kWhole, true, 1, 1 << 30, false,
                                     0,    "a series"};
inline constexpr FieldRule kBreakpointId{"id", FieldKind::kWhole, true, 1, 1 << 30, false,
                                         0,    "a breakpoint"};
inline constexpr FieldRule kModule{
    "module", FieldKind::kText, true, 0, 0, false, 0, "a module of the modules folder"};
inline constexpr FieldRule kGauge{"gauge", FieldKind::kText, true, 0, 0, false,
                                  0,       "`module!gauge`"};
// Read from the query, where a gauge not open is told as not found.
inline constexpr FieldRule kGaugeAsked{"gauge", FieldKind::kText};
inline constexpr FieldRule kPointX{"x", FieldKind::kWhole, true, -kFarthestPoint, kFarthestPoint};
inline constexpr FieldRule kPointY{"y", FieldKind::kWhole, true, -kFarthestPoint, kFarthestPoint};
inline constexpr FieldRule kScale{"scale", FieldKind::kWhole, false, 1, kMaxScale, true, 1};
inline constexpr FieldRule kWidth{"w",
                                  FieldKind::kWhole,
                                  false,
                                  1,
                                  kMaxSide,
                                  true,
                                  0,
                                  "1 to 4096 pixels, not with `scale` (one alone keeps the "
                                  "gauge's proportions)"};
inline constexpr FieldRule kHeight{"h", FieldKind::kWhole, false, 1, kMaxSide, true,
                                   0,   kWidth.words};
inline constexpr FieldRule kPicture{"picture", FieldKind::kWhole, false, 0, 1LL << 62, true,
                                    0,         "0 or more"};
inline constexpr FieldRule kBitmapId{"ID", FieldKind::kWhole, true, 0, kLastToken, false, 0, "", 2};
inline constexpr FieldRule kToken{"token", FieldKind::kWhole, false, 1, kLastToken};
inline constexpr FieldRule kVariableName{
    "name", FieldKind::kText, false, 0, 0, false, 0, "a host variable's name, in place of `token`"};
inline constexpr FieldRule kValue{"value", FieldKind::kNumber, true};
inline constexpr FieldRule kVariableAsked{
    "token", FieldKind::kText, false, 0, 0, false, 0, "a token or a variable's name"};
inline constexpr FieldRule kWordIndex{"index", FieldKind::kWhole, true, 0, kLastWord};
inline constexpr FieldRule kWordValue{"value", FieldKind::kWhole, true, INT32_MIN, INT32_MAX};
inline constexpr FieldRule kRunning{"running", FieldKind::kFlag};
inline constexpr FieldRule kSpeed{"speed", FieldKind::kSpeed};
inline constexpr FieldRule kCount{"count", FieldKind::kWhole, false, 1, kMostSteps, true, 1};
inline constexpr FieldRule kPlaying{"playing", FieldKind::kFlag};
inline constexpr FieldRule kStep{
    "step", FieldKind::kWhole, false, -kMostSteps, kMostSteps, false, 0, "-10000 to 10000, not 0"};
inline constexpr FieldRule kRow{"row", FieldKind::kWhole, false, 0, kLastRow, false,
                                0,     "0 or more"};
inline constexpr FieldRule kSeconds{"seconds", FieldKind::kNumber, false, 0, 0, false,
                                    0,         "0 or more"};
inline constexpr FieldRule kTrackName{
    "name", FieldKind::kText, false, 0, 0, false, 0, "a file name without folders"};
inline constexpr FieldRule kTrack{"track", FieldKind::kWhole, false, 1, kLastTrack};
inline constexpr FieldRule kListen{"listen",
                                   FieldKind::kText,
                                   true,
                                   0,
                                   0,
                                   false,
                                   0,
                                   "`[ADDR:]PORT`, ADDR an IPv4 address or `localhost` (default "
                                   "127.0.0.1), PORT 0 to 65535"};
inline constexpr FieldRule kLogFrom{"from", FieldKind::kWhole, false, 0, kFarthestRow, true,
                                    0,      "a row number"};
inline constexpr FieldRule kLogAt{"at",
                                  FieldKind::kWhole,
                                  false,
                                  0,
                                  kFarthestByte,
                                  false,
                                  0,
                                  "the byte offset `next` of the page before"};
inline constexpr FieldRule kLogColumns{
    "columns", FieldKind::kText,
    false,     0,
    0,         false,
    0,         "log column names, comma-separated (default all)"};
inline constexpr FieldRule kBucketRows{"bucket_rows",
                                       FieldKind::kWhole,
                                       false,
                                       1,
                                       kFarthestRow,
                                       true,
                                       1,
                                       "the rows of a bucket the caller holds"};
inline constexpr FieldRule kBucketFrom{
    "from", FieldKind::kWhole, false, 0, kFarthestRow, true, 0, "the first bucket wanted"};

// The cockpit: a window of the panel configuration held, as many as a configuration may have.
inline constexpr long long kLastPanelWindow = 63;
inline constexpr FieldRule kPanelWindow{"window", FieldKind::kWhole, true, 0, kLastPanelWindow};

}  // namespace fields

}  // namespace gaugehost::serve
