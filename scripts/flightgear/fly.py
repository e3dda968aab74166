#!/usr/bin/env python3
"""Flies a scripted profile in a running FlightGear through its telnet property server.

    fly.py --port PORT --profile PROFILE.json --events EVENTS.json

About twenty times a second the client reads the attitude, rates and speeds and drives
aileron, elevator, rudder, elevator trim and throttle towards the current segment's targets
with small PID loops, so that the same profile flies the same way every time. All times are
sim times (/sim/time/elapsed-sec). The events file written at the end records the sim time at
which the recorded part of the flight began and ended and at which every segment started, with
a snapshot of the aircraft state at each, for the provenance of the recording.

A profile (JSON) has:
  fgfs-options   FlightGear options for the start (place, date, wind), used by record-flight.sh
  setup          "properties": values set once before the flight (fuel load);
                 "engine-warm-up-sec": idling time after a start on the ground
  segments       flown in order; each has
    name, note   what the provenance file calls it and says about it
    record       false for leading segments that are flown but not recorded (in-air starts)
    lateral      {"mode": "runway", "heading": H}        rudder and nose wheel hold H on the ground
                 {"mode": "wings-level"}
                 {"mode": "heading", "heading": H, "max-bank": B}
                 {"mode": "bank", "bank": B}             B > 0 right
                 options: "max-roll-rate" (deg/s), "rudder": "yaw-damper" (instead of keeping
                 the sideslip at zero), "aileron-alpha-limit" (ailerons neutral above it)
    vertical     {"mode": "elevator", "value": E}       fixed elevator (ground roll)
                 {"mode": "pitch", "pitch": P, "ramp": deg/s}
                 {"mode": "ias", "ias": KT}              airspeed by pitch (all airspeeds the
                                                         client flies are the FDM's calibrated
                                                         airspeed, /fdm/jsbsim/velocities/vc-kts)
                 {"mode": "vs", "fpm": V}                vertical speed by pitch
                 {"mode": "alt", "alt": FT, "vs-max": V} {"mode": "hold-alt"} (height at entry)
                 {"mode": "alpha", "alpha": A}           angle of attack (stall recovery)
                 options: "min-pitch", "max-pitch", "max-pitch-rate"
    throttle     a lever position, or {"ias": KT} for power set to hold a speed;
                 "throttle-rate" limits how fast the lever moves (per second)
    flaps        lever position (0, 0.333 = 10 deg, 0.667 = 20 deg, 1 = 30 deg)
    brakes       1 or 0; trim: false freezes the elevator trim
    until        ends the segment when any condition holds ("all": true: when all hold):
                 time (s in the segment), ias-above/-below, alt-above/-below, agl-above,
                 airborne (ft above the ground with the wheels off), vs-above/-below (ft/min),
                 alpha-below, turned (deg of heading change), heading (+ "within"),
                 bank-within, engine-running (s, with the engine turning), stall (the
                 warning horn and then the break)
    timeout      s; ends the segment anyway (the provenance notes it)
"""

import argparse
import json
import math
import socket
import sys
import time


def clamp(x, lo, hi):
    return lo if x < lo else hi if x > hi else x


def wrap180(a):
    """An angle difference brought into [-180, 180)."""
    return (a + 180.0) % 360.0 - 180.0


class PropertyClient:
    """The telnet property server in `data` mode: `get` answers with the bare value on one
    line, `set` answers nothing. Requests are sent in one batch and the answers read back in
    order, so one exchange costs one round trip whatever the number of properties."""

    def __init__(self, port, host="127.0.0.1", connect_timeout=300.0):
        deadline = time.monotonic() + connect_timeout
        while True:
            try:
                self.sock = socket.create_connection((host, port), timeout=5.0)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(1.0)
        self.sock.settimeout(30.0)
        self.rfile = self.sock.makefile("rb")
        self._send(["data"])

    def _send(self, lines):
        self.sock.sendall("".join(line + "\r\n" for line in lines).encode())

    def exchange(self, gets, sets=None):
        lines = ["set %s %s" % (p, v) for p, v in (sets or {}).items()]
        lines += ["get " + p for p in gets]
        self._send(lines)
        out = []
        for _ in gets:
            line = self.rfile.readline()
            if not line:
                raise ConnectionError("FlightGear closed the property connection")
            out.append(line.decode(errors="replace").strip())
        return out

    def get(self, path):
        return self.exchange([path])[0]

    def set(self, values):
        self.exchange([], values)

    def close(self):
        try:
            self._send(["quit"])
        except OSError:
            pass
        self.sock.close()


