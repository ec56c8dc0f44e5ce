#!/usr/bin/env python3
"""Renames exported symbols of an ELF64 shared library in place.

The linker reads "@" in a symbol name as a version marker, so exports whose names must contain
"@" and "?" are linked under stand-in names of the same length and renamed here: the dynamic and
static string tables are patched and the SysV hash table is rebuilt (link with --hash-style=sysv).
Usage: rename_exports.py LIB OLD=NEW [OLD=NEW ...]
"""
import struct
import sys


def elf_hash(name: bytes) -> int:
    h = 0
    for b in name:
        h = ((h << 4) + b) & 0xFFFFFFFF
        g = h & 0xF0000000
        if g:
            h ^= g >> 24
        h &= ~g & 0xFFFFFFFF
    return h


def main() -> int:
    path = sys.argv[1]
    pairs = [a.split("=", 1) for a in sys.argv[2:]]
    data = bytearray(open(path, "rb").read())
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        sys.exit("rename_exports: not a little-endian ELF64 file: " + path)
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
    sections = []
    for i in range(shnum):
        name, typ, flags, addr, off, size, link, info, align, entsize = struct.unpack_from(
            "<IIQQQQIIQQ", data, shoff + i * shentsize)
        sections.append(dict(name=name, type=typ, off=off, size=size, link=link, entsize=entsize))
    shstr = sections[shstrndx]

    def sname(s):
        start = shstr["off"] + s["name"]
        return bytes(data[start:data.index(b"\0", start)]).decode()

    by_name = {sname(s): s for s in sections}
    for table in (".dynstr", ".strtab"):
        s = by_name.get(table)
        if not s:
            continue
        blob = data[s["off"]:s["off"] + s["size"]]
        for old, new in pairs:
            o, n = old.encode(), new.encode()
            if len(o) != len(n):
                sys.exit("rename_exports: names differ in length: %s %s" % (old, new))
            key = b"\0" + o + b"\0"
            pos = bytes(blob).find(key)
            if pos < 0:
                if table == ".dynstr":
                    sys.exit("rename_exports: %s not exported by %s" % (old, path))
                continue
            blob[pos + 1:pos + 1 + len(n)] = n
        data[s["off"]:s["off"] + s["size"]] = blob

    if ".gnu.hash" in by_name:
        sys.exit("rename_exports: link with -Wl,--hash-style=sysv")
    h = by_name.get(".hash")
    dynsym, dynstr = by_name[".dynsym"], by_name[".dynstr"]
    if h:
        nbucket, nchain = struct.unpack_from("<II", data, h["off"])
        buckets = [0] * nbucket
        chains = [0] * nchain
        for i in range(1, nchain):
            st_name, = struct.unpack_from("<I", data, dynsym["off"] + i * 24)
            start = dynstr["off"] + st_name
            name = bytes(data[start:data.index(b"\0", start)])
            b = elf_hash(name) % nbucket
            chains[i] = buckets[b]
            buckets[b] = i
        struct.pack_into("<%dI" % (nbucket + nchain), data, h["off"] + 8, *(buckets + chains))
    tmp = path + ".renaming"
    with open(tmp, "wb") as f:
        f.write(data)
    import os
    os.chmod(tmp, os.stat(path).st_mode)
    os.replace(tmp, path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
