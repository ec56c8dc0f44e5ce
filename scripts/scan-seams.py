#!/usr/bin/env python3
"""Seam scan: every process-wide hook declared in a header under src/ (an extern variable whose
type is a std::function or a function pointer, directly or through a `using`/`typedef` alias),
written as a C++ table that asks, in the running program, whether each one is filled.

Usage: scan-seams.py <src dir> <output .cpp> <library> [<library> ...]
One table per library ("editor/app"), each compiled on its own (headers of different libraries
may declare the same names); the other libraries given keep their deeper folders out ("editor" leaves
"editor/app" alone). The table registers itself (tests/publish/census/SeamCensus.h).
"""
import os
import re
import sys

IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


def strip_comments(text):
    """The text without comments; string and character literals are kept whole."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            out.append(" ")
        elif text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(text[i:j])
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def statements(text):
    """(namespace, statement) for each statement at namespace scope; namespace as "a::b"."""
    stack = []  # names of open namespaces, None for any other brace
    current = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            current.append(text[i:j + 1])
            i = j + 1
            continue
        if c == "{":
            head = "".join(current).strip()
            m = re.fullmatch(r"(?:inline\s+)?namespace\s*([A-Za-z0-9_:]*)\s*", head.split(";")[-1].strip() + " ")
            if m and all(s is not None for s in stack):
                stack.append(m.group(1) or "")
                current = []
            else:
                stack.append(None)
                current.append(c)
        elif c == "}":
            if stack:
                kind = stack.pop()
                if kind is None:
                    current.append(c)
                else:
                    current = []
        elif c == ";":
            if all(s is not None for s in stack):
                yield "::".join(s for s in stack if s), "".join(current).strip()
                current = []
            else:
                current.append(c)
        elif c == "#" and (i == 0 or text[i - 1] == "\n") and all(s is not None for s in stack):
            j = text.find("\n", i)
            i = n if j < 0 else j
            continue
        else:
            current.append(c)
        i += 1


def is_function_type(type_text, aliases):
    t = re.sub(r"\s+", " ", type_text).strip()
    if t.startswith("const ") or " const" in t.split("<")[0]:
        return False
    if re.match(r"(std::)?function\s*<", t):
        return True
    if re.search(r"\(\s*\*\s*\)", t):
        return True
    names = IDENT.findall(t)
    return bool(names) and names[-1] in aliases and not t.endswith("*")


def scan(src, include, exclude):
    headers = []
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(".h"):
                rel = os.path.relpath(os.path.join(root, name), src).replace(os.sep, "/")
                headers.append(rel)
    texts = {}
    for rel in headers:
        with open(os.path.join(src, rel), encoding="utf-8") as f:
            texts[rel] = list(statements(strip_comments(f.read())))
    # Aliases of function types, from every header (a seam may use an alias declared elsewhere).
    aliases = set()
    for rel, items in texts.items():
        for _, st in items:
            m = re.fullmatch(r"(?:template\s*<[^;]*>\s*)?using\s+([A-Za-z_]\w*)\s*=\s*(.*)", st, re.S)
            if m and is_function_type(m.group(2), aliases):
                aliases.add(m.group(1))
            m = re.fullmatch(r"typedef\s+(.*\(\s*\*\s*([A-Za-z_]\w*)\s*\).*)", st, re.S)
            if m:
                aliases.add(m.group(2))
    seams = []
    for rel in headers:
        if not re.search(include, rel) or (exclude and re.search(exclude, rel)):
            continue
        for ns, st in texts[rel]:
            st = re.sub(r"\s+", " ", st)
            if not st.startswith("extern ") or st.startswith('extern "') or st.startswith("extern template"):
                continue
            body = st[len("extern "):]
            if "[" in body or "=" in body:
                continue
            m = re.fullmatch(r"(.*?)\b([A-Za-z_]\w*)\s*", body)
            if not m or not is_function_type(m.group(1), aliases):
                continue
            seams.append((rel, ns, m.group(2)))
    return seams


def main():
    src, out, library = sys.argv[1:4]
    prefix = library + "/"
    # A library's seams: headers under it, not under a deeper library of the list given.
    deeper = [d + "/" for d in sys.argv[4:] if d.startswith(prefix)]
    seams = [s for s in scan(src, "^" + re.escape(prefix), "") if not any(s[0].startswith(d) for d in deeper)]
    lines = ["// Made by scripts/scan-seams.py from the headers of src/%s; not to be edited." % library,
             '#include "publish/census/SeamCensus.h"', ""]
    for rel in sorted({s[0] for s in seams}):
        lines.append('#include "%s"' % rel)
    lines += ["", "namespace {", "",
              "const bool kRegistered = slm::census::RegisterSeams({"]
    for rel, ns, name in seams:
        full = (ns + "::" if ns else "") + name
        lines.append('    {"%s", "%s", [] { return static_cast<bool>(::%s); }},' % (full, rel, full))
    lines += ["});", "", "}  // namespace", ""]
    text = "\n".join(lines)
    old = None
    if os.path.exists(out):
        with open(out, encoding="utf-8") as f:
            old = f.read()
    if old != text:
        os.makedirs(os.path.dirname(out) or ".", exist_ok=True)
        with open(out, "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