def as_float(s):
    if s in ("true", "false"):
        return 1.0 if s == "true" else 0.0
    try:
        return float(s)
    except ValueError:
        return float("nan")


# What the controllers read every cycle.
STATE = {
    "t": "/sim/time/elapsed-sec",
    "roll": "/orientation/roll-deg",
    "pitch": "/orientation/pitch-deg",
    "hdg": "/orientation/heading-deg",
    "p": "/orientation/roll-rate-degps",
    "r": "/orientation/yaw-rate-degps",
    "phidot": "/fdm/jsbsim/velocities/phidot-rad_sec",
    "thetadot": "/fdm/jsbsim/velocities/thetadot-rad_sec",
    "psidot": "/fdm/jsbsim/velocities/psidot-rad_sec",
    "beta": "/fdm/jsbsim/aero/beta-deg",
    "alpha": "/fdm/jsbsim/aero/alpha-deg",
    "ias": "/fdm/jsbsim/velocities/vc-kts",
    "alt": "/position/altitude-ft",
    "agl": "/position/altitude-agl-ft",
    "vs": "/velocities/vertical-speed-fps",
    "nz": "/fdm/jsbsim/accelerations/Nz",
    "horn": "/fdm/jsbsim/sounds/stall-horn-volume",
    "wow": "/gear/gear[1]/wow",
    "rpm": "/engines/engine[0]/rpm",
    "mixture_auto": "/fdm/jsbsim/engine/auto-mixture",
    "trim": "/controls/flight/elevator-trim",
}
STATE_KEYS = list(STATE)
STATE_PATHS = [STATE[k] for k in STATE_KEYS]

AILERON = "/controls/flight/aileron"
ELEVATOR = "/controls/flight/elevator"
RUDDER = "/controls/flight/rudder"
TRIM = "/controls/flight/elevator-trim"
THROTTLE = "/controls/engines/current-engine/throttle"
MIXTURE = "/controls/engines/current-engine/mixture"
FLAPS = "/controls/flight/flaps"


