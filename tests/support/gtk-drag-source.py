#!/usr/bin/python3
# A drag source of another program for the drop tests: a GTK window titled "Drag source" whose
# button drags the items given, offered as files (uri), text (text) or a type nobody reads (other),
# with copy, move and link allowed. It writes what happens to the log, one line each:
# "ready", "begin", "end <action>" (the action the drop took, "none" when refused).
#   gtk-drag-source.py LOG uri|text|other ITEM...
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

log_path, kind, items = sys.argv[1], sys.argv[2], sys.argv[3:]


def log(line):
    with open(log_path, "a", encoding="utf-8") as out:
        out.write(line + "\n")


TYPES = {
    "uri": ["text/uri-list"],
    "text": ["text/plain;charset=utf-8", "UTF8_STRING"],
    "other": ["application/x-slm-unknown"],
}
ACTIONS = {
    Gdk.DragAction.COPY: "copy",
    Gdk.DragAction.MOVE: "move",
    Gdk.DragAction.LINK: "link",
}

window = Gtk.Window(title="Drag source")
window.set_default_size(160, 120)
button = Gtk.Button(label="Drag me")
window.add(button)
targets = [Gtk.TargetEntry.new(name, 0, i) for i, name in enumerate(TYPES[kind])]
button.drag_source_set(
    Gdk.ModifierType.BUTTON1_MASK, targets, Gdk.DragAction.COPY | Gdk.DragAction.MOVE | Gdk.DragAction.LINK
)


def on_get(widget, context, data, info, time):
    if kind == "uri":
        data.set_uris(items)
    elif kind == "text":
        data.set_text("\n".join(items), -1)
    else:
        data.set(data.get_target(), 8, b"unknown")


def on_end(widget, context):
    # A drag refused before the drop fails; a drop the target did not take does not succeed.
    taken = not failed and Gdk.drag_drop_succeeded(context)
    log("end " + (ACTIONS.get(context.get_selected_action(), "none") if taken else "none"))


failed = False


def on_failed(widget, context, result):
    global failed
    failed = True
    return False


button.connect("drag-data-get", on_get)
def on_begin(widget, context):
    global failed
    failed = False
    log("begin")


button.connect("drag-begin", on_begin)
button.connect("drag-failed", on_failed)
button.connect("drag-end", on_end)
window.connect("map-event", lambda *a: log("ready"))
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
