#!/usr/bin/python3
"""The window program read as a screen reader reads it: over AT-SPI, on a desktop of its own.

Starts a private session bus (dbus-run-session), an X server (Xvfb), the accessibility bus
(at-spi-bus-launcher) and the real program with a small collection and a damaged collection file,
so that the error box comes first. It checks the error box, then the main window, then the
add-music dialog (its menu item, F3) and the About box (the menu bar's own item), each opened
through AT-SPI actions as a screen reader user would. It fails, naming each offender by its role
and its path in the accessible tree, on

- a control (button, slider, check box, radio button, text field, tree, combo box, menu item,
  picture, ...) whose name is empty;
- a control, label or group whose name only repeats the title of the group box around it (Qt's
  fallback for an unnamed widget, which reads every control of a group by the group's title);
- two controls of one window, or two items of one menu, that share a name;
- a tree or list whose rows have no text;
- a caption label whose value label is not named by the caption, or a window with fewer such
  ties than it has values.

It reads no text of the interface, so it holds for every language; ctest runs it under a Russian
and an English locale. Exit 77 (skipped) when pyatspi, the bus launcher or Xvfb is missing;
scripts/install-deps installs them.

By hand, from the build directory:
    /usr/bin/python3 ../tests/accessibility/accessible_names_test.py \\
        apps/mp3skelno/mp3skelno ../demo --lang en_US.UTF-8 --language en
(/usr/bin/python3: pyatspi is Debian's, and works only with Debian's Python.)
"""

import argparse
import importlib.util
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
APPLICATION = "MP3 Daduviz"  # the application name the program gives Qt
DEMO_FILES = ["01 Sine 440.mp3", "02 Kino.mp3", "03 Low rate.mp3", "04 Layer II.mp3"]

# The whole run, and each wait inside it. A run takes a few seconds; these only end a hang.
RUN_SECONDS = 90
WAIT_SECONDS = 20

# Roles a screen reader stops at and reads by name.
CONTROLS = {
    "push button", "toggle button", "check box", "radio button", "slider", "spin button", "dial",
    "text", "password text", "entry", "combo box", "list", "list box", "tree", "tree table",
    "table", "menu", "menu item", "check menu item", "radio menu item", "page tab", "link",
    "image",
}
# Holders of menu items.
MENUS = {"menu bar", "menu", "popup menu"}
# Controls whose rows are read with their text.
ROW_HOLDERS = {"tree", "tree table", "table", "list", "list box"}
ROWS = {"table cell", "tree item", "list item"}
# Rows looked at in each tree: enough to see that rows have text, few enough to stay fast.
ROWS_READ = 50
# The main window's track panel: title, performer, album, year, comment, file, length.
PANEL_VALUES = 7
# The add-music dialog: files in the collection, files found.
DIALOG_COUNTERS = 2


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("demo")
    parser.add_argument("--lang", default="ru_RU.UTF-8")
    parser.add_argument("--language", default=None)
    parser.add_argument("--inside", metavar="SCRATCH", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.inside:
        return run_inside(args)

    missing = [what for what, there in [
        ("python3-pyatspi", importlib.util.find_spec("pyatspi") is not None),
        ("at-spi2-core (" + LAUNCHER + ")", os.access(LAUNCHER, os.X_OK)),
        ("xvfb (Xvfb)", shutil.which("Xvfb") is not None),
        ("dbus (dbus-run-session)", shutil.which("dbus-run-session") is not None),
    ] if not there]
    if missing:
        print("SKIPPED: not installed: " + ", ".join(missing) + " (scripts/install-deps brings them)")
        return SKIPPED
    return run_outside(args)


def run_outside(args):
    """Prepares a scratch home and runs the check on a bus of its own, killing whatever is left."""
    with tempfile.TemporaryDirectory(prefix="mp3skelno-a11y-") as scratch:
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("XDG_", "DBUS_", "AT_SPI", "LC_", "QT_"))
               and key not in ("DISPLAY", "WAYLAND_DISPLAY", "LANG", "LANGUAGE")}
        for name in ("data", "config", "cache", "runtime"):
            os.makedirs(os.path.join(scratch, name), mode=0o700)
            env["XDG_" + name.upper() + ("_DIR" if name == "runtime" else "_HOME")] = \
                os.path.join(scratch, name)
        # The add-music dialog opens at home when there is no music folder: a scratch one too.
        env["HOME"] = os.path.join(scratch, "home")
        os.makedirs(env["HOME"])
        music = os.path.join(scratch, "music")
        os.makedirs(music)
        for name in DEMO_FILES:
            shutil.copyfile(os.path.join(args.demo, name), os.path.join(music, name))
        command = ["dbus-run-session", "--", "/usr/bin/python3", os.path.abspath(__file__),
                   os.path.abspath(args.program), args.demo, "--lang", args.lang,
                   "--inside", scratch]
        if args.language:
            command += ["--language", args.language]
        started = time.monotonic()
        # A process group of its own, so that nothing it started outlives it; ended on every way
        # out, a kill from outside (SIGTERM) too.
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
        run = subprocess.Popen(command, env=env, start_new_session=True)
        try:
            status = run.wait(timeout=RUN_SECONDS)
        except subprocess.TimeoutExpired:
            print("FAILED: no result within %d s" % RUN_SECONDS)
            status = 1
        finally:
            end_group(run.pid)
        print("accessible names (%s%s): %.1f s" % (
            args.lang, ", LANGUAGE=" + args.language if args.language else "",
            time.monotonic() - started))
        return status


