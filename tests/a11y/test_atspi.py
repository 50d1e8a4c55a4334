#!/usr/bin/python3
"""The program as a screen reader meets it: under a private Xvfb and a private session bus with
the desktop's own accessibility stack (at-spi-bus-launcher, the registry, pyatspi as the client).

Usage: test_atspi.py PROGRAM WINMSG
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PROGRAM, WINMSG = sys.argv[1], sys.argv[2]

# Template 102 in tab order: role and name of every control.
EXPECTED = [
    ("ROLE_PUSH_BUTTON", "Call Window Message"),
    ("ROLE_CHECK_BOX", "Window Message Call Successful."),
    ("ROLE_PUSH_BUTTON", "Call Window Message with Parameter Passing"),
    ("ROLE_LABEL", "wParam :"),
    ("ROLE_LABEL", "lParam :"),
    ("ROLE_TEXT", "wParam :"),
    ("ROLE_TEXT", "lParam :"),
    ("ROLE_PANEL", "Window message called with parameters"),
    ("ROLE_CHECK_BOX", "Window Message Call Successul."),
    ("ROLE_LABEL", "Incoming Parameter values..."),
    ("ROLE_LABEL", "wParam:"),
    ("ROLE_TEXT", "wParam:"),
    ("ROLE_LABEL", "lParam:"),
    ("ROLE_TEXT", "lParam:"),
]
BTN_CALL_MSG, CHK_MSG_OK, BTN_CALL_MSG_PARAMS, EDIT_WPARAM = 0, 1, 2, 5

failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def until(probe, what, seconds=20.0):
    """Waits for something the program does in its own time; fails the test if it never comes."""
    end = time.monotonic() + seconds
    while True:
        try:
            value = probe()
        except Exception as e:  # the object may not be there yet
            value, last = None, e
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("never happened: " + what)
        time.sleep(0.05)


def start_xvfb():
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=[w], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(r)
    return xvfb, ":" + number.decode().strip()


def start_session_bus():
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
    address = bus.stdout.readline().decode().strip()
    if not address:
        raise RuntimeError("dbus-daemon did not start")
    return bus, address


def winmsg(*args):
    out = subprocess.run([WINMSG, *args], capture_output=True, text=True, timeout=30)
    return out.stdout.strip() if out.returncode == 0 else None


def main():
    work = tempfile.mkdtemp(prefix="quorvel-a11y-")
    xvfb, display = start_xvfb()
    bus, address = start_session_bus()
    program = None
    try:
        os.environ.update({"DISPLAY": display, "DBUS_SESSION_BUS_ADDRESS": address,
                           "QUORVEL_DESKTOP": os.path.join(work, "desktop"), "NO_AT_BRIDGE": "1"})
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        os.environ.pop("QUORVEL_ACCESSIBILITY", None)
        # The desktop turns accessibility on as a screen reader's start-up would.
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                        "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                        "variant:boolean:true"], check=True, stdout=subprocess.DEVNULL, timeout=30)
        program = subprocess.Popen([PROGRAM])
        import pyatspi  # after the environment names the private bus

        def find_app():
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.name == "Quorvel":
                    return app
            return None

        app = until(find_app, "the Quorvel application on the desktop")
        check(app.getRole() == pyatspi.ROLE_APPLICATION, "the application has the application role")
        check(until(lambda: app.parent is not None and app.parent.getRole() == pyatspi.ROLE_DESKTOP_FRAME,
                    "the desktop as the application's parent"), "the application's parent is the desktop")

        def find_dialog():
            for w in app:
                if w is not None and w.getRole() == pyatspi.ROLE_DIALOG and w.childCount == len(EXPECTED):
                    return w
            return None

        dlg = until(find_dialog, "the dialog with its controls")
        check(dlg.name == "Quorvel", "the dialog's name is its caption: %r" % dlg.name)
        check(dlg.getState().contains(pyatspi.STATE_ACTIVE), "the dialog is active")

        controls = [dlg.getChildAtIndex(i) for i in range(dlg.childCount)]
        for i, (role, name) in enumerate(EXPECTED):
            c = controls[i]
            check(c.getRole() == getattr(pyatspi, role) and c.name == name,
                  "control %d is %s %r (got %s %r)" % (i, role, name, c.getRoleName(), c.name))
            check(c.getIndexInParent() == i and c.parent.name == "Quorvel", "control %d knows its place" % i)
            states = c.getState()
            check(states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_ENABLED),
                  "control %d is showing and enabled" % i)

        edit = controls[EDIT_WPARAM]
        relations = {r.getRelationType(): r.getTarget(0) for r in edit.getRelationSet()}
        label = relations.get(pyatspi.RELATION_LABELLED_BY)
        check(label is not None and label.name == "wParam :" and label.getRole() == pyatspi.ROLE_LABEL,
              "1003 is labelled by \"wParam :\"")
        back = {r.getRelationType(): r.getTarget(0) for r in controls[3].getRelationSet()}
        check(pyatspi.RELATION_LABEL_FOR in back and back[pyatspi.RELATION_LABEL_FOR].getIndexInParent() == EDIT_WPARAM,
              "\"wParam :\" is the label for 1003")
        check(edit.getState().contains(pyatspi.STATE_EDITABLE), "1003 is editable")

        check(until(lambda: controls[0].getState().contains(pyatspi.STATE_FOCUSED), "the first button focused"),
              "the first button has the focus")

        # Each Tab press moves the focus, and the bus hears of each move.
        from gi.repository import GLib
        focused = []

        def on_focus(event):
            if event.detail1 == 1:
                focused.append(event.source.name)

        pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
        context = GLib.MainContext.default()

        def pump():
            while context.iteration(False):
                pass
            return True

        window = subprocess.run("timeout 20 xdotool search --sync --onlyvisible --name '^Quorvel$' | head -n 1",
                                shell=True, capture_output=True, text=True).stdout.strip()
        check(window != "", "the dialog's X window is there")
        expected_focus = [EXPECTED[1][1], EXPECTED[2][1], EXPECTED[EDIT_WPARAM][1]]
        for n in range(len(expected_focus)):
            subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", "Tab"], timeout=20)
            until(lambda: pump() and len(focused) > n, "a focus event for Tab press %d" % (n + 1))
        check(focused == expected_focus, "one focus event per Tab press, in tab order: %r" % focused)
        check(edit.getState().contains(pyatspi.STATE_FOCUSED), "1003 has the focus after three Tabs")
        pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")
        check(dlg.queryComponent().contains(*dlg.queryComponent().getPosition(pyatspi.DESKTOP_COORDS),
                                            pyatspi.DESKTOP_COORDS), "the dialog contains its corner")
        check(not controls[3].getState().contains(pyatspi.STATE_FOCUSABLE), "a label takes no focus")

        # Text through EditableText, seen in the window by another program of the desktop.
        check(edit.queryEditableText().setTextContents("4242"), "setTextContents on 1003 is accepted")
        check(until(lambda: winmsg("text", "Quorvel", "1003") == "4242", "1003 showing 4242"),
              "1003 shows the text set through EditableText")
        text = edit.queryText()
        check(text.characterCount == 4 and text.getText(0, -1) == "4242", "1003's Text reads what was set")

        # The default action of "Call Window Message" ticks 1001.
        check_box = controls[CHK_MSG_OK]
        check(not check_box.getState().contains(pyatspi.STATE_CHECKED), "1001 starts unchecked")
        action = controls[BTN_CALL_MSG].queryAction()
        check(action.nActions == 1 and action.getName(0) == "click", "the button's default action is click")
        check(action.doAction(0), "doAction on \"Call Window Message\" is accepted")
        until(lambda: winmsg("check", "Quorvel", "1001") == "1", "1001 checked in the window")
        check(until(lambda: check_box.getState().contains(pyatspi.STATE_CHECKED), "1001 checked on the bus"),
              "1001's state set says checked after the action")

        # Text that is no integer: the parameter button's action brings up the framework's alert.
        check(edit.queryEditableText().setTextContents("abc"), "1003 takes text that is no integer")
        until(lambda: winmsg("text", "Quorvel", "1003") == "abc", "1003 showing abc")
        check(controls[BTN_CALL_MSG_PARAMS].queryAction().doAction(0), "doAction on the parameter button")

        def find_alert():
            for w in app:
                if w is not None and w.getRole() == pyatspi.ROLE_ALERT:
                    return w
            return None

        alert = until(find_alert, "the alert")
        labels = [c.name for c in alert if c is not None and c.getRole() == pyatspi.ROLE_LABEL]
        check("Please enter an integer." in labels, "the alert holds its text: %r" % labels)
        check(alert.description == "Please enter an integer.", "the alert's description is its text")
        check(alert.getState().contains(pyatspi.STATE_MODAL), "the alert is modal")
        check(not dlg.getState().contains(pyatspi.STATE_ENABLED), "the dialog is disabled under its alert")
        ok = [c for c in alert if c is not None and c.getRole() == pyatspi.ROLE_PUSH_BUTTON]
        check(len(ok) == 1 and ok[0].getState().contains(pyatspi.STATE_IS_DEFAULT), "the alert's button is the default")
        check(ok and ok[0].queryAction().doAction(0), "the alert's button can be pressed")
        until(lambda: find_alert() is None, "the alert gone")
        check(program.poll() is None, "the program still runs")
    finally:
        if program and program.poll() is None:
            program.terminate()
            try:
                program.wait(timeout=10)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
            # A leak or a fault under the sanitizers shows here as well.
            check(program.returncode == 0, "the program ends as usual when told to: %d" % program.returncode)
        # The bus launcher and the registry were started by the session bus, in its group.
        try:
            os.killpg(bus.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        bus.wait(timeout=10)
        xvfb.terminate()
        xvfb.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
