"""Reads skrivel-wall's JSON export with Python's own JSON parser, checks
its shape, and prints one line a OneLiner: the text as written, the plain
text and the runs (foreground/background, * for blink, then the text),
separated by tabs."""
import json
import sys


def fail(why):
    sys.exit("wall_json: " + why)


wall = json.load(sys.stdin)
if not isinstance(wall, list):
    fail("not an array")
for item in wall:
    if not isinstance(item, dict) or set(item) != {"text", "plain", "runs"}:
        fail("an element is not {text, plain, runs}: %r" % (item,))
    if not isinstance(item["text"], str) or not isinstance(item["plain"], str):
        fail("text and plain are strings")
    runs = []
    for run in item["runs"]:
        if set(run) != {"foreground", "background", "blink", "text"}:
            fail("a run is not {foreground, background, blink, text}: %r" % (run,))
        fg, bg, blink = run["foreground"], run["background"], run["blink"]
        if type(fg) is not int or not 0 <= fg <= 15 or type(bg) is not int or not 0 <= bg <= 7:
            fail("colours out of range: %r" % (run,))
        if type(blink) is not bool or not isinstance(run["text"], str) or not run["text"]:
            fail("blink is a boolean and a run holds text: %r" % (run,))
        runs.append("%d/%d%s:%s" % (fg, bg, "*" if blink else "", run["text"]))
    if "".join(run["text"] for run in item["runs"]) != item["plain"]:
        fail("the runs do not make the plain text: %r" % (item,))
    print("\t".join([item["text"], item["plain"], "|".join(runs)]))
