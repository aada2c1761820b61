#!/usr/bin/python3
"""Reads an iCalendar file with the python3-icalendar library and prints what it
understood as JSON, for tests that compare an exported file with the schedule.

    read_ics.py FILE
"""
import datetime
import json
import sys

import icalendar

EPOCH = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)


def utc_ms(component, name):
    value = component.decoded(name)
    if not isinstance(value, datetime.datetime) or value.utcoffset() != datetime.timedelta(0):
        raise SystemExit(f"{name} is not a UTC date-time: {value!r}")
    return (value - EPOCH) // datetime.timedelta(milliseconds=1)


def main():
    with open(sys.argv[1], "rb") as f:
        calendar = icalendar.Calendar.from_ical(f.read())
    out = {key: str(calendar.get(key)) for key in ("VERSION", "PRODID", "CALSCALE", "METHOD", "NAME", "X-WR-CALNAME")
           if key in calendar}
    out["events"] = [
        {
            "uid": str(event.get("UID")),
            "summary": str(event.get("SUMMARY")),
            "start": utc_ms(event, "DTSTART"),
            "end": utc_ms(event, "DTEND") if "DTEND" in event else None,
            "stamp": utc_ms(event, "DTSTAMP"),
            "categories": [str(c) for c in event.get("CATEGORIES").cats],
        }
        for event in calendar.walk("VEVENT")
    ]
    json.dump(out, sys.stdout, ensure_ascii=False)


main()
