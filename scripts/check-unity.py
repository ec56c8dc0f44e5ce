#!/usr/bin/env python3
"""Unity check: the sources of one library (or one test program) are compiled in batches, so two of
them must not define the same name in their anonymous namespaces. A clash either breaks the batch
or, worse, silently lets a call reach the other file's overload. This lists every such name.

Usage: check-unity.py [tree]   Exits with 1 when a name is defined in two files of one target.
"""
import os
import re
import sys
from collections import defaultdict

# The targets: each library folder under src/ and each test program's folder under tests/.
TARGET_DEPTH = {"src": 1, "tests": 1}
DEFINITION = [
    re.compile(r"^(?:template\s*<[^>]*>\s*)?(?:(?:static|inline|constexpr|const|extern|\[\[\w+\]\])\s+)*"
               r"(?!return\b|else\b|case\b|delete\b|new\b|using\b|namespace\b)"
               r"[A-Za-z_][\w:<>,\s\*&]*?[\s\*&]([A-Za-z_]\w*)\s*\("),           # functions
    re.compile(r"^(?:(?:static|inline|constexpr|const|thread_local)\s+)+[\w:<>,\s\*&]+?\b([A-Za-z_]\w*)\s*(?:\[|=|\{|;)"),
    re.compile(r"^(?:[\w:<>,\*&]+\s+)+([gk][A-Z]\w*)\s*(?:\[|=|\{|;)"),                 # gName, kName
    re.compile(r"^(?:struct|class|enum(?:\s+class)?|union)\s+([A-Za-z_]\w*)\b(?![^;{]*;)"),  # types
    re.compile(r"^using\s+([A-Za-z_]\w*)\s*="),                                        # aliases
]


def anonymous_names(text):
    """Names defined at the top of the file's anonymous namespaces."""
    names = set()
    depth = 0
    anon_depths = []
    for raw in text.splitlines():
        line = re.sub(r"//.*", "", raw)
        stripped = line.strip()
        at_top_of_anon = anon_depths and depth == anon_depths[-1] and raw[:1] not in (" ", "\t")
        if at_top_of_anon:
            for pattern in DEFINITION:
                m = pattern.match(stripped)
                if m and m.group(1) not in ("operator",):
                    names.add(m.group(1))
                    break
        if re.match(r"^namespace\s*\{", stripped):
            anon_depths.append(depth + 1)
        for ch in line:
            if ch == "{":
                depth += 1
            elif ch == "}":
                if anon_depths and depth == anon_depths[-1]:
                    anon_depths.pop()
                depth -= 1
    return names


def check(tree):
    by_target = defaultdict(lambda: defaultdict(list))
    for top, level in TARGET_DEPTH.items():
        base = os.path.join(tree, top)
        for folder, _, files in os.walk(base):
            for name in sorted(files):
                if not name.endswith(".cpp"):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, base).replace(os.sep, "/")
                parts = rel.split("/")
                if len(parts) <= level:
                    continue
                target = top + "/" + "/".join(parts[:level + (1 if parts[0] in ("platform", "editor") else 0)])
                with open(path, encoding="utf-8", errors="replace") as f:
                    for n in anonymous_names(f.read()):
                        by_target[target][n].append(f"{top}/{rel}")
    faults = []
    for target, names in sorted(by_target.items()):
        for n, files in sorted(names.items()):
            if len(files) > 1:
                faults.append(f"{target}: '{n}' is defined in {len(files)} files: {', '.join(files)}")
    return faults


def main():
    tree = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    faults = check(tree)
    for fault in faults:
        print(fault)
    if faults:
        print(f"unity check: {len(faults)} name(s) defined twice in one target")
        return 1
    print("unity check: no name is defined twice in one target")
    return 0


if __name__ == "__main__":
    sys.exit(main())
