#!/usr/bin/python3
"""A stand-in for the desktop's side of the global-shortcuts portal
(org.freedesktop.impl.portal.GlobalShortcuts), for Debian's real portal
frontend to talk to on a private session bus.

It answers every binding as the mode says, writes what it saw as JSON lines
to --record, and presses a bound shortcut when asked on its own test
interface (org.vexlin.PortalStandIn.Press), as the desktop would on a key
press.

As a desktop keeps its shortcut settings, it holds what it bound for an
application beyond the session that bound it: a later session of the same
application lists it (ListShortcuts) and fires it. An application that closes
the session lets go of what it bound or listed there. A frontend that leaves
the bus (killed, restarted) takes its sessions along, not the bindings; the
desktop can also end the sessions itself (org.vexlin.PortalStandIn.CloseSessions),
keeping the bindings or forgetting them.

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
    """One session: the application it serves, the frontend that made it and
    the shortcuts it bound or listed."""

    def __init__(self, bus, path, app_id, frontend, closed):
        super().__init__(bus, path)
        self.app_id = app_id
        self.frontend = frontend
        self.ids = set()
        self.closed = closed

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        self.closed(self, "application", forget=True)

    @dbus.service.signal(SESSION, signature="")
    def Closed(self):
        pass


class Backend(dbus.service.Object):
    def __init__(self, bus, mode, record):
        super().__init__(bus, PATH)
        self.bus = bus
        self.mode = mode
        self.record = record
        self.held = {}  # application id -> {shortcut id: (description, trigger)}
        self.sessions = {}  # session handle -> Session
        self.frontends = {}  # a frontend's unique name -> its watch

    def note(self, **event):
        with open(self.record, "a", encoding="utf-8") as out:
            out.write(json.dumps(event, ensure_ascii=False) + "\n")

    def closed(self, session, by, forget):
        """The session ends, closed `by` the application, the frontend or the
        desktop; `forget` lets go of what it bound or listed."""
        path = str(session._object_path)
        self.note(event="close" if by == "application" else "end", by=by, session=path)
        if forget:
            held = self.held.get(session.app_id, {})
            for shortcut_id in session.ids:
                held.pop(shortcut_id, None)
        self.sessions.pop(path, None)
        session.remove_from_connection()

    def follow(self, frontend):
        """A frontend that leaves the bus ends its sessions."""
        def owner(name):
            if name:
                return
            for session in [s for s in self.sessions.values() if s.frontend == frontend]:
                self.closed(session, "frontend", forget=False)
            self.frontends.pop(frontend).cancel()
        if frontend not in self.frontends:
            self.frontends[frontend] = self.bus.watch_name_owner(frontend, owner)

    def shortcuts(self, session):
        held = self.held.get(session.app_id, {})
        return dbus.Array([dbus.Struct((shortcut_id, dbus.Dictionary(
            {"description": description, "trigger_description": trigger}, signature="sv")))
            for shortcut_id, (description, trigger) in held.items()], signature="(sa{sv})")

    @dbus.service.method(SHORTCUTS, in_signature="oosa{sv}", out_signature="ua{sv}",
                         sender_keyword="sender")
    def CreateSession(self, handle, session_handle, app_id, options, sender=None):
        self.note(event="session", session=str(session_handle), app_id=str(app_id))
        self.sessions[str(session_handle)] = Session(self.bus, session_handle, str(app_id),
                                                     str(sender), self.closed)
        self.follow(str(sender))
        return dbus.UInt32(0), dbus.Dictionary({}, signature="sv")

    @dbus.service.method(SHORTCUTS, in_signature="ooa(sa{sv})sa{sv}", out_signature="ua{sv}",
                         async_callbacks=("reply", "error"))
    def BindShortcuts(self, handle, session_handle, shortcuts, parent_window, options, reply, error):
        seen = [{"id": str(i), **{str(k): str(v) for k, v in props.items()}} for i, props in shortcuts]
        self.note(event="bind", session=str(session_handle), shortcuts=seen, mode=self.mode)
        if self.mode == "silent":
            return
        session = self.sessions[str(session_handle)]
        if self.mode == "refuse":
            reply(dbus.UInt32(1), dbus.Dictionary({}, signature="sv"))
            return
        held = self.held.setdefault(session.app_id, {})
        for shortcut_id, props in shortcuts:
            trigger = OTHER_TRIGGER if self.mode == "other" else describe(props.get("preferred_trigger", ""))
            held[str(shortcut_id)] = (str(props.get("description", "")), trigger)
            session.ids.add(str(shortcut_id))
        reply(dbus.UInt32(0), dbus.Dictionary({"shortcuts": self.shortcuts(session)}, signature="sv"))

    @dbus.service.method(SHORTCUTS, in_signature="oo", out_signature="ua{sv}")
    def ListShortcuts(self, handle, session_handle):
        session = self.sessions[str(session_handle)]
        session.ids.update(self.held.get(session.app_id, {}).keys())
        self.note(event="list", session=str(session_handle), shortcuts=sorted(session.ids))
        return dbus.UInt32(0), dbus.Dictionary({"shortcuts": self.shortcuts(session)}, signature="sv")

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

    # One key press: each shortcut held for a session's application goes down
    # and up there, as the desktop reports it. Answers how many shortcuts
    # were pressed.
    @dbus.service.method(TEST, in_signature="", out_signature="u")
    def Press(self):
        pressed = 0
        stamp = dbus.UInt64(GLib.get_monotonic_time() // 1000)
        for path, session in self.sessions.items():
            for shortcut_id in session.ids & self.held.get(session.app_id, {}).keys():
                self.Activated(dbus.ObjectPath(path), shortcut_id, stamp, {})
                self.Deactivated(dbus.ObjectPath(path), shortcut_id, stamp, {})
                pressed += 1
        self.note(event="press", shortcuts=pressed)
        return dbus.UInt32(pressed)

    # The desktop ends every session, as when the player takes the
    # shortcuts away or a part of the desktop restarts; `forget` drops what
    # they bound too. Answers how many sessions ended.
    @dbus.service.method(TEST, in_signature="b", out_signature="u")
    def CloseSessions(self, forget):
        sessions = list(self.sessions.values())
        for session in sessions:
            session.Closed()
            self.closed(session, "desktop", forget=bool(forget))
        return dbus.UInt32(len(sessions))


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
