#!/usr/bin/python3
"""A stand-in for the desktop's side of the global-shortcuts portal
(org.freedesktop.impl.portal.GlobalShortcuts), for Debian's real portal
frontend to talk to on a private session bus.

It answers every binding as the mode says, writes what it saw as JSON lines
to --record, and presses a bound shortcut when asked on its own test
interface (org.vexlin.PortalStandIn.Press), as the desktop would on a key
press.

modes: grant (binds the preferred trigger), other (binds another trigger),
refuse (the player said no), silent (never answers).
"""

import argparse
import json

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.freedesktop.impl.portal.desktop.vexlintest"
PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.impl.portal.GlobalShortcuts"
SESSION = "org.freedesktop.impl.portal.Session"
TEST = "org.vexlin.PortalStandIn"
OTHER_TRIGGER = "Ctrl+Shift+F12"
MODES = ("grant", "other", "refuse", "silent")


def describe(trigger):
    """The desktop's words for a trigger of the shortcut syntax: CTRL+ALT+z
    is Ctrl+Alt+Z."""
    words = {"CTRL": "Ctrl", "ALT": "Alt", "SHIFT": "Shift", "LOGO": "Meta", "NUM": "Num"}
    parts = str(trigger).split("+")
    return "+".join([words.get(p, p) for p in parts[:-1]] + [parts[-1].upper()])


class Session(dbus.service.Object):
    def __init__(self, bus, path, closed):
        super().__init__(bus, path)
        self.closed = closed

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        self.closed(str(self._object_path))
        self.remove_from_connection()


class Backend(dbus.service.Object):
    def __init__(self, bus, mode, record):
        super().__init__(bus, PATH)
        self.bus = bus
        self.mode = mode
        self.record = record
        self.bound = {}  # session handle -> shortcut ids
        self.sessions = {}

    def note(self, **event):
        with open(self.record, "a", encoding="utf-8") as out:
            out.write(json.dumps(event, ensure_ascii=False) + "\n")

    def closed(self, path):
        self.note(event="close", session=path)
        self.bound.pop(path, None)
        self.sessions.pop(path, None)

    @dbus.service.method(SHORTCUTS, in_signature="oosa{sv}", out_signature="ua{sv}")
    def CreateSession(self, handle, session_handle, app_id, options):
        self.note(event="session", session=str(session_handle), app_id=str(app_id))
        self.sessions[str(session_handle)] = Session(self.bus, session_handle, self.closed)
        return dbus.UInt32(0), dbus.Dictionary({}, signature="sv")

    @dbus.service.method(SHORTCUTS, in_signature="ooa(sa{sv})sa{sv}", out_signature="ua{sv}",
                         async_callbacks=("reply", "error"))
    def BindShortcuts(self, handle, session_handle, shortcuts, parent_window, options, reply, error):
        seen = [{"id": str(i), **{str(k): str(v) for k, v in props.items()}} for i, props in shortcuts]
        self.note(event="bind", session=str(session_handle), shortcuts=seen, mode=self.mode)
        if self.mode == "silent":
            return
        if self.mode == "refuse":
            reply(dbus.UInt32(1), dbus.Dictionary({}, signature="sv"))
            return
        answered = []
        for shortcut_id, props in shortcuts:
            trigger = OTHER_TRIGGER if self.mode == "other" else describe(props.get("preferred_trigger", ""))
            answered.append(dbus.Struct((shortcut_id, dbus.Dictionary(
                {"description": props.get("description", ""), "trigger_description": trigger},
                signature="sv"))))
        self.bound[str(session_handle)] = [str(i) for i, _ in shortcuts]
        reply(dbus.UInt32(0), dbus.Dictionary(
            {"shortcuts": dbus.Array(answered, signature="(sa{sv})")}, signature="sv"))

    @dbus.service.method(SHORTCUTS, in_signature="oo", out_signature="ua{sv}")
    def ListShortcuts(self, handle, session_handle):
        return dbus.UInt32(0), dbus.Dictionary({}, signature="sv")

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Deactivated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return dbus.UInt32(1)

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"version": dbus.UInt32(1)}

    # How the next bindings are answered.
    @dbus.service.method(TEST, in_signature="s", out_signature="")
    def SetMode(self, mode):
        if mode not in MODES:
            raise dbus.exceptions.DBusException("unknown mode " + mode)
        self.mode = str(mode)
        self.note(event="mode", mode=self.mode)

    # One key press: each bound shortcut goes down and up, as the desktop
    # reports it. Answers how many shortcuts were pressed.
    @dbus.service.method(TEST, in_signature="", out_signature="u")
    def Press(self):
        pressed = 0
        stamp = dbus.UInt64(GLib.get_monotonic_time() // 1000)
        for session, ids in self.bound.items():
            for shortcut_id in ids:
                self.Activated(dbus.ObjectPath(session), shortcut_id, stamp, {})
                self.Deactivated(dbus.ObjectPath(session), shortcut_id, stamp, {})
                pressed += 1
        self.note(event="press", shortcuts=pressed)
        return dbus.UInt32(pressed)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=MODES, default="grant")
    parser.add_argument("--record", required=True)
    args = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    backend = Backend(bus, args.mode, args.record)
    name = dbus.service.BusName(BUS_NAME, bus, do_not_queue=True)
    backend.note(event="ready", mode=args.mode)
    GLib.MainLoop().run()
    del name


if __name__ == "__main__":
    main()
