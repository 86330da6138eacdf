#!/usr/bin/python3
"""quorlin-sim's VXI-11 gateway driven by independent clients: Debian's
lxi-tools (lxi scpi) and pyvisa-py (pyvisa with the @py backend, TCPIP
INSTR resources over VXI-11, and its own RPC layer for the abort channel),
then a measurement by quorlin-cli through the same gateway. Both clients
find the gateway through the portmapper only: without one the test is
skipped (exit 77); without the clients it fails (tools/install-deps)."""

import os
import subprocess
import sys
import tempfile
import threading
import time

from interop_support import SKIPPED, Checks, PortmapperLock, Sim, portmapper_runs, require_module, tool

IDN = "QUORLIN SIMULATED VNA,SIM-2P,0001,1.0.0.1\n"
POINTS = 1601
FORM4_BYTES = 50 * POINTS  # 80 050
FORM5_BYTES = 4 + 8 * POINTS  # 12 812
LXI = "/usr/bin/lxi"

# A client that locks the analyzer, starts a read nobody answers and is
# killed in the middle of it.
KILLED_CLIENT = """
import sys, pyvisa
inst = pyvisa.ResourceManager("@py").open_resource("TCPIP::127.0.0.1::inst0::INSTR")
inst.timeout = 60000
inst.lock_excl()
print("reading", flush=True)
inst.read_raw()
"""


def AbortClient(rpc, vxi11, port):
    """The abort channel's client, made of pyvisa-py's RPC pieces (its
    sessions have no abort of their own)."""

    class Client(rpc.RawTCPClient):
        def __init__(self):
            self.packer = vxi11.Vxi11Packer()
            self.unpacker = vxi11.Vxi11Unpacker("")
            super().__init__("127.0.0.1", vxi11.DEVICE_ASYNC_PROG, vxi11.DEVICE_ASYNC_VERS, port)

        def device_abort(self, link):
            return self.make_call(1, link, self.packer.pack_device_link, self.unpacker.unpack_device_error)

    return Client()


def lxi_scpi(*args):
    return subprocess.run([LXI, "scpi", "--address", "127.0.0.1", *args], capture_output=True, timeout=60)


def open_analyzer(rm, name="inst0"):
    inst = rm.open_resource(f"TCPIP::127.0.0.1::{name}::INSTR")
    inst.write_termination = ""
    inst.read_termination = None
    inst.timeout = 10000
    return inst


