#!/usr/bin/env python3
"""Every language text the code under src/ asks for is in data/English.ini.

The scan finds the lookups (GetLangText, GetLangTextNoAmp, GetLocalText, GetLocalTextMarked: section
first, key second) and every wrapper around them: a function whose body passes one of its own
parameters as the key, with the section either fixed (a literal or a constant) or passed on from
another parameter. Wrappers of wrappers are followed. A wrapper defined in a .cpp serves that file;
one defined in a header serves every file. Calls whose section and key are literals (or constants
of the file) are checked against the shipped file, sections and keys without regard to case as the
language documents read them. Calls whose key is built at run time are either resolved by
RUNTIME_KEYS below or reported, so a new one cannot slip by unchecked.

Run: check_english_texts.py <source root>; a planted-tree self-test: check_english_texts.py --self-test.
"""
import os
import re
import sys
import tempfile
import unittest

# name -> (section index, key index, fewest and most arguments)
PRIMITIVES = {"GetLangText": (0, 1, 3, 3), "GetLangTextNoAmp": (0, 1, 3, 3), "GetLocalText": (0, 1, 4, 4),
              "GetLocalTextMarked": (0, 1, 3, 3)}

# Calls whose key (or section) is built at run time, by file and that expression as written, with the
# (section, key) pairs it takes (section None: the call's own section) and why. An empty list: the
# scan cannot know the keys; they stand here so that a new such call is seen and decided on.
RUNTIME_KEYS = {
    ('src/document/files/SlmMissingFiles.cpp', 'key'):
        ([("Messages", "OpenDialogVideo"), ("Messages", "OpenDialogAudio"), ("Messages", "OpenDialogImages")],
         'one of three keys by the file kind'),
    ('src/publish/dialogs/SlmVideoOptionsForm.cpp', 'key'):
        ([(None, "AVIText1"), (None, "MobileText1"), (None, "HDText1"), (None, "HDFormCaption"),
          (None, "AVIFormCaption"), (None, "MobileFormCaption"), (None, "HTML5FormCaption")],
         'a key chosen by the kind of video'),
    ('src/document/files/SlmMissingFiles.cpp', 'kGroupHeadings[kind]'): ([], 'a row of a key table in this file'),
    ('src/document/options/SlmLanguage.cpp', 'key'): ([], 'a key passed in by the caller'),
    ('src/document/options/SlmProgram.cpp', 'UTF8ToWide(key)'): ([], 'a key passed in by the caller'),
    ('src/document/options/SlmProgram.cpp', 'key'): ([], 'a key passed in by the caller'),
    ('src/document/preview/SlmProjectUtils.cpp', 'row.Key'): ([], 'a row of a key table in this file'),
    ('src/editor/app/localize/SlmLngConsts.cpp', 'k.Key'): ([], 'the window\'s key tables, which ShippedEnglish checks'),
    ('src/editor/app/localize/SlmLngConsts.cpp', 'row.Key'): ([], 'the window\'s key tables, which ShippedEnglish checks'),
    ('src/editor/app/main/Unit1FileView.cpp', 'key'): ([], 'a key passed in by the caller'),
    ('src/editor/app/main/Unit1Localize.cpp', 'key'): ([], 'a key passed in by the caller'),
    ('src/editor/app/preferences/UnitPreferences2.cpp', 'kTracks[i].first'): ([], 'a row of a key table in this file'),
    ('src/editor/app/preferences/UnitPreferences2.cpp', 'key'): ([], 'a key passed in by the caller'),
    ('src/editor/app/preferences/UnitPreferences2.cpp', 'row.Key'): ([], 'a row of a key table in this file'),
    ('src/editor/app/preferences/UnitPreferences2Toolbars.cpp', 'row.Key'): ([], 'a row of a key table in this file'),
    ('src/editor/app/preferences/UnitPreferences2Toolbars.cpp', 'u"LabelToolbar_" + key'): ([], 'a fixed prefix joined with a name read at run time'),
    ('src/editor/app/preferences/UnitPreferences2Toolbars.cpp', 'u"LabelToolbar_ztb" + name'): ([], 'a fixed prefix joined with a name read at run time'),
    ('src/editor/app/projectoptions/SlmNavBarFrame.cpp', 'b.Key'): ([], 'a row of a key table in this file'),
    ('src/editor/app/projectoptions/SlmNavBarFrame.cpp', 'key'): ([], 'a key passed in by the caller'),
    ('src/editor/app/projectoptions/UnitProjectOptions.cpp', 'captions[i].first'): ([], 'a row of a key table in this file'),
    ('src/editor/app/projectoptions/UnitProjectOptions.cpp', 'key'): ([], 'a key passed in by the caller'),
    ('src/editor/controls/colours/kvFrameColorHelper.cpp', 'kSheets[i].Key'): ([], 'a row of a key table in this file'),
    ('src/editor/controls/dialogs/MessageBoxUnit.cpp', 'b.Key'): ([], 'a row of a key table in this file'),
    ('src/editor/filebrowser/filelist/kvFrameFileListHelper.cpp', 'kColumns[i].Key'): ([], 'a row of a key table in this file'),
    ('src/editor/objecteditor/controls/SlmTextMacrosMenu.cpp', 'item->Key'): ([], 'a key passed in by the caller'),
    ('src/editor/objecteditor/dialogs/FileInfoFrame.cpp', 'key'): ([], 'a key passed in by the caller'),
    ('src/editor/objecteditor/dialogs/FileInfoFrame.cpp', 'kind == kFileInfoVideo ? u"8" : kind == kFileInfoAudio ? u"9" : u"10"'): ([], 'a key passed in by the caller'),
    ('src/editor/objecteditor/dialogs/SlmShadowFrame.cpp', 'IntToStrW(i)'): ([], 'a key passed in by the caller'),
    ('src/editor/objecteditor/editor/kvSlmObjectEditorCommands.cpp', 'kUnits[i].Key'): ([], 'a row of a key table in this file'),
    ('src/editor/objecteditor/editor/kvSlmObjectEditorCommands.cpp', 'name'): ([], 'a key passed in by the caller'),
    ('src/editor/objecteditor/proplist/kvSlmAnimatedProps.cpp', 'key'): ([], 'a key passed in by the caller'),
    ('src/editor/objecteditor/proplist/kvSlmObjectEditorMods.cpp', 'key'): ([], 'a key passed in by the caller'),
    ('src/editor/objecteditor/proplist/kvSlmObjectEditorMods.cpp', 'name.substr(hash + 1)'): ([], 'a row of a key table in this file'),
    ('src/editor/objecteditor/proplist/kvSlmObjectEditorMods.cpp', 'u"filter_" + name'): ([], 'a fixed prefix joined with a name read at run time'),
    ('src/editor/objecteditor/proplist/kvSlmObjectEditorMods.cpp', 'u"filteropt_" + info.Caption'): ([], 'a row of a key table in this file'),
    ('src/editor/objecteditor/proplist/kvSlmObjectPropListCfg.cpp', 'ActionCaptionKey(n)'): ([], 'a key passed in by the caller'),
    ('src/editor/objecteditor/proplist/kvSlmObjectPropListCfg.cpp', 'caption.substr(colon + 1)'): ([], 'the property table\'s captions, which PropCfgLists checks'),
    ('src/editor/objecteditor/proplist/kvSlmObjectPropListCfg.cpp', 'u":M_Obj_BtnStyle" + compact'): ([], 'a fixed prefix joined with a name read at run time'),
    ('src/editor/styles/dialogs/vclSLMStyleDlg.cpp', 'key'): ([], 'a key passed in by the caller'),
    ('src/editor/styles/effecteditor/slmEffectEditDlg.cpp', 'text'): ([], 'a key passed in by the caller'),
    ('src/editor/styles/effects/SlmColorOptions.cpp', 'key'): ([], 'a key passed in by the caller'),
    ('src/editor/styles/transitions/slmEffectHelper3.cpp', 'MakeLangKey(text)'): ([], 'a key passed in by the caller'),
    ('src/editor/styles/transitions/slmEffectHelper3.cpp', 'form'): ([], 'a key passed in by the caller'),
    ('src/editor/styles/transitions/slmProjEffectHelper.cpp', 'key'): ([], 'a key passed in by the caller'),
    ('src/editor/styles/wizard/vclStyleWizard.cpp', 'escaped'): ([], 'a key passed in by the caller'),
    ('src/editor/styles/wizard/vclStyleWizard.cpp', 'key'): ([], 'a key passed in by the caller'),
    ('src/editor/timeline/forms/SlmChooseEditorFrame.cpp', 'key'): ([], 'a key passed in by the caller'),
    ('src/editor/timeline/forms/SlmChooseEditorFrame.cpp', 'texts.CaptionKey'): ([], 'a row of a key table in this file'),
    ('src/editor/timeline/toolbars/vclToolbarHelper.cpp', 'key'): ([], 'a key passed in by the caller'),
    ('src/editor/timeline/toolbars/vclToolbarHelper.cpp', 'languageKey'): ([], 'a key passed in by the caller'),
    ('src/foundation/locale/kvLocal.cpp', 'key'): ([], 'a key passed in by the caller'),
    ('src/publish/dialogs/SlmVideoServiceOptionsFrame.cpp', 'key'): ([], 'a key passed in by the caller'),
    ('src/publish/dialogs/SlmVideoServiceOptionsFrame.cpp', 'keys[i]'): ([], 'a row of a key table in this file'),
    ('src/publish/dialogs/SlmVideoServiceOptionsFrame.cpp', 'labels[i]'): ([], 'a row of a key table in this file'),
    ('src/publish/menu/PublishVideoPopup.cpp', 'entry.Key'): ([], 'a row of a key table in this file'),
    ('src/publish/menu/PublishVideoPopup.cpp', 'std::u16string(entry.Key) + u"b"'): ([], 'a row of a key table in this file'),
    ('src/publish/video/SlmEncoderPresets.cpp', 'std::u16string(u"Quality") + kLevelKeys[level]'): ([], 'a row of a key table in this file'),
    ('src/publish/video/SlmEncoderPresets.cpp', 'u"Preset_" + preset.Id'): ([], 'a row of a key table in this file'),
    ('src/publish/video/SlmFrameEncoder.cpp', 'captionKey'): ([], 'a key passed in by the caller'),
    ('src/publish/video/SlmFrameEncoder.cpp', 'firstKey'): ([], 'a key passed in by the caller'),
    ('src/publish/video/SlmFrameEncoder.cpp', 'secondKey'): ([], 'a key passed in by the caller'),
    ('src/publish/welcome/SlmAboutFrame.cpp', 'r.Key'): ([], 'a row of a key table in this file'),
    ('src/slide/filters/kvSlmObjectFilters.cpp', 'preset'): ([], 'a key passed in by the caller'),
    ('src/slide/filters/kvSlmObjectFilters.cpp', 'std::u16string(u"filteropt_") + def.CaptionKey'): ([], 'a row of a key table in this file'),
    ('src/slide/filters/kvSlmObjectFilters.cpp', 'u"filter_" + name'): ([], 'a fixed prefix joined with a name read at run time'),
    ('src/slide/filters/kvSlmObjectMods.cpp', 'preset.substr(hash + 1)'): ([], 'a row of a key table in this file'),
    ('src/slide/filters/kvSlmObjectMods.cpp', 'u"filter_" + key'): ([], 'a fixed prefix joined with a name read at run time'),
}

