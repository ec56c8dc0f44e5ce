#!/usr/bin/env python3
"""The tree checks on small planted trees: each case adds files to a clean tree and says whether the
check must pass or fail (the layer check: includes name their library and never climb; the unity
check: no name is defined twice in the anonymous namespaces of one target)."""
import importlib.util
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("check_layers", os.path.join(HERE, "..", "..", "scripts", "check-layers.py"))
check_layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layers)
spec = importlib.util.spec_from_file_location("check_unity", os.path.join(HERE, "..", "..", "scripts", "check-unity.py"))
check_unity = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_unity)

CLEAN = {
    "src/platform/base/WinTypes.h": "#pragma once\n",
    "src/foundation/core/SysObj2.h": '#pragma once\n#include "platform/base/WinTypes.h"\n',
    "src/imaging/pixels/kvBitmap.h": '#pragma once\n#include "foundation/core/SysObj2.h"\n',
    "src/media/video/kvVideoSource.h": '#pragma once\n#include "imaging/pixels/kvBitmap.h"\n',
    "src/editor/controls/Spin.h": '#pragma once\n#include "media/video/kvVideoSource.h"\n',
    "src/editor/app/Main.cpp": '#include "editor/controls/Spin.h"\n#include "SlmVersion.h"\n',
    "tests/support/TestSupport.h": "#pragma once\n",
    "tests/imaging/pixels/BitmapTestSupport.h": '#pragma once\n#include "imaging/pixels/kvBitmap.h"\n',
    "tests/media/video/kvVideoSourceTest.cpp": '#include "imaging/pixels/BitmapTestSupport.h"\n'
                                              '#include "support/TestSupport.h"\n',
    "bench/BenchSupport.h": "#pragma once\n",
    "bench/Bench.cpp": '#include "BenchSupport.h"\n#include "editor/app/Main.cpp"\n',
}

# (name, file, text, fault expected)
CASES = [
    ("clean tree", None, None, None),
    ("foundation includes imaging", "src/foundation/core/Up.cpp", '#include "imaging/pixels/kvBitmap.h"\n', "higher layer"),
    ("imaging includes media", "src/imaging/pixels/Up.h", '#include "media/video/kvVideoSource.h"\n', "higher layer"),
    ("editor controls include the editor app", "src/editor/controls/Up.cpp", '#include "editor/app/Main.cpp"\n', "higher layer"),
    ("a test includes a higher library", "tests/imaging/pixels/UpTest.cpp", '#include "media/video/kvVideoSource.h"\n', "higher layer"),
    ("a test includes a higher test helper", "tests/foundation/core/UpTest.cpp", '#include "imaging/pixels/BitmapTestSupport.h"\n', "higher layer"),
    ("an include without its library", "src/imaging/pixels/Bare.cpp", '#include "kvBitmap.h"\n', "does not name its library"),
    ("an include of a missing file", "src/imaging/pixels/Gone.cpp", '#include "foundation/core/Gone.h"\n', "does not exist"),
    ("a library includes a test helper", "src/imaging/pixels/Help.cpp", '#include "support/TestSupport.h"\n', "is a test helper"),
    ("a folder outside the layers", "src/gadgets/x/Gadget.cpp", "\n", "not inside a library folder"),
    ("spaces inside the directive", "src/platform/base/Up.cpp", '  #  include "foundation/core/SysObj2.h"\n', "higher layer"),
]


def plant(tree, files):
    for rel, body in files.items():
        full = os.path.join(tree, rel)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(body)


ANON = "namespace slm {\nnamespace {\n\n%s\n}  // namespace\n}  // namespace slm\n"
# (name, files, clashing name or None)
UNITY_CASES = [
    ("different names", {"src/imaging/a/A.cpp": ANON % "int ReadA(int x) {\n  return x;\n}",
                         "src/imaging/b/B.cpp": ANON % "int ReadB(int x) {\n  return x;\n}"}, None),
    ("one function in two files", {"src/imaging/a/A.cpp": ANON % "void ReadExact(int* p, int n) {\n}",
                                   "src/imaging/b/B.cpp": ANON % "void ReadExact(char* p, unsigned n) {\n}"},
     "ReadExact"),
    ("constants", {"src/foundation/a/A.cpp": ANON % "constexpr int kLimit = 1;",
                   "src/foundation/b/B.cpp": ANON % "constexpr uint32_t kLimit = 2;"}, "kLimit"),
    ("types", {"tests/imaging/a/ATest.cpp": ANON % "struct Picture {\n  int W;\n};",
               "tests/imaging/b/BTest.cpp": ANON % "class Picture {};"}, "Picture"),
    ("two targets may share a name", {"src/imaging/a/A.cpp": ANON % "int Fold(int c) {\n  return c;\n}",
                                      "src/foundation/a/A.cpp": ANON % "int Fold(int c) {\n  return c;\n}"}, None),
    ("names outside anonymous namespaces",
     {"src/imaging/a/A.cpp": "namespace slm {\nint Shared() {\n  return 1;\n}\n}\n",
      "src/imaging/b/B.cpp": "namespace slm {\nint Other() {\n  return Shared();\n}\n}\n"}, None),
    ("locals inside functions", {"src/imaging/a/A.cpp": ANON % "void F() {\n  int kept = 0;\n}",
                                 "src/imaging/b/B.cpp": ANON % "void G() {\n  int kept = 0;\n}"}, None),
]


class UnityCheck(unittest.TestCase):
    def test_cases(self):
        for name, files, clash in UNITY_CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as tree:
                plant(tree, files)
                faults = check_unity.check(tree)
                if clash is None:
                    self.assertEqual(faults, [], name)
                else:
                    self.assertEqual(len(faults), 1, f"{name}: {faults}")
                    self.assertIn(f"'{clash}'", faults[0], name)


class LayerCheck(unittest.TestCase):
    def test_cases(self):
        for name, path, text, fault in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as tree:
                files = dict(CLEAN)
                if path:
                    files[path] = text
                plant(tree, files)
                faults = check_layers.check(tree)
                if fault is None:
                    self.assertEqual(faults, [], name)
                else:
                    self.assertEqual(len(faults), 1, f"{name}: {faults}")
                    self.assertIn(fault, faults[0], name)
                    self.assertIn(path, faults[0], name)


if __name__ == "__main__":
    unittest.main()