def main():
    checks = Checks()
    pyvisa = require_module("pyvisa")
    require_module("pyvisa_py")
    from pyvisa_py.protocols import rpc, vxi11

    if not os.access(LXI, os.X_OK):
        sys.exit("lxi-tools is not installed: tools/install-deps installs it")
    if not portmapper_runs():
        print("no portmapper on 127.0.0.1:111: lxi-tools and pyvisa-py find a VXI-11 gateway only through one "
              "(tools/test-all starts Debian's rpcbind)")
        sys.exit(SKIPPED)

    with PortmapperLock(), Sim("--vxi11", "127.0.0.1:0") as sim:
        rm = pyvisa.ResourceManager("@py")
        inst = open_analyzer(rm)
        checks.equal("pyvisa-py: identification", inst.query("IDN?;"), IDN)
        inst.write("POIN 1601;")
        checks.equal("pyvisa-py: the point count", inst.query("POIN?;"), "+1.60100000000000E+003\n")
        inst.write("FORM4;OUTPDATA;")
        checks.equal("pyvisa-py: FORM4 raw read, bytes", len(inst.read_raw()), FORM4_BYTES)
        inst.write("FORM5;OUTPDATA;")
        form5 = inst.read_raw()
        checks.equal("pyvisa-py: FORM5 raw read, bytes", len(form5), FORM5_BYTES)
        checks.equal("pyvisa-py: FORM5 header", form5[:4], b"#A" + bytes([(FORM5_BYTES - 4) & 0xFF, (FORM5_BYTES - 4) >> 8]))
        # The termination character ends a read, here with EOI on it.
        inst.read_termination = "\n"
        checks.equal("pyvisa-py: a read to the termination character", inst.query("IDN?;"), IDN.rstrip("\n"))
        inst.read_termination = None

        inst.write("IDN?;")
        checks.equal("pyvisa-py: readstb, a reply waiting (MAV)", inst.read_stb(), 16)
        inst.clear()
        checks.equal("pyvisa-py: readstb after clear", inst.read_stb(), 0)
        inst.timeout = 300
        checks.raises("pyvisa-py: nothing to read after clear", pyvisa.errors.VisaIOError, inst.read_raw)
        inst.timeout = 10000

        other = open_analyzer(rm, "gpib0,16")
        inst.lock_excl()
        checks.raises("pyvisa-py: the device locked, another link's write is refused", pyvisa.errors.VisaIOError,
                      lambda: other.write("POIN?;"))
        inst.unlock()
        checks.equal("pyvisa-py: unlocked, the other link's query", other.query("POIN?;"), "+1.60100000000000E+003\n")
        other.close()
        inst.close()

        r = lxi_scpi("IDN?;")
        checks.equal("lxi: identification", (r.returncode, r.stdout.decode()), (0, IDN))
        # lxi reads only after a command that holds a '?': the empty query
        # "?;" asks for the data array's reply and is ignored by the analyzer.
        r = lxi_scpi("FORM4;OUTPDATA;?;")
        checks.equal("lxi: FORM4 raw read, bytes", (r.returncode, len(r.stdout)), (0, FORM4_BYTES))
        r = lxi_scpi("--hex", "FORM5;OUTPDATA;?;")
        checks.equal("lxi: FORM5 raw read, bytes", (r.returncode, len(r.stdout.split())), (0, FORM5_BYTES))

        # device_abort through pyvisa-py's RPC layer ends a read nobody answers.
        core = vxi11.CoreClient("127.0.0.1")
        error, link, abort_port, _ = core.create_link(1, 0, 0, "inst0")
        result = {}
        reader = threading.Thread(target=lambda: result.update(read=core.device_read(link, 100, 60000, 0, 0, 0)))
        reader.start()
        time.sleep(0.2)
        aborts = []
        for _ in range(100):
            abort = AbortClient(rpc, vxi11, abort_port)
            aborts.append(abort.device_abort(link))
            abort.close()
            reader.join(0.1)
            if not reader.is_alive():
                break
        checks.equal("abort: the abort channel answers", set(aborts), {0})
        checks.equal("abort: the waiting read ends with error 23", result.get("read", (None,))[0], 23)
        checks.equal("abort: the link goes on", core.destroy_link(link), 0)
        core.close()

        # A client killed in the middle of a read, holding the lock: the gateway
        # frees both as soon as its connection is gone.
        killed = subprocess.Popen([sys.executable, "-c", KILLED_CLIENT], stdout=subprocess.PIPE)
        checks.equal("killed client: it reads", killed.stdout.readline(), b"reading\n")
        time.sleep(0.3)
        killed.kill()
        killed.wait()
        fresh = open_analyzer(rm)
        fresh.timeout = 5000
        checks.equal("killed client: the next client is served", fresh.query("IDN?;"), IDN)
        fresh.close()

        # 300 clients that drop their connections without destroy_link.
        errors = []
        for i in range(300):
            c = vxi11.CoreClient("127.0.0.1")
            errors.append(c.create_link(i, 0, 0, "inst0")[0])
            c.close()
        checks.equal("300 links dropped without destroy_link: each was made", set(errors), {0})
        fresh = open_analyzer(rm)
        checks.equal("300 links dropped: a new client is served", fresh.query("IDN?;"), IDN)
        fresh.close()

        for form in ([], ["--form5"]):
            with tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "m.s2p")
                r = subprocess.run([tool("QUORLIN_CLI"), "--bus", "vxi11:127.0.0.1", "measure", *form, "-o", path],
                                   capture_output=True, timeout=120)
                rows = 0
                if r.returncode == 0:
                    with open(path) as f:
                        rows = sum(1 for line in f if line.strip() and line[0] not in "!#")
                checks.equal(" ".join(["quorlin-cli measure", *form, "through the gateway"]),
                             (r.returncode, rows, r.stderr.decode()), (0, POINTS, ""))
        checks.equal("the gateway ends cleanly", sim.stop(), 0)
    checks.finish()


if __name__ == "__main__":
    main()
