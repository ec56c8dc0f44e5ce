#!/usr/bin/env python3
"""Layer check: every quoted include names its library from src/ (or a test helper from tests/),
and no library includes a library above it.

Usage: check-layers.py [tree]   (default: the repository this script lives in)
Prints one line per fault and exits with 1 when there is any.
"""
import os
import re
import sys

# The libraries from the bottom up. A file may include its own library and those before it.
LAYERS = [
    "platform", "foundation", "imaging", "intermode", "toolkit", "media", "slide", "render", "engine",
    "document", "player", "editor/controls", "editor/filebrowser", "editor/timeline",
    "editor/objecteditor", "editor/styles", "editor/app", "publish",
]
RANK = {name: i for i, name in enumerate(LAYERS)}
# Headers the build generates, found through their own include folder.
GENERATED = {"SlmVersion.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCE_EXTENSIONS = (".h", ".cpp", ".inc")


def library_of(rel):
    """The library a path under src/ or tests/ belongs to ("editor/app", "imaging"), or None."""
    parts = rel.split("/")
    if parts[0] == "editor" and len(parts) > 1:
        name = "editor/" + parts[1]
        return name if name in RANK else None
    return parts[0] if parts[0] in RANK else None


def check(tree):
    faults = []
    for top in ("src", "tests", "tools", "bench", "fuzz"):
        base = os.path.join(tree, top)
        for folder, _, files in os.walk(base):
            for name in sorted(files):
                if not name.endswith(SOURCE_EXTENSIONS):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, base).replace(os.sep, "/")
                # tools, benchmarks and fuzz targets stand above every library.
                own = library_of(rel) if top in ("src", "tests") else None
                if top in ("src", "tests") and own is None and not rel.startswith("support/"):
                    if top == "src" and "/" in rel:
                        faults.append(f"{top}/{rel}: not inside a library folder of the layer order")
                        continue
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for number, line in enumerate(text.splitlines(), 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    where = f"{top}/{rel}:{number}"
                    if target in GENERATED:
                        continue
                    if top in ("bench", "fuzz", "tools") and os.path.exists(os.path.join(folder, target)):
                        continue  # the program folder's own helper
                    if target.startswith("support/"):
                        if top == "src":
                            faults.append(f'{where}: "{target}" is a test helper')
                        continue
                    lib = library_of(target)
                    if lib is None:
                        faults.append(f'{where}: "{target}" does not name its library')
                        continue
                    roots = ["src"] + (["tests"] if top != "src" else [])
                    if not any(os.path.exists(os.path.join(tree, r, target)) for r in roots):
                        faults.append(f'{where}: "{target}" does not exist')
                        continue
                    if own is not None and RANK[lib] > RANK[own]:
                        faults.append(f'{where}: {own} includes "{target}" of {lib}, a higher layer')
    return faults


def main():
    tree = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    faults = check(tree)
    for fault in faults:
        print(fault)
    if faults:
        print(f"layer check: {len(faults)} fault(s)")
        return 1
    print("layer check: every include names its library, none climbs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
