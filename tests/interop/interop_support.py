"""What the interop tests share: quorlin-sim children, the portmapper lock,
and checks that report each result and count them."""

import fcntl
import os
import socket
import subprocess
import sys

SKIPPED = 77  # ctest's SKIP_RETURN_CODE for these tests


def tool(variable):
    path = os.environ.get(variable)
    if not path or not os.access(path, os.X_OK):
        sys.exit(f"{variable} does not name a program (the build sets it): {path!r}")
    return path


def require_module(name):
    """An outside library the test drives: installed by tools/install-deps, never skipped."""
    try:
        return __import__(name)
    except ImportError as e:
        sys.exit(f"cannot import {name} ({e}): tools/install-deps installs it")


def portmapper_runs():
    try:
        with socket.create_connection(("127.0.0.1", 111), timeout=2):
            return True
    except OSError:
        return False


class PortmapperLock:
    """The portmapper keeps one core channel per machine: whoever registers
    one holds this lock, across processes and worktrees (as the C++ tests do)."""

    def __enter__(self):
        self.file = open("/tmp/quorlin-vxi11-portmapper.lock", "a+")
        fcntl.flock(self.file, fcntl.LOCK_EX)
        return self

    def __exit__(self, *exc):
        self.file.close()


class Sim:
    """A quorlin-sim child; its endpoint is the first line it prints. Its
    stdin is ours, so it also ends when this process dies."""

    def __init__(self, *args):
        self.process = subprocess.Popen([tool("QUORLIN_SIM"), *args, "--exit-on-stdin-close"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        line = self.process.stdout.readline().decode().strip()
        if not line:
            self.stop()
            sys.exit(f"quorlin-sim {' '.join(args)} printed no endpoint")
        self.endpoint = line

    @property
    def port(self):
        return int(self.endpoint.rsplit(":", 1)[1])

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class Checks:
    """Each check prints its result; the run ends with the counts, failed if any failed."""

    def __init__(self):
        self.passed = 0
        self.failed = 0

    def equal(self, name, got, expected):
        if got == expected:
            self.passed += 1
            print(f"ok - {name}")
        else:
            self.failed += 1
            print(f"FAIL - {name}: got {got!r}, expected {expected!r}")
        return got == expected

    def true(self, name, condition, detail=""):
        return self.equal(name + (f" ({detail})" if detail and not condition else ""), bool(condition), True)

    def raises(self, name, error_type, call):
        try:
            call()
        except error_type as e:
            self.passed += 1
            print(f"ok - {name} ({e})")
            return e
        except Exception as e:  # the wrong failure is a failure too
            self.failed += 1
            print(f"FAIL - {name}: raised {type(e).__name__}: {e}")
            return None
        self.failed += 1
        print(f"FAIL - {name}: nothing was raised")
        return None

    def finish(self):
        print(f"{self.passed} passed, {self.failed} failed")
        sys.exit(1 if self.failed else 0)
