#!/usr/bin/env python3
"""Turns FlightGear's raw generic output into the recording and writes its provenance file.

    finish.py --raw RAW --protocol flightrec.xml --profile P.json --events EVENTS.json
              --command COMMAND.txt --fg-version VERSION.txt --output OUT.csv
              --provenance OUT.provenance.md

The raw file has one line per output sample and no header. The recording gets a header of
the protocol's property paths, and only the rows from the start of the profile to its end
whose sim time goes forward (FlightGear writes a few rows with the same time while it starts
up or when a frame takes no sim time).
"""

import argparse
import datetime
import json
import xml.etree.ElementTree as ET


def columns(protocol_path):
    root = ET.parse(protocol_path).getroot()
    out = []
    for chunk in root.find("generic/output").findall("chunk"):
        out.append({"node": chunk.findtext("node").strip(),
                    "desc": chunk.findtext("name").strip(),
                    "format": chunk.findtext("format").strip()})
    return out


def main():
    ap = argparse.ArgumentParser()
    for name in ("raw", "protocol", "profile", "events", "command", "fg-version", "output",
                 "provenance", "invocation"):
        ap.add_argument("--" + name, required=True)
    a = ap.parse_args()

    cols = columns(a.protocol)
    with open(a.events) as f:
        events = json.load(f)
    with open(a.profile) as f:
        profile = json.load(f)
    with open(a.command) as f:
        command = f.read().strip()
    with open(a.fg_version) as f:
        version_text = [line.rstrip() for line in f if line.strip()]
    # FG_ROOT, FG_HOME and FG_SCENERY lines name the run's own folders; the rest describes
    # the build.
    version_text = [line for line in version_text if not line.startswith(("FG_HOME", "FG_SCENERY"))]
    fg_version = next((line.split(":", 1)[1].strip() for line in version_text
                       if line.startswith("FlightGear version:")), "unknown")

    t0 = events["start_sim_sec"]
    t1 = events["end_sim_sec"]
    rows = []
    last = None
    with open(a.raw) as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            fields = line.split(",")
            if len(fields) != len(cols):
                continue
            t = float(fields[0])
            if t < t0 - 1e-6 or t > t1 + 1e-6:
                continue
            if last is not None and t <= last:
                continue
            last = t
            rows.append(line)
    if not rows:
        raise SystemExit("finish: no rows between sim %.2f s and %.2f s" % (t0, t1))

    with open(a.output, "w", newline="\n") as f:
        f.write(",".join(c["node"] for c in cols) + "\n")
        for r in rows:
            f.write(r + "\n")

    times = [float(r.split(",", 1)[0]) for r in rows]
    steps = [b - a2 for a2, b in zip(times, times[1:])]
    span = times[-1] - times[0]
    rate = (len(times) - 1) / span if span > 0 else 0.0

    first = dict(zip((c["node"] for c in cols), rows[0].split(",")))
    utc = "%02d:%02d:%02d" % (int(first["/sim/time/utc/hour"]), int(first["/sim/time/utc/minute"]),
                              int(first["/sim/time/utc/second"]))

    p = []
    p.append("# %s: %s" % (a.output.rsplit("/", 1)[-1], profile.get("title", profile.get("name"))))
    p.append("")
    p.append(profile.get("description", ""))
    p.append("")
    p.append("| | |")
    p.append("|---|---|")
    p.append("| recorded | %s |" % datetime.date.today().isoformat())
    p.append("| simulator | FlightGear %s, JSBSim flight model |" % fg_version)
    p.append("| aircraft | `c172p` (Cessna 172P Skyhawk as shipped with FlightGear's data) |")
    p.append("| profile | `scripts/flightgear/profiles/%s.json`, flown by `scripts/flightgear/fly.py` |"
             % profile.get("name"))
    p.append("| take-off | %s |" % profile.get("take-off", "no"))
    p.append("| rows | %d (plus the header line) |" % len(rows))
    p.append("| columns | %d |" % len(cols))
    p.append("| sim time | %.3f s to %.3f s (`/sim/time/elapsed-sec`), %.1f s |"
             % (times[0], times[-1], span))
    p.append("| sample rate | %.2f rows per sim second on average; steps between rows %.4f s to %.4f s "
             "(FlightGear writes the 18 Hz output on its frames, which advance in 1/120 s steps) |"
             % (rate, min(steps), max(steps)))
    p.append("| sim clock at the first row | %s UTC |" % utc)
    p.append("")
    p.append("## FlightGear")
    p.append("")
    p.append("`fgfs --version`:")
    p.append("")
    p.append("```")
    p.extend(version_text)
    p.append("```")
    p.append("")
    p.append("## Command line")
    p.append("")
    p.append("Recorded with `%s`, which ran the following (the `/tmp/record-flight.*` "
             "folder is the run's temporary work folder; `--data` points at it only so that "
             "FlightGear finds `Protocol/flightrec.xml`, a copy of `scripts/flightgear/flightrec.xml`; "
             "FG_HOME was a fresh folder in it too; the profile's `fgfs-options` come right after "
             "`--aircraft=c172p`):" % a.invocation)
    p.append("")
    p.append("```sh")
    p.append("Xvfb -displayfd 3 -screen 0 320x240x24 -nolisten tcp &")
    p.append("setsid dbus-run-session -- " + command)
    p.append("```")
    p.append("")
    p.append("## Flight profile")
    p.append("")
    p.append("Times are sim seconds: `sim` is `/sim/time/elapsed-sec` (the recording's first column), "
             "`+t` is the time since the start of the first recorded segment (the first row follows "
             "it within 1/18 s). Each segment ends when its condition is met, "
             "so the times are those this run flew.")
    p.append("")
    p.append("| sim | +t | segment | what happens | alt ft | CAS kt | hdg | bank |")
    p.append("|---:|---:|---|---|---:|---:|---:|---:|")
    for ev in events["segments"]:
        p.append("| %.2f | %.2f | %s | %s | %.0f | %.1f | %.1f | %.1f |" % (
            ev["sim_sec"], ev["sim_sec"] - t0, ev["name"], ev["note"], ev["alt_ft"],
            ev["ias_kt"], ev["hdg_deg"], ev["bank_deg"]))
    p.append("| %.2f | %.2f | end | recording ends | | | | |" % (t1, t1 - t0))
    p.append("")
    st = events.get("stats", {})
    notes = list(events.get("notes", []))
    def col(name):
        i = [c["node"] for c in cols].index(name)
        return [float(r.split(",")[i]) for r in rows]

    def span_of(name, fmt):
        def f(x):
            text = fmt % x
            return text[1:] if text.lstrip("-0.") == "" else text    # no "-0"
        lo, hi = f(min(col(name))), f(max(col(name)))
        return lo if lo == hi else lo + " to " + hi

    fuel = col("/consumables/fuel/total-fuel-gal_us")
    notes.append("altitude %s ft, calibrated airspeed %s kt, ground elevation below %s ft, engine "
                 "%s rpm; outside air %s degC, altimeter setting %s inHg; fuel used %.2f US gal"
                 % (span_of("/position/altitude-ft", "%.0f"),
                    span_of("/fdm/jsbsim/velocities/vc-kts", "%.0f"),
                    span_of("/position/ground-elev-ft", "%.0f"),
                    span_of("/engines/engine[0]/rpm", "%.0f"),
                    span_of("/environment/temperature-degc", "%.1f"),
                    span_of("/instrumentation/altimeter/setting-inhg", "%.2f"),
                    fuel[0] - fuel[-1]))
    if st:
        notes.append("greatest bank %.1f deg right and %.1f deg left; load factor (Nz) from %.2f to %.2f g "
                     "in the air; highest angle of attack %.1f deg; highest stall-horn level %.2f"
                     % (st["max_bank_right"], -st["max_bank_left"], st["min_nz"], st["max_nz"],
                        st["max_alpha"], st["max_horn"]))
        for c in st.get("north_crossings", []):
            notes.append("heading passes through north (000/360) turning %s at sim %.2f s"
                         % (c["direction"], c["sim_sec"]))
    if notes:
        p.append("What happened, as the client saw it and as the recording shows:")
        p.append("")
        for n in notes:
            p.append("- " + n)
        p.append("")
    p.append("## Columns")
    p.append("")
    p.append("Each column is named by its FlightGear property path. Values are plain decimals "
             "(booleans as 0/1).")
    p.append("")
    p.append("| # | property | meaning, unit | format |")
    p.append("|---:|---|---|---|")
    for i, c in enumerate(cols, 1):
        p.append("| %d | `%s` | %s | `%s` |" % (i, c["node"], c["desc"], c["format"]))
    p.append("")
    p.append("## Notes")
    p.append("")
    general = [
        "The flight model is FlightGear's JSBSim with the c172p as shipped in the Debian package "
        "`flightgear-data-all`; FlightGear ran in real time under Xvfb with scenery, model and "
        "cloud drawing off (the FDM still gets the ground elevation from the scenery).",
        "The controls were moved by `fly.py` through the telnet property server, about 20 times a "
        "second of wall time: `/controls/flight/aileron`, `elevator`, `rudder`, `elevator-trim`, "
        "`flaps` and `/controls/engines/current-engine/throttle` and `mixture` (mixture follows the "
        "aircraft's own best-power value `/fdm/jsbsim/engine/auto-mixture`).",
        "Rows start at the first recorded segment and end with the last; FlightGear wrote the "
        "output on its frames, so the rows are about 1/18 s apart but not evenly: resample on the "
        "time column.",
        "Signs: bank right wing down positive, pitch nose up positive, sideslip positive with the "
        "relative wind from the right, vertical speed up positive; JSBSim's structural frame for the "
        "CG (x aft, y right, z up, inches from the model's origin).",
    ]
    for n in general + list(profile.get("provenance-notes", [])):
        p.append("- " + n)
    p.append("")
    with open(a.provenance, "w", newline="\n") as f:
        f.write("\n".join(p).rstrip("\n") + "\n")
    print("finish: %d rows, %.1f s, %.2f rows/s -> %s" % (len(rows), span, rate, a.output))


if __name__ == "__main__":
    main()
