#!/usr/bin/env python3
"""scripts/check-includes: a small tree with one include per row, each allowed or refused."""
import os
import subprocess
import sys
import tempfile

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
    ("server/Server.cpp", "network/KWLSignaureUtil.h", True),              # the back end stands alone
    ("tests/app/ShellTests.cpp", "shell/KWLAppDelegate.h", False),
    ("app/KWLStray.cpp", "app/core/KWLUtility.h", True),                  # a source outside app's tiers
    ("models/KWLStray.cpp", "models/base/KWLBaseModel.h", True),          # a model outside a subsystem folder
    ("models/base/KWLBaseModel.cpp", "models/room/KWLVote.h", True),      # model base reaching a subsystem's model
    ("models/room/KWLVoteOption.h", "room/KWLVoteView.h", True),          # a model reaching its subsystem
    ("shell/KWLURLSkip.h", "main/KWLWindowHost.h", True),                 # the shell reaching the program
]


def main():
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
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
