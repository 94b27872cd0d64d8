#!/usr/bin/python3
"""The player's window as a screen reader sees it, through AT-SPI: each drawn
control found by role and name, a button pressed through its action, the
sliders' values read, the playlist's rows listed with title, duration and
singer, all in the language of the locale. Usage: test_screen_reader.py
CHORLET SONG [ko] (runs on its own display and session bus; the
accessibility bus is started through it; ko: the names are read under
ko_KR.UTF-8, LOCPATH naming where that locale is)."""
import os
import re
import subprocess
import sys
import time

import pyatspi

player, song = sys.argv[1], sys.argv[2]
korean = len(sys.argv) > 3 and sys.argv[3] == "ko"
failures = []

ENGLISH = {
    "Previous": "Previous", "Stop": "Stop", "Play": "Play", "Next": "Next", "Open File(s)": "Open File(s)",
    "Choose Repeat mode (Repeat All)": "Choose Repeat mode (Repeat All)", "Choose Play mode": "Choose Play mode",
    "Volume 100%": "Volume 100%", "Playlist": "Playlist", "Position": "Position",
}
KOREAN = {
    "Previous": "이전 곡", "Stop": "정지", "Play": "재생", "Next": "다음 곡", "Open File(s)": "파일 열기",
    "Choose Repeat mode (Repeat All)": "반복 방식 선택 (전체 반복)", "Choose Play mode": "재생 방식 선택",
    "Volume 100%": "음량 100%", "Playlist": "재생 목록", "Position": "재생 위치",
}
said = KOREAN if korean else ENGLISH


def fail(text):
    failures.append(text)
    print("FAIL: " + text, file=sys.stderr)


def wait_for(condition, limit=60):
    """The condition's value once it holds; None when it never did (the limit
    only ends a wait for a state that never comes)."""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        try:
            found = condition()
        except Exception:  # the tree changes under the walk
            found = None
        if found:
            return found
        time.sleep(0.1)
    return None


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == "chorlet":
            return app
    return None


def descendants(node):
    """Every object below node, top to bottom; one that vanishes meanwhile
    is passed over."""
    found = []
    try:
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return found
    for child in children:
        if child is not None:
            found.append(child)
            found.extend(descendants(child))
    return found


def find_all(root, role):
    return [node for node in descendants(root) if node.getRole() == role]


def find(root, role, name=None):
    for node in find_all(root, role):
        if name is None or node.name == name:
            return node
    return None


env = dict(os.environ)
env.pop("NO_AT_BRIDGE", None)
env["SDL_AUDIODRIVER"] = "dummy"
env["LANG"] = "ko_KR.UTF-8" if korean else "C"
proc = subprocess.Popen([player, "--enqueue", song], env=env)
try:
    app = wait_for(application)
    if app is None:
        sys.exit("FAIL: the player never showed on the accessibility bus")
    for name in ["Previous", "Stop", "Play", "Next", "Open File(s)", "Choose Repeat mode (Repeat All)",
                 "Choose Play mode"]:
        button = wait_for(lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, said[name]))
        if button is None:
            fail("no push button named %r" % said[name])
        elif button.queryAction().nActions < 1:
            fail("the button %r has no action" % name)

    volume = wait_for(lambda: find(app, pyatspi.ROLE_SLIDER, said["Volume 100%"]))
    if volume is None:
        fail("no slider named %r" % said["Volume 100%"])
    else:
        value = volume.queryValue()
        if (value.currentValue, value.minimumValue, value.maximumValue) != (128, 0, 128):
            fail("volume reads %s of %s..%s" % (value.currentValue, value.minimumValue, value.maximumValue))

    playlist = wait_for(lambda: find(app, pyatspi.ROLE_LIST, said["Playlist"]))
    if playlist is None:
        fail("no list named %r" % said["Playlist"])
    else:
        rows = wait_for(lambda: [row.name for row in playlist if row.getRole() == pyatspi.ROLE_LIST_ITEM])
        if not rows or len(rows) != 1 or not re.match(r"^.+, \d\d:\d\d, .+$", rows[0]):
            fail("the playlist's rows read %r" % (rows,))

    # No row is selected: Play would have nothing to play; Next starts the first row.
    play = find(app, pyatspi.ROLE_PUSH_BUTTON, said["Next"])
    if play is not None:
        play.queryAction().doAction(0)
        # The song plays: the position slider names a moving position.
        moving = wait_for(lambda: [s for s in find_all(app, pyatspi.ROLE_SLIDER)
                                   if s.name.startswith(said["Position"] + " ") and s.queryValue().currentValue > 0])
        if not moving:
            fail("pressing Next through its action did not start the song")
        lyric = wait_for(lambda: [label for label in find_all(app, pyatspi.ROLE_LABEL) if label.name])
        if not lyric:
            fail("no lyric line reads as text while the song plays")
finally:
    proc.terminate()
    proc.wait(timeout=60)

if failures:
    sys.exit(1)
print("the window reads as it should")