# Texts the file leaves to the code's default on purpose, with why.
KEPT_OUT = {
    ("messages", "opendialogimages"): "its two readers give different defaults (the open dialogs' filter and the "
                                      "missing-files dialog); each keeps its own until they are made one",
    ("objects", "m_obj_effectbuffername"): "the default ends in a blank, which a line of the file cannot keep; "
                                           "the text starts the names of stored objects",
}

# Sections held in a member or passed in, by file and expression, with the value they always have.
SECTIONS = {
    ("src/editor/objecteditor/editor/kvSlmObjectEditor.cpp", "LanguageSection"): "Objects",
    ("src/editor/objecteditor/editor/kvSlmObjectEditorMouse.cpp", "LanguageSection"): "Objects",
}

IDENT = r"[A-Za-z_][A-Za-z0-9_]*"
STRING = re.compile(r'(?:u8|u|U|L)?"((?:[^"\\\n]|\\.)*)"')
CONSTANT = re.compile(r"\b(k[A-Z][A-Za-z0-9_]*)(?:\[\])?\s*(?:=|\{)\s*(?:std::u16string\s*\(\s*)?u\"((?:[^\"\\\n]|\\.)*)\"")
FUNCTION = re.compile(r"(?<![A-Za-z0-9_.>:])(" + IDENT + r")\s*\(([^(){};]*)\)\s*(?:const\s*)?\{")


