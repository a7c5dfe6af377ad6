#!/usr/bin/env python3
"""Turns benchmark results into figure records and prints the one table of figures.

A figure record is one JSON object per line:
  {"section": "host", "id": "hook.nomatch", "figure": "...", "short": "...",
   "unit": "ns/event", "samples": [..one value per run..], "reference": "hook.empty" | null}
Each section of scripts/bench appends records to one file, from whatever program measured
them; `table` reads them all and prints medians, spreads and ratios. Lines of the form
{"context": "..."} are printed under the table, once each.

  report.py gbench SECTION RESULTS.json   records from a Google Benchmark JSON file
  report.py table RECORDS.jsonl...        the table
"""

import json
import statistics
import sys

# Google Benchmark runs of the host section, in table order. Each: benchmark name, record id,
# figure, short name (where it is a reference), unit, how a run becomes the figure, reference.
PER_ITEM_NS = lambda run: 1e9 / run["items_per_second"]
MB_PER_S = lambda run: run["bytes_per_second"] / 1e6

GBENCH_FIGURES = {
    "host": [
        ("BM_HookEmptyFunction", "hook.empty",
         "Empty function with the hook decision's arguments", "empty function",
         "ns/event", PER_ITEM_NS, None),
        ("BM_HookNoMatch", "hook.nomatch",
         "Hook decision, key event that is no hot key (typing)", None,
         "ns/event", PER_ITEM_NS, "hook.empty"),
        ("BM_HookMatch", "hook.match",
         "Hook decision, key event that is the hide hot key (Shift + F12)", None,
         "ns/event", PER_ITEM_NS, "hook.empty"),
        ("BM_HookOnItsThread", "hook.thread",
         "Hook thread's decision over tracked modifiers, typing", "decision alone",
         "ns/event", PER_ITEM_NS, None),
        ("BM_HookWithHealthChecks", "hook.health",
         "  with the held-key note and the hook-health check", None,
         "ns/event", PER_ITEM_NS, "hook.thread"),
        ("BM_MatchListPerTitle", "match.pertitle",
         "Match 1,000 lines × 1,000 titles, list re-read for every title", "list re-read per title",
         "ns/pair", PER_ITEM_NS, None),
        ("BM_MatchPreparedList", "match.prepared",
         "Match 1,000 lines × 1,000 titles, list prepared once per hide action", None,
         "ns/pair", PER_ITEM_NS, "match.pertitle"),
        ("BM_NormaliseCrLfCharByChar", "lineends.crlf.old",
         "Line ends of a 10 MB CR LF file, char by char (previous code)", "char by char",
         "MB/s", MB_PER_S, None),
        ("BM_NormaliseCrLf", "lineends.crlf",
         "Line ends of a 10 MB CR LF file, NormaliseLineEnds", None,
         "MB/s", MB_PER_S, "lineends.crlf.old"),
        ("BM_NormaliseLfCharByChar", "lineends.lf.old",
         "Line ends of a 10 MB LF-only file, char by char (previous code)", "char by char",
         "MB/s", MB_PER_S, None),
        ("BM_NormaliseLf", "lineends.lf",
         "Line ends of a 10 MB LF-only file, NormaliseLineEnds", None,
         "MB/s", MB_PER_S, "lineends.lf.old"),
    ],
}


def gbench(section, path):
    with open(path) as f:
        results = json.load(f)
    runs = {}
    for b in results["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        if b.get("error_occurred"):
            sys.exit(f"report: {b['name']}: {b.get('error_message', 'error')}")
        runs.setdefault(b["name"].split("/")[0], []).append(b)
    for name, rid, figure, short, unit, value, ref in GBENCH_FIGURES[section]:
        if name not in runs:
            sys.exit(f"report: {path} has no runs of {name}")
        print(json.dumps({"section": section, "id": rid, "figure": figure, "short": short,
                          "unit": unit, "samples": [value(r) for r in runs[name]],
                          "reference": ref}))
    ctx = results["context"]
    load = ", ".join(f"{x:.2f}" for x in ctx.get("load_avg", []))
    print(json.dumps({"context": f"{section}: {ctx['num_cpus']} CPUs at {ctx['mhz_per_cpu']} MHz, "
                                 f"load average {load or 'unknown'} when the run began; "
                                 "figures from CPU time"}))


def fmt(x):
    """Three significant digits, no exponent."""
    if x >= 100:
        return f"{x:,.0f}"
    if x >= 10:
        return f"{x:.1f}"
    if x >= 1:
        return f"{x:.2f}"
    return f"{x:.3f}"


def table(paths):
    records, contexts = [], []
    for path in paths:
        with open(path) as f:
            for line in f:
                if not line.strip():
                    continue
                r = json.loads(line)
                if "context" in r:
                    if r["context"] not in contexts:
                        contexts.append(r["context"])
                else:
                    records.append(r)
    by_id = {r["id"]: r for r in records}
    for r in records:
        r["median"] = statistics.median(r["samples"])
    header = ["Section", "Figure", "Median", "Spread (min – max)", "Unit", "Reference", "Ratio"]
    rows = []
    for r in records:
        ref = by_id.get(r["reference"]) if r["reference"] else None
        if r["reference"] and ref is None:
            sys.exit(f"report: {r['id']} refers to {r['reference']}, which was not measured")
        rows.append([r["section"], r["figure"], fmt(r["median"]),
                     f"{fmt(min(r['samples']))} – {fmt(max(r['samples']))}", r["unit"],
                     (ref["short"] or ref["figure"]) if ref else "",
                     f"{r['median'] / ref['median']:.2f}×" if ref else ""])
    widths = [max(len(h), *(len(row[i]) for row in rows)) for i, h in enumerate(header)]
    right = {2, 3, 6}

    def line(cells):
        return "| " + " | ".join(c.rjust(w) if i in right else c.ljust(w)
                                 for i, (c, w) in enumerate(zip(cells, widths))) + " |"

    print(line(header))
    print("|" + "|".join(("-" * (w + 1) + ":") if i in right else ("-" * (w + 2))
                         for i, w in enumerate(widths)) + "|")
    for row in rows:
        print(line(row))
    runs = sorted({len(r["samples"]) for r in records})
    print()
    print(f"Median of {' or '.join(map(str, runs))} runs per figure; spread is the lowest and "
          "highest run; ratio is median / reference median, both from this run.")
    for c in contexts:
        print(c)


def main(argv):
    if len(argv) == 4 and argv[1] == "gbench":
        gbench(argv[2], argv[3])
    elif len(argv) >= 3 and argv[1] == "table":
        table(argv[2:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
