#!/usr/bin/env python3
"""Writes verses.tsv, the daily verse of each day of the Solar year, from
the npm package quran-json 3.1.2 (its dist/quran.json). Run by hand when the
seed is to be made again; the build reads only verses.tsv.

    npm pack quran-json@3.1.2 && tar xzf quran-json-3.1.2.tgz
    python3 make-verses.py package/dist/quran.json > verses.tsv

Day k (1 to 366) takes the first verse of at most MAX_CHARS characters at or
after verse number 1 + (k - 1) * 6236 // 366, so that the year walks through
the whole book in order and every page stays readable."""
import json
import sys

DAYS = 366
MAX_CHARS = 200


def main(path):
    chapters = json.load(open(path, encoding="utf-8"))
    verses = [(c["id"], c["name"], v["id"], v["text"]) for c in chapters for v in c["verses"]]
    assert len(verses) == 6236, len(verses)
    out = sys.stdout
    out.write("day\tsurah\tayah\tsurah_name\ttext\n")
    for day in range(1, DAYS + 1):
        i = (day - 1) * len(verses) // DAYS
        while len(verses[i][3]) > MAX_CHARS:
            i += 1
        surah, name, ayah, text = verses[i]
        assert "\t" not in text and "\n" not in text
        out.write(f"{day}\t{surah}\t{ayah}\t{name}\t{text}\n")


if __name__ == "__main__":
    main(sys.argv[1])
