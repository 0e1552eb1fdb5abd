#!/usr/bin/python3
"""A stand-in for a panel's tray (org.kde.StatusNotifierWatcher, with a host
registered unless --no-host), for a private session bus.

It writes each item that registers as a JSON line to --record, and on its
own test interface (org.vexlin.WatcherStandIn) activates an item as a click
on it in the panel would, lists the items it holds, or lets its host go and
come back (SetHost), as a panel restarted beside its watcher does.

As panels do, it lets another watcher take its name. One started with
--replace takes the name from the one that holds it; one started with
--queue waits in line for it and takes it when the holder ends. The record
says "ready" when it holds the name, "queued" while it waits.
"""

import argparse
import json

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
TEST = "org.vexlin.WatcherStandIn"


class Watcher(dbus.service.Object):
    def __init__(self, bus, record, host):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.record = record
        self.host = host
        self.items = []  # "service/path" of each item
        bus.add_signal_receiver(self.owner_changed, "NameOwnerChanged", dbus.BUS_DAEMON_IFACE)

    def note(self, **event):
        with open(self.record, "a", encoding="utf-8") as out:
            out.write(json.dumps(event) + "\n")

    def owner_changed(self, name, old, new):
        if new:
            return
        for item in [i for i in self.items if i.split("/", 1)[0] in (name, old)]:
            self.items.remove(item)
            self.note(event="gone", item=item)
            self.StatusNotifierItemUnregistered(item)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender):
        # An item names its bus name (its object at /StatusNotifierItem) or its path.
        item = sender + service if service.startswith("/") else service + "/StatusNotifierItem"
        if service.startswith(":") or service.startswith("/"):
            unique = sender
        else:
            unique = self.bus.get_name_owner(service)
        if item not in self.items:
            self.items.append(item)
        self.note(event="item", item=item, owner=str(unique))
        self.StatusNotifierItemRegistered(item)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, item):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostUnregistered(self):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(self.host),
            "ProtocolVersion": dbus.Int32(0),
        }

    # Readers that build their idea of the watcher from its introspection
    # (the toolkit's does) learn its properties there.
    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, in_signature="", out_signature="s",
                         path_keyword="object_path", connection_keyword="connection")
    def Introspect(self, object_path, connection):
        xml = super().Introspect(object_path, connection)
        properties = (
            '<property name="RegisteredStatusNotifierItems" type="as" access="read"/>'
            '<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>'
            '<property name="ProtocolVersion" type="i" access="read"/>')
        marker = '<interface name="%s">' % WATCHER
        return xml.replace(marker, marker + properties)

    # A left click on the last item registered, as the panel passes it on.
    @dbus.service.method(TEST, in_signature="", out_signature="s",
                         async_callbacks=("reply", "error"))
    def ActivateItem(self, reply, error):
        if not self.items:
            reply("")
            return
        chosen = self.items[-1]
        service, path = chosen.split("/", 1)
        item = self.bus.get_object(service, "/" + path)
        self.note(event="activate", item=chosen)
        item.Activate(dbus.Int32(10), dbus.Int32(10), dbus_interface=ITEM,
                      reply_handler=lambda: reply(chosen), error_handler=error)

    @dbus.service.method(TEST, in_signature="", out_signature="as")
    def Items(self):
        return dbus.Array(self.items, signature="s")

    # The panel that shows the items goes, or comes back.
    @dbus.service.method(TEST, in_signature="b", out_signature="")
    def SetHost(self, host):
        self.host = bool(host)
        self.note(event="host", host=self.host)
        if self.host:
            self.StatusNotifierHostRegistered()
        else:
            self.StatusNotifierHostUnregistered()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--record", required=True)
    parser.add_argument("--no-host", action="store_true")
    taking = parser.add_mutually_exclusive_group()
    taking.add_argument("--replace", action="store_true")
    taking.add_argument("--queue", action="store_true")
    args = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus, args.record, not args.no_host)
    bus.add_signal_receiver(lambda name: watcher.note(event="ready"), "NameAcquired",
                            dbus.BUS_DAEMON_IFACE, arg0=WATCHER)
    flags = dbus.bus.NAME_FLAG_ALLOW_REPLACEMENT
    if args.replace:
        flags |= dbus.bus.NAME_FLAG_REPLACE_EXISTING
    if not args.queue:
        flags |= dbus.bus.NAME_FLAG_DO_NOT_QUEUE
    answer = bus.request_name(WATCHER, flags)
    if answer == dbus.bus.REQUEST_NAME_REPLY_IN_QUEUE:
        watcher.note(event="queued")
    elif answer == dbus.bus.REQUEST_NAME_REPLY_EXISTS:
        raise SystemExit("another watcher holds %s" % WATCHER)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
