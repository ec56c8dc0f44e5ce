"""Readers for the Unicode character database files (UnicodeData.txt, CaseFolding.txt, DerivedAge.txt)."""

import os

UCD_DIR = os.environ.get("UCD_DIR", "/usr/share/unicode")


def _data_lines(name):
    with open(os.path.join(UCD_DIR, name), encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield line


def _parse_range(text):
    if ".." in text:
        a, b = text.split("..")
        return int(a, 16), int(b, 16)
    c = int(text, 16)
    return c, c


def read_ages():
    """Code point -> (major, minor) of the version that assigned it."""
    ages = {}
    for line in _data_lines("DerivedAge.txt"):
        rng, age = [x.strip() for x in line.split(";")]
        first, last = _parse_range(rng)
        major, minor = (int(x) for x in age.split("."))
        for c in range(first, last + 1):
            ages[c] = (major, minor)
    return ages


def make_age_filter(version):
    """A predicate: is the code point assigned in the given (major, minor) version or earlier?"""
    ages = read_ages()

    def assigned(c):
        a = ages.get(c)
        return a is not None and a <= version

    return assigned


def read_case_folding():
    """[(code, status, [mapping...])] in file order."""
    out = []
    for line in _data_lines("CaseFolding.txt"):
        fields = [x.strip() for x in line.split(";")]
        code = int(fields[0], 16)
        status = fields[1]
        mapping = [int(x, 16) for x in fields[2].split()]
        out.append((code, status, mapping))
    return out


class CharRecord:
    __slots__ = ("code", "name", "category", "ccc", "decomposition", "upper", "lower", "title")

    def __init__(self, code, fields):
        self.code = code
        self.name = fields[1]
        self.category = fields[2]
        self.ccc = int(fields[3])
        self.decomposition = fields[5]
        self.upper = int(fields[12], 16) if fields[12] else None
        self.lower = int(fields[13], 16) if fields[13] else None
        self.title = int(fields[14], 16) if fields[14] else None


def read_unicode_data():
    """(records, ranges): the single entries by code point, and the First/Last ranges as
    (first, last, record of the first entry)."""
    records = {}
    ranges = []
    pending = None
    with open(os.path.join(UCD_DIR, "UnicodeData.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            fields = line.split(";")
            code = int(fields[0], 16)
            rec = CharRecord(code, fields)
            if rec.name.endswith(", First>"):
                pending = rec
                continue
            if rec.name.endswith(", Last>"):
                assert pending is not None, "range end without start at %04X" % code
                ranges.append((pending.code, code, pending))
                pending = None
                continue
            records[code] = rec
    return records, ranges
