#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into OUT/<target>/, taken from the test fixtures.

  fuzz/make-seeds.py OUT"""
import glob, json, os, struct, sys

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
fixtures = os.path.join(root, "tests", "fixtures")
out = sys.argv[1]
seeds = {}


def add(target, data):
    if isinstance(data, str):
        data = data.encode()
    seeds.setdefault(target, []).append(data)


states = []
for path in sorted(glob.glob(os.path.join(fixtures, "state", "*.json"))):
    text = open(path, "rb").read()
    add("state_file", text)
    add("configuration", text)
    states.append(json.loads(text))
for path in sorted(glob.glob(os.path.join(fixtures, "app", "*"))):
    add("mime_sniff", open(path, "rb").read())
# Timetables: the first byte picks the reader (even: calendar, odd: CSV) and the zone.
for path in sorted(glob.glob(os.path.join(fixtures, "app", "*.ics"))):
    add("timetable", b"\x04" + open(path, "rb").read())
for path in sorted(glob.glob(os.path.join(fixtures, "app", "*.csv"))):
    add("timetable", b"\x05" + open(path, "rb").read())

for state in states:
    settings = state.get("settings", {})
    events = state.get("events", [])
    zone = state.get("timezone", "")
    add("configuration", json.dumps({"events": events, "timezone": zone}, indent=2))
    add("preset", json.dumps(settings, indent=2))
    for e in events:
        add("zone_label", struct.pack("<q", e["startTime"]) + zone.encode())
        add("name_test", e["name"])
        add("bridge_arguments", "AddEvent\n" + json.dumps([e["name"], e["startTime"], e["duration"], e["type"]]))
        add("bridge_arguments", "UpdateEvent\n" + json.dumps([e["id"], e["name"], e["startTime"], e["duration"], e["type"]]))
    add("name_test", settings.get("teamname", ""))
    add("bridge_arguments", "UpdateSettings\n" + json.dumps([settings]))
    add("bridge_arguments", "SetTimezone\n" + json.dumps([zone]))
    add("bridge_arguments", "SetTeamname\n" + json.dumps([settings.get("teamname", "")]))
    add("bridge_arguments", "SetOffset\n" + json.dumps([settings.get("offset", 0)]))
for label in ["UTC", "UTC-12", "UTC+14", "UTC+0"]:
    add("zone_label", struct.pack("<q", 0) + label.encode())
for name in ["Race weekend", "Default", " Spa 24h ", "a..b"]:
    add("name_test", name)
    add("bridge_arguments", "SaveConfig\n" + json.dumps([name]))
    add("bridge_arguments", "SaveSettingsConfig\n" + json.dumps([name]))
for op in ["GetState", "ResetAll", "GetAvailableTimezones", "ListConfigs", "ListSettingsConfigs",
           "GetDefaultSettings", "ExportEventsCSV", "PickLogo"]:
    add("bridge_arguments", op + "\n[]")
add("bridge_arguments", 'RenameConfig\n["a", "b"]')
add("bridge_arguments", 'DuplicateEvent\n["0a1b2c3d"]')

for target, items in seeds.items():
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    for i, data in enumerate(items):
        with open(os.path.join(folder, "seed-%03d" % i), "wb") as f:
            f.write(data)
    print("%-18s %3d seeds" % (target, len(items)))
