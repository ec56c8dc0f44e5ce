#!/usr/bin/env python3
"""Name check: every library is linked into the same programs, so two files must not define a
class of the same name in the same namespace (anonymous namespaces aside). The compiler never sees both at once; the linker
then keeps one of the two inline destructors (or vtables) for both classes, and objects of the
other are torn down with the wrong code. This lists every such name.

Usage: check-names.py [tree]   Exits with 1 when a class is defined in two files of one namespace.
"""
import os
import re
import sys
from collections import defaultdict

NAMESPACE = re.compile(r"^namespace(?:\s+([\w:]+))?\s*\{")
TYPE = re.compile(r"^(?:class|struct|union)\s+([A-Za-z_]\w*)(?!\w|::)(?:\s+final)?\s*(?::[^;]*)?\{?\s*$")


def code_of(line):
    """The line without comments, strings and character literals (enough for brace counting)."""
    line = re.sub(r'"(?:\\.|[^"\\])*"', '""', line)
    line = re.sub(r"'(?:\\.|[^'\\])*'", "''", line)
    return re.sub(r"//.*", "", line)


def top_level_types(text):
    """(namespace, name) of the classes defined in named namespaces, by brace depth."""
    stack = []  # (name, depth of the namespace's body)
    depth = 0
    found = []
    in_comment = False
    for raw in text.splitlines():
        line = raw
        if in_comment:
            if "*/" not in line:
                continue
            line = line.split("*/", 1)[1]
            in_comment = False
        line = re.sub(r"/\*.*?\*/", "", code_of(line))
        if "/*" in line:
            line, in_comment = line.split("/*", 1)[0], True
        m = NAMESPACE.match(line.strip()) if raw[:1] not in (" ", "\t") else None
        if m:
            stack.append((m.group(1) or "", depth + 1))
        else:
            t = TYPE.match(line.rstrip())
            if t and stack and depth == stack[-1][1] and all(name for name, _ in stack):
                found.append(("::".join(name for name, _ in stack), t.group(1)))
        depth += line.count("{") - line.count("}")
        while stack and depth < stack[-1][1]:
            stack.pop()
    return found


def main():
    tree = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    where = defaultdict(list)
    for root, _, files in os.walk(os.path.join(tree, "src")):
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for key in set(top_level_types(f.read())):
                    where[key].append(os.path.relpath(path, tree))
    clashes = {key: paths for key, paths in where.items() if len(paths) > 1}
    for (namespace, name), paths in sorted(clashes.items()):
        print(f"{namespace}::{name} is defined in {', '.join(sorted(paths))}")
    return 1 if clashes else 0


if __name__ == "__main__":
    sys.exit(main())
