#!/usr/bin/env python3
"""scripts/check-includes: a small tree with one include per row, each allowed or refused."""
import importlib.util
import os
import re
import subprocess
import sys
import tempfile
from importlib.machinery import SourceFileLoader

SCRIPT = os.path.join(os.environ.get("KWL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                      "scripts", "check-includes")

# (file, the header it includes, refused?)
ROWS = [
    ("platform/foundation/Clock.h", "platform/foundation/Value.h", False),
    ("platform/foundation/Value.h", "platform/ui/View.h", True),           # foundation reaching the rest of platform
    ("platform/ui/View.h", "models/app/KWLUser.h", True),                  # platform reaching product code
    ("platform/ui/Label.h", "platform/net/HttpClient.h", False),
    ("models/base/KWLBaseModel.h", "platform/foundation/Value.h", False),
    ("models/base/KWLModelTable.h", "models/app/KWLUser.h", True),       # model base reaching a model
    ("models/app/KWLUser.h", "models/room/KWLVote.h", False),              # models hold each other
    ("models/app/KWLBroadcast.h", "app/core/KWLUtility.h", True),          # a model reaching the app core
    ("models/room/KWLVote.h", "network/KWLNetworkingManager.h", True),
    ("app/core/KWLUtility.h", "models/app/KWLUser.h", False),
    ("app/core/KWLPreferences.h", "network/KWLNetworkingManager.h", True), # app core reaching the API client
    ("network/KWLNetworkingManager.h", "app/ui/KWLConfig.h", False),
    ("network/KWLPing.h", "account/KWLLoginViewController.h", True),       # API client reaching a subsystem
    ("account/KWLLoginViewController.h", "settings/KWLWebViewController.h", False),
    ("settings/KWLWebViewController.h", "account/KWLLoginViewController.h", True),  # against the subsystems' order
    ("player/KWLPlayerViewController.h", "shell/KWLAppDelegate.h", True),       # a subsystem reaching the shell
    ("shell/KWLAppDelegate.h", "player/KWLPlayerViewController.h", False),
    ("main/main.cpp", "shell/KWLAppDelegate.h", False),
    ("server/core/Server.cpp", "network/KWLSignaureUtil.h", True),         # the back end stands alone
    ("network/KWLHost.h", "server/core/Database.h", True),                # and nothing of the client reaches it
    ("server/accounts/SessionOperations.cpp", "server/core/ServerContext.h", False),  # an area on core
    ("server/rooms/BroadcastOperations.cpp", "server/feeds/FeedOperations.h", False),  # a named interface
    ("server/rooms/RoomOperations.cpp", "server/feeds/FeedStore.h", True),  # another header of that area
    ("server/feeds/FeedOperations.cpp", "server/money/WalletOperations.h", True),  # a dependency nobody named
    ("server/money/WalletOperations.cpp", "server/rooms/BroadcastOperations.h", True),  # named for accounts only
    ("server/core/ApiRouter.cpp", "server/accounts/SessionOperations.h", True),  # core reaching an area
    ("server/chat/ChatOperations.cpp", "server/development/SpeedTestSink.h", True),  # an area reaching development
    ("server/development/DevelopmentCommands.cpp", "server/accounts/VipOperations.h", False),
    ("server/http/HttpFront.cpp", "server/core/ServerLog.h", True),        # the front reaching core
    ("server/app/ServerApp.cpp", "server/money/GiftOperations.h", False),  # the program puts every area together
    ("server/main.cpp", "server/app/ServerApp.h", False),
    ("server/Stray.cpp", "server/core/Database.h", True),                 # a source outside the back end's folders
    ("tests/app/ShellTests.cpp", "shell/KWLAppDelegate.h", False),
    ("app/KWLStray.cpp", "app/core/KWLUtility.h", True),                  # a source outside app's tiers
    ("models/KWLStray.cpp", "models/base/KWLBaseModel.h", True),          # a model outside a subsystem folder
    ("models/base/KWLBaseModel.cpp", "models/room/KWLVote.h", True),      # model base reaching a subsystem's model
    ("models/room/KWLVoteOption.h", "room/KWLVoteView.h", True),          # a model reaching its subsystem
    ("shell/KWLURLSkip.h", "main/KWLWindowHost.h", True),                 # the shell reaching the program
]


def readme_server_rows():
    """The README's table of the back end's folders: {folder: (folders it may use, headers it may use)}."""
    readme = os.path.join(os.path.dirname(os.path.dirname(SCRIPT)), "README.md")
    with open(readme, encoding="utf-8") as text:
        section = text.read().split("### The back end's folders", 1)[1].split("\n#", 1)[0]
    rows = {}
    for line in section.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 3 or not cells[0].startswith("`server/"):
            continue
        folder = cells[0].strip("`")[len("server/"):].removesuffix(".cpp")
        names = re.findall(r"`([^`]+)`", cells[2])
        uses = sorted(n for n in names if "/" not in n)
        headers = sorted("server/" + n for n in names if "/" in n)
        if cells[2] == "every folder":
            uses = ["every folder"]
        rows[folder] = (uses, headers)
    return rows


def readme_failures():
    """Every dependency the include check lets through is named in the README, and no other."""
    loader = SourceFileLoader("check_includes", SCRIPT)
    check = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(check)
    failures = []
    rows = readme_server_rows()
    if sorted(rows) != sorted(check.SERVER_USES):
        failures.append(f"README's back-end folders {sorted(rows)} are not the check's {sorted(check.SERVER_USES)}")
    for folder, (uses, headers) in rows.items():
        allowed = check.SERVER_USES.get(folder, [])
        if uses == ["every folder"]:
            uses = sorted(f for f in check.SERVER_FOLDERS if f != folder)
        if sorted(allowed) != uses:
            failures.append(f"server/{folder}: README names {uses}, the check allows {sorted(allowed)}")
        if sorted(check.SERVER_INTERFACES.get(folder, [])) != headers:
            failures.append(f"server/{folder}: README names the headers {headers}, the check allows "
                            f"{sorted(check.SERVER_INTERFACES.get(folder, []))}")
    return failures


def main():
    readme = readme_failures()
    for f in readme:
        print(f)
    with tempfile.TemporaryDirectory() as root:
        for path, included, _ in ROWS:
            for name in (path, included):
                os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
                open(os.path.join(root, name), "a").close()
        for path, included, _ in ROWS:
            with open(os.path.join(root, path), "a") as f:
                f.write(f'#include "{included}"\n')
        run = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        reported = {line.split(":")[0] for line in run.stdout.splitlines() if ":" in line and "\"" in line}
        failures = []
        for path, included, refused in ROWS:
            if refused and path not in reported:
                failures.append(f"not refused: {path} -> {included}")
            if not refused and path in reported:
                failures.append(f"refused wrongly: {path} -> {included}")
        expected_status = 1 if any(r for *_, r in ROWS) else 0
        if run.returncode != expected_status:
            failures.append(f"exit status {run.returncode}, expected {expected_status}")
        # Each report names the file, the line and the rule.
        for line in run.stdout.splitlines():
            if "\"" in line and not (":1: " in line and "may not" in line):
                failures.append(f"report without line or rule: {line}")
        for f in failures:
            print(f)
        print(run.stdout)
        return 1 if failures or readme else 0


if __name__ == "__main__":
    sys.exit(main())