class Pilot:
    """Cascaded PID loops. Lateral: bank error -> commanded roll rate -> aileron. Vertical:
    altitude -> vertical speed -> pitch, or airspeed -> pitch; pitch error -> elevator, with a
    feed-forward for the extra lift a bank needs and an integrator that the trim slowly takes
    over. Rudder keeps the sideslip at zero in the air and the runway heading on the ground."""

    def __init__(self):
        self.ail_i = 0.0
        self.elev_i = 0.0
        self.pitch_i = None     # integrator of the outer (speed / vertical speed) loops
        self.rud_i = 0.0
        self.vmode = None
        self.throttle = None
        self.aileron = 0.0
        self.elevator = 0.0
        self.rudder = 0.0
        self.trim = 0.0
        self.pitch_target = 0.0
        self.alpha_i = 0.0
        self.inner = None       # which loop drives the elevator
        self.alpha_limit = 12.0
        self.thr_i = None

    # ---- lateral -------------------------------------------------------------------------
    @staticmethod
    def _roll_gain(s):
        # The roll rate an aileron deflection gives grows with the airspeed.
        return clamp(80.0 / max(s["ias"], 40.0), 0.5, 1.6)

    def bank_to(self, s, bank_target, max_rate, dt):
        err = bank_target - s["roll"]
        rate_cmd = clamp(1.0 * err, -max_rate, max_rate)
        phidot = math.degrees(s["phidot"])
        g = self._roll_gain(s)
        if abs(err) < 10.0:
            # Integrate only near the target, not while rolling from one bank to another.
            self.ail_i = clamp(self.ail_i + 0.004 * err * dt, -0.25, 0.25)
        u = g * (0.012 * rate_cmd + 0.015 * (rate_cmd - phidot)) + self.ail_i
        self.aileron = clamp(u, -1.0, 1.0)

    def coordinate(self, s, dt):
        # Positive rudder yaws right and drives the sideslip negative.
        beta = s["beta"] if s["ias"] > 35.0 else 0.0
        self.rud_i = clamp(self.rud_i + 0.005 * beta * dt, -0.4, 0.4)
        self.rudder = clamp(0.05 * beta + self.rud_i, -1.0, 1.0)

    def yaw_damp(self, s, dt):
        # Stops a yaw rotation (a wing drop at the stall) with opposite rudder.
        self.rud_i *= max(0.0, 1.0 - dt)
        self.rudder = clamp(-0.08 * s["r"] + self.rud_i, -1.0, 1.0)

    def runway(self, s, heading, dt):
        err = wrap180(heading - s["hdg"])
        self.rud_i = clamp(self.rud_i + 0.01 * err * dt, -0.3, 0.3)
        self.rudder = clamp(0.12 * err - 0.04 * s["r"] + self.rud_i, -1.0, 1.0)
        self.bank_to(s, 0.0, 5.0, dt)

    # ---- vertical ------------------------------------------------------------------------
    def _outer_reset(self, s, mode):
        if self.vmode != mode:
            self.vmode = mode
            self.pitch_i = s["pitch"]

    def pitch_for_vs(self, s, vs_cmd_fpm, dt, lo=-10.0, hi=15.0):
        self._outer_reset(s, "vs")
        err = vs_cmd_fpm - s["vs"] * 60.0
        self.pitch_i = clamp(self.pitch_i + 0.0025 * err * dt, lo, hi)
        return clamp(self.pitch_i + 0.005 * err, lo, hi)

    def pitch_for_ias(self, s, ias_target, dt, lo=-12.0, hi=16.0):
        self._outer_reset(s, "ias")
        err = s["ias"] - ias_target
        self.pitch_i = clamp(self.pitch_i + 0.08 * err * dt, lo, hi)
        return clamp(self.pitch_i + 0.3 * err, lo, hi)

    def throttle_for_ias(self, s, ias_target, dt):
        """Power for a speed, as a pilot adds power in a steep turn."""
        if self.thr_i is None:
            self.thr_i = self.throttle
        err = ias_target - s["ias"]
        self.thr_i = clamp(self.thr_i + 0.01 * err * dt, 0.2, 1.0)
        return clamp(self.thr_i + 0.04 * err, 0.2, 1.0)

    @staticmethod
    def _pitch_gain(s):
        # Elevator authority grows with the dynamic pressure: gains fall as the square of
        # the airspeed so that the loops behave the same at 60 kt and at 120 kt.
        return clamp((80.0 / max(s["ias"], 40.0)) ** 2, 0.35, 2.5)

    def _output_elevator(self, s, u, dt):
        # Load-factor limits (0.3 g to 2.8 g) and a slew limit keep the pull-ups and the
        # push-overs within what a pilot would do with this aircraft.
        if s["nz"] < 0.3:
            u -= 0.5 * (0.3 - s["nz"])
        elif s["nz"] > 2.8:
            u += 0.5 * (s["nz"] - 2.8)
        if self.alpha_limit is not None and s["alpha"] > self.alpha_limit:
            # Outside the stall exercise the wing is kept below the stall warning.
            u += 0.08 * (s["alpha"] - self.alpha_limit)
        u = clamp(u, -1.0, 1.0)
        step = 2.0 * dt
        self.elevator = clamp(u, self.elevator - step, self.elevator + step)

    def alpha_to(self, s, alpha_target, dt):
        """Elevator straight on the angle of attack: the stall recovery lowers the nose until
        the wing flies again, whatever the attitude."""
        if self.inner != "alpha":
            self.inner = "alpha"
            self.alpha_i = self.elevator
        g = self._pitch_gain(s)
        err = alpha_target - s["alpha"]
        self.alpha_i = clamp(self.alpha_i - 0.02 * g * err * dt, -0.6, 0.6)
        u = self.alpha_i - g * (0.04 * err - 0.015 * math.degrees(s["thetadot"]))
        self._output_elevator(s, u, dt)
        self.pitch_target = s["pitch"]

    def pitch_to(self, s, pitch_target, dt, max_rate=6.0, trim=True):
        if self.inner != "pitch":
            # Take over from a fixed elevator or the angle-of-attack loop without a jump.
            self.inner = "pitch"
            self.elev_i = clamp(self.elevator, -0.8, 0.8)
        self.pitch_target = pitch_target
        g = self._pitch_gain(s)
        err = pitch_target - s["pitch"]
        rate_cmd = clamp(1.0 * err, -max_rate, max_rate)
        thetadot = math.degrees(s["thetadot"])
        # Pull (negative elevator) for the load factor that holds the height in a bank.
        bank = math.radians(clamp(s["roll"], -70.0, 70.0))
        ff = -0.08 * g * (1.0 / math.cos(bank) - 1.0)
        self.elev_i = clamp(self.elev_i - 0.008 * g * err * dt, -0.8, 0.8)
        u = ff + self.elev_i - g * (0.025 * rate_cmd + 0.015 * (rate_cmd - thetadot))
        if trim:
            # The trim wheel takes over what the integrator holds, a little each second,
            # and the integrator gives it back, so the elevator itself stays near neutral.
            step = clamp(0.08 * self.elev_i * dt, -0.02 * dt, 0.02 * dt)
            self.trim = clamp(self.trim + step, -0.6, 0.4)
            self.elev_i -= step
        self._output_elevator(s, u, dt)