def strip_comments(text):
    """Comments become blanks (strings are kept, line numbers too)."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def split_args(text, start):
    """The arguments of the call whose "(" is just before start, and the index after its ")"."""
    args, depth, i, begin = [], 0, start, start
    while i < len(text):
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < len(text) and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                args.append(text[begin:i].strip())
                return args, i + 1
            depth -= 1
        elif c == "," and depth == 0:
            args.append(text[begin:i].strip())
            begin = i + 1
        i += 1
    return None, len(text)


def body_end(text, open_brace):
    depth, i = 0, open_brace
    while i < len(text):
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < len(text) and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            continue
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                return i
        i += 1
    return len(text)


def param_names(params):
    names = []
    for p in split_args(params + ")", 0)[0] or []:
        if not p:
            continue
        p = p.split("=")[0].strip()
        m = re.search(r"(" + IDENT + r")\s*(?:\[\])?$", p)
        names.append(m.group(1) if m else "")
    return names


def literal(arg, constants):
    """The text of a literal argument (or a file constant), else None."""
    arg = arg.strip()
    m = re.fullmatch(r"(?:std::u16string\s*\(\s*)?" + STRING.pattern + r"\s*\)?", arg)
    if m:
        return m.group(1)
    return constants.get(arg)


def literals(arg, constants):
    """The texts an argument can take: one literal, or both arms of "c ? a : b"; else None."""
    one = literal(arg, constants)
    if one is not None:
        return [one]
    m = re.fullmatch(r"[^?\"]*\?\s*(" + STRING.pattern + r")\s*:\s*(" + STRING.pattern + r")", arg.strip())
    if m:
        return [m.group(2), m.group(4)]
    return None


DECLARATION = re.compile(r"(?:const\s+)?[A-Za-z_][\w:<>]*[\s*&]+[A-Za-z_]\w*")


class Scan:
    def __init__(self, root):
        self.root = root
        self.files = {}
        for folder, _, names in os.walk(os.path.join(root, "src")):
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(folder, name)
                    with open(path, encoding="utf-8", errors="replace") as f:
                        self.files[os.path.relpath(path, root)] = strip_comments(f.read())
        self.constants = {path: dict(CONSTANT.findall(text)) for path, text in self.files.items()}
        # name -> list of (path, key parameter index, section literal or None, section parameter index)
        self.wrappers = {}
        self.wrapper_bodies = {}
        self.find_wrappers()

    def lookups_in(self, path):
        table = dict((name, [(None, k, None, s, lo, hi)]) for name, (s, k, lo, hi) in PRIMITIVES.items())
        for name, defs in self.wrappers.items():
            local = [d for d in defs if d[0] == path]
            shared = [d for d in defs if d[0].endswith(".h")]
            if local or shared:
                table[name] = local or shared
        return table

    def calls(self, path, names):
        """(name, args, line, offset) of each unqualified call of one of names."""
        text = self.files[path]
        pattern = re.compile(r"(?<![A-Za-z0-9_.>:~])(" + "|".join(map(re.escape, sorted(names))) + r")\s*\(")
        for m in pattern.finditer(text):
            args, _ = split_args(text, m.end())
            if args is not None:
                yield m.group(1), args, text.count("\n", 0, m.start()) + 1, m.start()

    def find_wrappers(self):
        changed = True
        while changed:
            changed = False
            for path, text in self.files.items():
                table = self.lookups_in(path)
                for m in FUNCTION.finditer(text):
                    name = m.group(1)
                    if name in PRIMITIVES or name in ("if", "for", "while", "switch", "catch", "return"):
                        continue
                    params = param_names(m.group(2))
                    required = len(params) - m.group(2).count("=")
                    end = body_end(text, m.end() - 1)
                    body = text[m.end():end]
                    for callee, args, _, _ in self.calls_in_text(body, table):
                        for (_, key_index, section, section_index, lo, hi) in table[callee]:
                            if not lo <= len(args) <= hi or args[key_index] not in params:
                                continue
                            if section is None:
                                sec_arg = args[section_index] if section_index < len(args) else ""
                                section = literal(sec_arg, self.constants[path])
                                section_param = params.index(sec_arg) if sec_arg in params else None
                            else:
                                section_param = None
                            if section is None and section_param is None:
                                continue
                            entry = (path, params.index(args[key_index]), section,
                                     section_param if section is None else None, required, len(params))
                            if entry not in self.wrappers.setdefault(name, []):
                                self.wrappers[name].append(entry)
                                self.wrapper_bodies.setdefault(path, []).append((m.start(), end))
                                changed = True

    @staticmethod
    def calls_in_text(text, table):
        pattern = re.compile(r"(?<![A-Za-z0-9_.>:~])(" + "|".join(map(re.escape, sorted(table))) + r")\s*\(")
        for m in pattern.finditer(text):
            args, _ = split_args(text, m.end())
            if args is not None:
                yield m.group(1), args, 0, m.start()

    def keys(self):
        """The (section, key, where) every call asks for, and the calls whose key is built at run time."""
        found, runtime = [], []
        for path in self.files:
            table = self.lookups_in(path)
            inside = self.wrapper_bodies.get(path, [])
            for name, args, line, offset in self.calls(path, table):
                for (_, key_index, section, section_index, lo, hi) in table[name]:
                    if not lo <= len(args) <= hi:
                        continue
                    if all(DECLARATION.fullmatch(a) for a in args):
                        continue  # the declaration or definition of the function itself
                    if section is None:
                        section = SECTIONS.get((path, args[section_index]), literal(args[section_index], self.constants[path]))
                    keys = literals(args[key_index], self.constants[path])
                    where = "%s:%d" % (path, line)
                    if section is not None and keys is not None:
                        for key in keys:
                            found.append((section, key, where))
                        continue
                    if any(a <= offset < b for a, b in inside):
                        continue  # the wrapper's own body passes its parameters on
                    expression = args[key_index] if keys is None else args[section_index]
                    known = RUNTIME_KEYS.get((path, expression))
                    if known is None:
                        runtime.append("%s: %s(%s)" % (where, name, ", ".join(args)))
                        continue
                    for sec, k in known[0]:
                        found.append((sec if sec is not None else section, k, where))
        return found, runtime


def read_ini(path):
    texts, section = {}, None
    with open(path, encoding="utf-8-sig", errors="replace") as f:
        for line in f:
            line = line.strip()
            if line.startswith("[") and line.endswith("]"):
                section = line[1:-1].lower()
                texts.setdefault(section, {})
            elif "=" in line and section is not None and not line.startswith(";"):
                key, _, value = line.partition("=")
                texts[section][key.strip().lower()] = value.strip()
    return texts


def check(root):
    english = read_ini(os.path.join(root, "data", "English.ini"))
    found, runtime = Scan(root).keys()
    missing = {}
    for section, key, where in found:
        if (section.lower(), key.lower()) in KEPT_OUT:
            continue
        if not english.get(section.lower(), {}).get(key.lower(), ""):
            missing.setdefault("[%s] %s" % (section, key), []).append(where)
    for name in sorted(missing):
        print("missing from data/English.ini: %s (asked at %s)" % (name, ", ".join(missing[name])))
    for call in runtime:
        print("key built at run time, not resolved: %s" % call)
    print("%d lookups checked, %d texts missing, %d run-time keys unresolved" % (len(found), len(missing), len(runtime)))
    return 1 if missing or runtime else 0


class PlantedTrees(unittest.TestCase):
    """The scan on small planted trees: a missing text behind each kind of lookup is reported."""

    def run_tree(self, source, ini):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "src", "editor"))
            os.makedirs(os.path.join(root, "data"))
            with open(os.path.join(root, "src", "editor", "Unit.cpp"), "w") as f:
                f.write(source)
            with open(os.path.join(root, "data", "English.ini"), "w") as f:
                f.write(ini)
            found, runtime = Scan(root).keys()
            english = read_ini(os.path.join(root, "data", "English.ini"))
            missing = sorted("%s/%s" % (s, k) for s, k, _ in found if not english.get(s.lower(), {}).get(k.lower()))
            return missing, runtime

    def test_cases(self):
        ini = "[Messages]\nSaved=saved\n[Objects]\nName=Name\n"
        cases = [
            ("direct lookup", 'auto a = GetLangText(u"Messages", u"Lost", u"");', ["Messages/Lost"], 0),
            ("present, other case", 'auto a = GetLangText(u"messages", u"SAVED", u"");', [], 0),
            ("comment ignored", '// GetLangText(u"Messages", u"Lost", u"");', [], 0),
            ("section constant",
             'const char16_t kSection[] = u"Objects";\nauto a = GetLocalTextMarked(kSection, u"Lost", t);',
             ["Objects/Lost"], 0),
            ("implicit section",
             'std::u16string Msg(const char16_t* key, const char16_t* def) { return GetLangText(u"Messages", key, def); }\n'
             'auto a = Msg(u"Lost", u"x");\nauto b = Msg(u"Saved", u"y");', ["Messages/Lost"], 0),
            ("wrapper of a wrapper",
             'std::u16string Msg(const char16_t* key) { return GetLangText(u"Messages", key, u""); }\n'
             'std::u16string Bang(const char16_t* k) { return u"!" + Msg(k); }\nauto a = Bang(u"Lost");',
             ["Messages/Lost"], 0),
            ("section passed on",
             'std::u16string TextOf(const char16_t* s, const char16_t* k, const char16_t* d) {\n'
             '  std::u16string t; GetLocalText(s, k, d, t); return t; }\nauto a = TextOf(u"Objects", u"Lost", u"");',
             ["Objects/Lost"], 0),
            ("member call is another function",
             'std::u16string Msg(const char16_t* key) { return GetLangText(u"Messages", key, u""); }\n'
             'auto a = form->Msg(u"Lost");', [], 0),
            ("overloads by argument count",
             'std::u16string Text(const char16_t* key) { return GetLangText(u"Objects", key, u""); }\n'
             'std::u16string Text(const char16_t* s, const char16_t* key) { return GetLangText(s, key, u""); }\n'
             'auto a = Text(u"Lost");\nauto b = Text(u"Messages", u"Saved");', ["Objects/Lost"], 0),
            ("both arms of a choice", 'auto a = GetLangText(u"Messages", on ? u"Saved" : u"Lost", u"");',
             ["Messages/Lost"], 0),
            ("run-time key reported", 'auto a = GetLangText(u"Messages", u"x_" + name, u"");', [], 1),
        ]
        for name, source, missing, runtime in cases:
            got_missing, got_runtime = self.run_tree(source, ini)
            self.assertEqual(got_missing, missing, name)
            self.assertEqual(len(got_runtime), runtime, "%s: %s" % (name, got_runtime))


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--self-test":
        unittest.main(argv=sys.argv[:1])
    sys.exit(check(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "..", "..")))