def end_group(group):
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(group, sig)
        except ProcessLookupError:
            return
        time.sleep(0.2)


class Children:
    """The processes started on the private bus, ended in reverse order however the check ends."""

    def __init__(self):
        self.processes = []

    def start(self, command, **kwargs):
        process = subprocess.Popen(command, **kwargs)
        self.processes.append(process)
        return process

    def stop(self, process):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=3)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.processes.remove(process)

    def end(self):
        for process in reversed(list(self.processes)):
            self.stop(process)


def start_display(children):
    """An X server of its own: Qt speaks AT-SPI only through its X11 platform. The display is
    chosen here, away from the low numbers, and proved by its lock file: with Xvfb's -displayfd,
    the two runs ctest starts at once were at times handed a display they could not reach."""
    first = 100 + os.getpid() % 800
    for number in range(first, first + 20):
        if os.path.exists("/tmp/.X%d-lock" % number):
            continue
        # -noreset: an X server starts afresh when its last client leaves, and the probe of
        # holds_display would be that client, leaving the program to knock during the restart.
        server = children.start(["Xvfb", ":%d" % number, "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp", "-noreset"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline and server.poll() is None:
            if holds_display(server.pid, number):
                return ":%d" % number
            time.sleep(0.05)
        children.stop(server)  # another server took the number first
    raise RuntimeError("no X display could be started")


def holds_display(pid, number):
    """The server `pid` has locked display `number` and takes connections on it."""
    try:
        with open("/tmp/.X%d-lock" % number) as lock:
            if int(lock.read().strip()) != pid:
                return False
        with socket.socket(socket.AF_UNIX) as connection:
            connection.connect("/tmp/.X11-unix/X%d" % number)
        return True
    except (OSError, ValueError):
        return False


def wait_for(what, probe):
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        try:
            found = probe()
        except Exception:  # a window going away while it is read; ask again
            found = None
        if found:
            return found
        time.sleep(0.05)
    raise RuntimeError("timed out waiting for " + what)


def wait_for_accessibility_bus():
    from gi.repository import Gio, GLib
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def owned():
        reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "NameHasOwner",
                              GLib.Variant("(s)", ("org.a11y.Bus",)), None,
                              Gio.DBusCallFlags.NONE, 1000, None)
        return reply.unpack()[0]
    wait_for("the accessibility bus", owned)


def run_inside(args):
    scratch = args.inside
    children = Children()
    log_path = os.path.join(scratch, "program.log")
    try:
        display = start_display(children)
        env = dict(os.environ, DISPLAY=display)
        children.start([LAUNCHER, "--launch-immediately"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        wait_for_accessibility_bus()

        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        import pyatspi
        Atspi.set_timeout(5000, 10000)  # a call to a hung program fails instead of waiting

        program_env = dict(env, QT_QPA_PLATFORM="xcb", QT_ACCESSIBILITY="1",
                           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANG=args.lang)
        if args.language:
            program_env["LANGUAGE"] = args.language
        # The damaged collection file makes the program open with the error box; the folder on
        # the command line gives the tree rows once the box is gone.
        damaged = os.path.join(scratch, "damaged.sqlite")
        with open(damaged, "w") as out:
            out.write("not a collection\n")
        with open(log_path, "w") as log:
            children.start([args.program, "--collection", damaged, os.path.join(scratch, "music")],
                           env=program_env, stdout=log, stderr=subprocess.STDOUT)

        checker = Checker(pyatspi)
        application = wait_for("the program on the accessibility bus",
                               lambda: checker.find_application(APPLICATION))
        checker.check_windows(application)
    except Exception as error:  # a hang or a fault of the setup, not of the names
        print("FAILED: %s" % error)
        print_log(log_path)
        return 1
    finally:
        children.end()
    if checker.offenders:
        print("FAILED: %d controls without a name of their own:" % len(checker.offenders))
        for line in checker.offenders:
            print("  " + line)
        return 1
    print("ok: every control of %d windows has a name of its own" % checker.windows)
    return 0


def print_log(path):
    if os.path.exists(path):
        with open(path, errors="replace") as log:
            text = log.read().strip()
        if text:
            print("the program said:\n" + text)


class Checker:
    def __init__(self, pyatspi):
        self.pyatspi = pyatspi
        self.offenders = []
        self.windows = 0

    def find_application(self, name):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            application = desktop.getChildAtIndex(i)
            if application is not None and application.name == name:
                return application
        return None

    def check_windows(self, application):
        def window_with(roles, exclude=()):
            def probe():
                for window in children_of(application):
                    if window.getRoleName() in roles and window not in exclude:
                        return window
                return None
            return probe

        box = wait_for("the error box", window_with({"alert", "dialog"}))
        self.check_window(box, "error box")
        self.press(wait_for("the error box's button", lambda: first(box, {"push button"})))

        main_window = wait_for("the main window", window_with({"frame"}))
        wait_for("the collection's rows", lambda: self.rows_of(first(main_window, {"tree"})))
        self.check_window(main_window, "main window", ties=PANEL_VALUES)

        # The add-music command is the menu item with the design's F3; the About box is the menu
        # bar's own item (it opens no menu). Neither is found by its text, which is translated.
        add_item = wait_for("the add-music menu item", lambda: next(
            (item for item in descendants(main_window)
             if item.getRoleName() == "menu item" and self.key_of(item) == "F3"), None))
        opened = list(children_of(application))
        self.press(add_item)
        dialog = wait_for("the add-music dialog", window_with({"filler", "frame", "dialog"},
                                                              exclude=opened))
        wait_for("the folder list's rows", lambda: self.rows_of(first(dialog, {"tree"})))
        self.check_window(dialog, "add-music dialog", ties=DIALOG_COUNTERS)

        menu_bar = first(main_window, {"menu bar"})
        about_item = wait_for("the menu bar's own item", lambda: ([
            item for item in children_of(menu_bar) if item.childCount == 0] or [None])[-1])
        opened = list(children_of(application))
        self.press(about_item)
        about = wait_for("the About box", window_with({"dialog", "frame"}, exclude=opened))
        self.check_window(about, "About box")

    def check_window(self, window, title, ties=0):
        self.windows += 1
        by_name = {}
        tied = 0
        for node, path, group, scope in walk(window, title):
            role = node.getRoleName()
            name = node.name.strip()
            if role in CONTROLS and not name:
                self.offenders.append("%s: no name" % path)
            if name and name == group and (role in CONTROLS or role in ("label", "panel")):
                self.offenders.append("%s: only the group's title" % path)
            if role in CONTROLS and role != "image" and name:
                by_name.setdefault((scope, name), []).append(path)
            if role in ROW_HOLDERS and node.childCount and not self.rows_of(node):
                self.offenders.append("%s: rows without text" % path)
            if role == "label":
                for value in self.labelled_by(node):
                    tied += 1
                    if value.name.strip() != name:
                        self.offenders.append("%s: its value is named %r, not by the caption"
                                              % (path, value.name))
        for (scope, name), paths in by_name.items():
            if len(paths) > 1:
                self.offenders.append("%s: one name for %d controls: %s"
                                      % (scope, len(paths), "; ".join(paths)))
        if tied < ties:
            self.offenders.append("%s: %d of its %d values are tied to their captions"
                                  % (title, tied, ties))

    def labelled_by(self, label):
        """The labels that `label` is the caption of."""
        values = []
        for relation in label.getRelationSet():
            if relation.getRelationType() == self.pyatspi.RELATION_LABEL_FOR:
                for i in range(relation.getNTargets()):
                    target = relation.getTarget(i)
                    if target is not None and target.getRoleName() == "label":
                        values.append(target)
        return values

    def rows_of(self, holder):
        if holder is None:
            return []
        rows = []
        for i in range(min(holder.childCount, ROWS_READ)):
            row = holder.getChildAtIndex(i)
            if row is not None and row.getRoleName() in ROWS and row.name.strip():
                rows.append(row)
        return rows

    def key_of(self, item):
        try:
            action = item.queryAction()
        except NotImplementedError:
            return ""
        return action.getKeyBinding(0) if action.nActions else ""

    def press(self, node):
        action = node.queryAction()
        if not action.nActions or not action.doAction(0):
            raise RuntimeError("%s %r cannot be pressed" % (node.getRoleName(), node.name))


def children_of(node):
    if node is None:
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield child


def descendants(node):
    for child in children_of(node):
        yield child
        yield from descendants(child)


def first(node, roles):
    return next((n for n in descendants(node) if n.getRoleName() in roles), None)


def walk(window, title):
    """Every node a screen reader reaches in `window`: the node, its path, the title of the group
    box around it, and the scope its name must be unique in (the window, or the menu holding it:
    a menu item may well share its name with the button that does the same). A tree's rows and a
    combo box's list are read with their holder, not walked."""
    def visit(node, path, group, scope):
        for index, child in enumerate(children_of(node)):
            role = child.getRoleName()
            name = child.name.strip()
            child_path = "%s > %s[%d] %r" % (path, role, index, child.name)
            yield child, child_path, group, scope
            if role in ROW_HOLDERS or role == "combo box":
                continue
            yield from visit(child, child_path, name if role == "panel" and name else group,
                             child_path if role in MENUS else scope)
    yield window, "%s: %s %r" % (title, window.getRoleName(), window.name), "", title
    yield from visit(window, title, "", title)

if __name__ == "__main__":
    sys.exit(main())