class Segment:
    def __init__(self, cfg, index):
        self.cfg = cfg
        self.index = index
        self.name = cfg["name"]
        self.lat = cfg.get("lateral", {"mode": "wings-level"})
        self.vert = cfg.get("vertical", {"mode": "hold-alt"})
        self.until = cfg.get("until", {})
        self.timeout = float(cfg.get("timeout", 600.0))


def run(client, profile, events_path, log):
    pilot = Pilot()
    segments = [Segment(s, i) for i, s in enumerate(profile["segments"])]
    events = {"profile": profile.get("name"), "segments": [], "notes": []}

    def read():
        vals = client.exchange(STATE_PATHS)
        return {k: as_float(v) for k, v in zip(STATE_KEYS, vals)}

    # ---- wait for the sim --------------------------------------------------------------
    while True:
        ready = client.exchange(["/sim/fdm-initialized", "/sim/sceneryloaded",
                                 "/sim/time/elapsed-sec"])
        if ready[0] == "true" and ready[1] == "true" and as_float(ready[2]) > 1.0:
            break
        time.sleep(0.5)
    s = read()
    log("sim ready at t=%.2f, alt %.0f ft, on ground %d" % (s["t"], s["alt"], s["wow"]))

    setup = profile.get("setup", {})
    on_ground = s["wow"] > 0.5
    sets = {}
    for path, value in setup.get("properties", {}).items():
        sets[path] = value
    client.set(sets)

    # Let the aircraft's own scripts finish their start-up before touching the switches.
    t_ready = s["t"]
    while s["t"] - t_ready < 3.0:
        time.sleep(0.2)
        s = read()
    # The altimeter set to the sea-level pressure of the sim's weather (QNH).
    qnh = as_float(client.get("/environment/pressure-sea-level-inhg"))
    client.set({"/instrumentation/altimeter/setting-inhg": "%.2f" % qnh})

    if on_ground:
        # Cold aircraft on the runway: master, magnetos, mixture rich, prime, crank.
        client.set({
            "/controls/gear/brake-parking": 1,
            "/controls/switches/master-bat": 1,
            "/controls/switches/master-alt": 1,
            "/controls/switches/master-avionics": 1,
            "/controls/switches/magnetos": 3,
            MIXTURE: 1.0,
            THROTTLE: 0.2,
            FLAPS: 0.0,
            TRIM: 0.0,
            "/controls/engines/engine[0]/primer": 3,
            "/controls/engines/engine[0]/primer-lever": 0,
            "/engines/active-engine/auto-start": 1,
            "/controls/switches/starter": 1,
        })
        t_crank = s["t"]
        while True:
            time.sleep(0.2)
            s = read()
            running = client.get("/engines/engine[0]/running") == "true"
            if running and s["rpm"] > 500:
                break
            if s["t"] - t_crank > 30:
                raise RuntimeError("the engine did not start")
        client.set({"/controls/switches/starter": 0, "/engines/active-engine/auto-start": 0})
        log("engine running at t=%.2f (%.0f rpm)" % (s["t"], s["rpm"]))
        warm = float(setup.get("engine-warm-up-sec", 10.0))
        t_warm = s["t"]
        while s["t"] - t_warm < warm:
            time.sleep(0.2)
            s = read()
    else:
        client.set({FLAPS: 0.0})
        pilot.trim = s["trim"]

    pilot.trim = as_float(client.get(TRIM))
    pilot.throttle = as_float(client.get(THROTTLE))

    # ---- fly ---------------------------------------------------------------------------
    t_start = None          # sim time of the first recorded segment
    period = 1.0 / float(profile.get("control-hz", 20.0))
    k = 0
    seg = segments[0]
    seg_t0 = t_start
    seg_state = {}
    prev_t = s["t"]
    prev_hdg = s["hdg"]
    stats = {"max_bank_right": 0.0, "max_bank_left": 0.0, "max_nz": 1.0, "min_nz": 1.0,
             "max_horn": 0.0, "max_alpha": -99.0, "north_crossings": []}

    def begin(seg, s):
        nonlocal seg_t0, seg_state, t_start
        seg_t0 = s["t"]
        seg_state = {"turned": 0.0, "horn_t": None, "peak_pitch": s["pitch"],
                     "full_back_t": None, "alt0": s["alt"], "hdg0": s["hdg"]}
        recorded = seg.cfg.get("record", True)
        if recorded and t_start is None:
            t_start = s["t"]
            events["start_sim_sec"] = t_start
        log("t=%7.2f %-24s alt %6.0f ias %5.1f hdg %5.1f bank %5.1f%s" % (
            s["t"], seg.name, s["alt"], s["ias"], s["hdg"], s["roll"],
            "" if recorded else " (not recorded)"))
        if not recorded:
            return
        ev = {"index": seg.index, "name": seg.name, "note": seg.cfg.get("note", ""),
              "sim_sec": round(s["t"], 3), "rel_sec": round(s["t"] - t_start, 3),
              "alt_ft": round(s["alt"], 1), "ias_kt": round(s["ias"], 1),
              "hdg_deg": round(s["hdg"], 1), "bank_deg": round(s["roll"], 1),
              "pitch_deg": round(s["pitch"], 1)}
        events["segments"].append(ev)

    begin(seg, s)
    wall_next = time.monotonic()
    while True:
        wall_next += period
        s = read()
        dt = s["t"] - prev_t
        if dt <= 0.0:
            dt = 0.0
        prev_t = s["t"]
        dh = wrap180(s["hdg"] - prev_hdg)
        # Heading passing through north, with its direction.
        recording = t_start is not None
        if recording and prev_hdg > 270.0 and s["hdg"] < 90.0:
            stats["north_crossings"].append({"sim_sec": round(s["t"], 2), "direction": "right"})
        elif recording and prev_hdg < 90.0 and s["hdg"] > 270.0:
            stats["north_crossings"].append({"sim_sec": round(s["t"], 2), "direction": "left"})
        prev_hdg = s["hdg"]
        seg_state["turned"] += dh
        if recording:
            stats["max_bank_right"] = max(stats["max_bank_right"], s["roll"])
            stats["max_bank_left"] = min(stats["max_bank_left"], s["roll"])
            if s["wow"] < 0.5:
                stats["max_nz"] = max(stats["max_nz"], s["nz"])
                stats["min_nz"] = min(stats["min_nz"], s["nz"])
            stats["max_horn"] = max(stats["max_horn"], s["horn"])
            stats["max_alpha"] = max(stats["max_alpha"], s["alpha"])

        # ---- end of segment? ----
        el = s["t"] - seg_t0
        u = seg.until
        met = []            # one entry per condition given; "all": true needs every one
        if "time" in u:
            met.append(el >= u["time"])
        if "ias-above" in u:
            met.append(s["ias"] >= u["ias-above"])
        if "ias-below" in u:
            met.append(s["ias"] <= u["ias-below"])
        if "agl-above" in u:
            met.append(s["agl"] >= u["agl-above"] and s["wow"] < 0.5)
        if "alt-above" in u:
            met.append(s["alt"] >= u["alt-above"])
        if "alt-below" in u:
            met.append(s["alt"] <= u["alt-below"])
        if "airborne" in u:
            met.append(s["wow"] < 0.5 and s["agl"] > u["airborne"])
        if "vs-above" in u:
            met.append(s["vs"] * 60.0 >= u["vs-above"])
        if "vs-below" in u:
            met.append(s["vs"] * 60.0 <= u["vs-below"])
        if "alpha-below" in u:
            met.append(s["alpha"] <= u["alpha-below"])
        if "turned" in u:
            met.append(abs(seg_state["turned"]) >= abs(u["turned"]))
        if "heading" in u:
            met.append(abs(wrap180(u["heading"] - s["hdg"])) <= u.get("within", 3.0)
                       and el > u.get("min-time", 2.0))
        if "bank-within" in u:
            met.append(abs(s["roll"] - seg.lat.get("bank", 0.0)) <= u["bank-within"] and el > 1.0)
        if "engine-running" in u:
            met.append(s["rpm"] > 1000.0 and el >= u["engine-running"])
        done = bool(met) and (all(met) if u.get("all") else any(met))
        if "stall" in u:
            # The warning first, then the break: the nose falls although the elevator is
            # (nearly) fully back, or a wing drops, or the sink builds up.
            if s["horn"] > 0.5 and seg_state["horn_t"] is None:
                seg_state["horn_t"] = s["t"]
                events["notes"].append("stall warning horn at sim %.2f s (%.1f kt calibrated, angle of attack %.1f deg)"
                                       % (s["t"], s["ias"], s["alpha"]))
                log("  stall horn at t=%.2f ias %.1f alpha %.1f" % (s["t"], s["ias"], s["alpha"]))
            seg_state["peak_pitch"] = max(seg_state["peak_pitch"], s["pitch"])
            if pilot.elevator < -0.9:
                if seg_state["full_back_t"] is None:
                    seg_state["full_back_t"] = s["t"]
            else:
                seg_state["full_back_t"] = None
            if seg_state["horn_t"] is not None:
                broke = (seg_state["peak_pitch"] - s["pitch"] > 3.0 and math.degrees(s["thetadot"]) < -2.0) \
                    or abs(s["roll"]) > 12.0 or abs(s["p"]) > 12.0 or s["vs"] * 60.0 < -1000.0 \
                    or (seg_state["full_back_t"] is not None and s["t"] - seg_state["full_back_t"] > 4.0)
                if broke:
                    events["notes"].append(
                        "stall break at sim %.2f s (%.1f kt calibrated, angle of attack %.1f deg, pitch %.1f deg, "
                        "bank %.1f deg, vs %.0f fpm)" % (s["t"], s["ias"], s["alpha"], s["pitch"],
                                                         s["roll"], s["vs"] * 60.0))
                    log("  stall break at t=%.2f" % s["t"])
                    done = True
        if el >= seg.timeout:
            events["notes"].append("segment %s ended on its time limit at sim %.2f s" % (seg.name, s["t"]))
            log("  timeout")
            done = True
        if done:
            if seg.index + 1 >= len(segments):
                break
            seg = segments[seg.index + 1]
            begin(seg, s)
            el = 0.0

        # ---- lateral ----
        lat = seg.lat
        mode = lat.get("mode", "wings-level")
        max_rate = float(lat.get("max-roll-rate", 10.0))
        if mode == "runway":
            pilot.runway(s, lat["heading"], dt)
        else:
            if mode == "bank":
                tb = float(lat["bank"])
            elif mode == "heading":
                err = wrap180(lat["heading"] - s["hdg"])
                mb = float(lat.get("max-bank", 20.0))
                tb = clamp(1.5 * err, -mb, mb)
            else:
                tb = 0.0
            pilot.bank_to(s, tb, max_rate, dt)
            if s["alpha"] > float(lat.get("aileron-alpha-limit", 99.0)):
                # Near the stall the ailerons stay neutral: they would deepen a wing drop.
                pilot.aileron = 0.0
                pilot.ail_i = 0.0
            if lat.get("rudder", "coordinate") == "yaw-damper":
                pilot.yaw_damp(s, dt)
            else:
                pilot.coordinate(s, dt)

        # ---- vertical ----
        v = seg.vert
        vm = v.get("mode")
        trim_ok = bool(seg.cfg.get("trim", True))
        if vm == "elevator":
            pilot.vmode = pilot.inner = "elevator"
            pilot.elevator = float(v["value"])
            pilot.pitch_target = s["pitch"]
        elif vm == "alpha":
            pilot.inner = "alpha"
            pilot.alpha_to(s, float(v["alpha"]), dt)
        else:
            if vm == "pitch":
                tp = float(v["pitch"])
                if "ramp" in v:
                    # Reach the pitch target gradually from the entry attitude.
                    start = seg_state.setdefault("pitch0", s["pitch"])
                    step = float(v["ramp"]) * el
                    tp = min(tp, start + step) if tp > start else max(tp, start - step)
                pilot.vmode = "pitch"
            elif vm == "ias":
                tp = pilot.pitch_for_ias(s, float(v["ias"]), dt,
                                         float(v.get("min-pitch", -12.0)),
                                         float(v.get("max-pitch", 16.0)))
            elif vm == "vs":
                tp = pilot.pitch_for_vs(s, float(v["fpm"]), dt,
                                        float(v.get("min-pitch", -10.0)),
                                        float(v.get("max-pitch", 15.0)))
            else:  # "alt" or "hold-alt"
                if vm == "alt":
                    target = float(v["alt"])
                else:
                    target = seg_state.setdefault("hold_alt", seg_state["alt0"])
                vmax = float(v.get("vs-max", 700.0))
                vmin = float(v.get("vs-min", -vmax))
                vs_cmd = clamp(3.0 * (target - s["alt"]), vmin, vmax)
                tp = pilot.pitch_for_vs(s, vs_cmd, dt,
                                        float(v.get("min-pitch", -10.0)),
                                        float(v.get("max-pitch", 15.0)))
            pilot.pitch_to(s, tp, dt, float(v.get("max-pitch-rate", 6.0)), trim_ok)

        # ---- engine and flaps ----
        thr = seg.cfg.get("throttle")
        if isinstance(thr, dict):
            thr = pilot.throttle_for_ias(s, float(thr["ias"]), dt)
        else:
            pilot.thr_i = None
        pilot.alpha_limit = None if "stall" in seg.until or seg.vert.get("mode") == "alpha" \
            or seg.cfg.get("alpha-limit") is False else 12.0
        if thr is not None:
            ramp = float(seg.cfg.get("throttle-rate", 0.5))  # per second
            pilot.throttle += clamp(float(thr) - pilot.throttle, -ramp * dt, ramp * dt)
        sets = {
            AILERON: "%.4f" % pilot.aileron,
            ELEVATOR: "%.4f" % pilot.elevator,
            RUDDER: "%.4f" % pilot.rudder,
            TRIM: "%.4f" % pilot.trim,
            THROTTLE: "%.4f" % pilot.throttle,
        }
        # Sent every cycle: the aircraft's own start-up script moves the flaps a few seconds
        # after an in-air start.
        sets[FLAPS] = seg.cfg.get("flaps", 0)
        if seg.cfg.get("mixture", "auto") == "auto":
            sets[MIXTURE] = "%.4f" % clamp(s["mixture_auto"], 0.5, 1.0) if s["mixture_auto"] == s["mixture_auto"] else 1.0
        else:
            sets[MIXTURE] = seg.cfg["mixture"]
        if "brakes" in seg.cfg:
            b = seg.cfg["brakes"]
            sets["/controls/gear/brake-parking"] = 1 if b else 0
            sets["/sim/model/c172p/brake-parking"] = 1 if b else 0
            sets["/controls/gear/brake-left"] = b
            sets["/controls/gear/brake-right"] = b
        client.set(sets)

        k += 1
        if k % 40 == 0:
            log("   t=%7.2f alt %6.0f ias %5.1f vs %5.0f hdg %5.1f bank %5.1f pitch %5.1f/%5.1f "
                "el %5.2f tr %5.2f ail %5.2f rud %5.2f nz %4.2f a %4.1f rpm %4.0f" % (
                    s["t"], s["alt"], s["ias"], s["vs"] * 60, s["hdg"], s["roll"], s["pitch"],
                    pilot.pitch_target, pilot.elevator, pilot.trim, pilot.aileron, pilot.rudder,
                    s["nz"], s["alpha"], s["rpm"]))
        pause = wall_next - time.monotonic()
        if pause > 0:
            time.sleep(pause)
        else:
            wall_next = time.monotonic()

    if t_start is None:
        raise RuntimeError("the profile has no recorded segment")
    events["end_sim_sec"] = s["t"]
    events["duration_sec"] = round(s["t"] - t_start, 3)
    events["stats"] = {k2: (round(v2, 3) if isinstance(v2, float) else v2) for k2, v2 in stats.items()}
    with open(events_path, "w") as f:
        json.dump(events, f, indent=1)
    log("flight over at t=%.2f after %.1f s" % (s["t"], s["t"] - t_start))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--profile", required=True)
    ap.add_argument("--events", required=True)
    args = ap.parse_args()
    with open(args.profile) as f:
        profile = json.load(f)

    def log(msg):
        print("fly: " + msg, flush=True)

    client = PropertyClient(args.port)
    try:
        run(client, profile, args.events, log)
    finally:
        client.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
