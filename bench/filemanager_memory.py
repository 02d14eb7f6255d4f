#!/usr/bin/env python3
"""Resident memory of velbra-core before and after browsing large disk images.

usage: bench/filemanager_memory.py [VELBRA-CORE] [ROUNDS]
Makes four 16 MB FAT16 images (mkfs.fat) in a temporary media library, lists each of them
ROUNDS times (default 10) through eight request workers and prints the core's VmRSS before and
after. Each list reads the whole image on whichever worker serves it; the figure to watch is the
growth, which should stay within 20 MB."""
import json
import pathlib
import subprocess
import sys
import tempfile
import time


def main() -> None:
    root_dir = pathlib.Path(__file__).resolve().parent.parent
    binary = sys.argv[1] if len(sys.argv) > 1 else str(root_dir / "build/release/bin/velbra-core")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    with tempfile.TemporaryDirectory(prefix="velbra-fm-memory-") as temp:
        base = pathlib.Path(temp)
        library = base / "library"
        none = base / "no-plugins"
        library.mkdir()
        none.mkdir()
        images = []
        for i in range(4):
            image = library / f"big{i}.img"
            subprocess.run(["mkfs.fat", "-C", "-F", "16", str(image), "16000"], check=True,
                           stdout=subprocess.DEVNULL)
            images.append(image.name)
        core = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True, bufsize=1)

        def send(message: dict) -> None:
            core.stdin.write(json.dumps(message) + "\n")

        def wait_for(ids: set) -> int:
            errors = 0
            while ids:
                line = core.stdout.readline()
                if not line:
                    raise SystemExit("velbra-core ended early")
                if not line.startswith("{"):
                    continue
                message = json.loads(line)
                if message.get("id") in ids:
                    ids.discard(message["id"])
                    errors += "error" in message
            return errors

        def resident_mb() -> int:
            for line in open(f"/proc/{core.pid}/status"):
                if line.startswith("VmRSS"):
                    return int(line.split()[1]) // 1024
            return 0

        send({"userDataPath": str(base / "user-data"), "appVersion": "bench",
              "bundledPluginsPath": str(none), "workerCount": 8})
        send({"jsonrpc": "2.0", "id": "root", "method": "filemanager.setRoot",
              "params": {"path": str(library)}})
        wait_for({"root"})
        time.sleep(0.5)
        before = resident_mb()
        ids = set()
        for n in range(rounds * len(images)):
            ids.add(n)
            send({"jsonrpc": "2.0", "id": n, "method": "filemanager.list",
                  "params": {"image": images[n % len(images)], "directory": []}})
        count = len(ids)
        errors = wait_for(ids)
        time.sleep(0.5)
        after = resident_mb()
        core.stdin.close()
        core.wait()
        print(f"resident memory: {before} MB before, {after} MB after {count} lists of 16 MB "
              f"images (+{after - before} MB), {errors} errors")


if __name__ == "__main__":
    main()
