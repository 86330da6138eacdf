#!/usr/bin/python3
"""quorlin-sim's Prologix/AR488 adapter driven by Debian's pyvisa-py, then a
measurement by quorlin-cli through it. Debian 12's pyvisa-py (0.5.1) has no
Prologix resources of its own (they came with 0.7), so the adapter is
driven the way a host program drives one with plain VISA: a TCPIP SOCKET
resource for the TCP adapter and an ASRL resource (pyserial) for the one on
a pseudo-terminal, the "++" commands written by the test. Without
pyvisa-py the test fails (tools/install-deps installs it)."""

import os
import subprocess
import sys
import tempfile

from interop_support import Checks, Sim, require_module, tool

IDN = b"QUORLIN SIMULATED VNA,SIM-2P,0001,1.0.0.1\n"
POINTS = 1601
FORM4_BYTES = 50 * POINTS  # 80 050
FORM5_BYTES = 4 + 8 * POINTS  # 12 812
EOT = 4  # ++eot_char: marks where EOI came


def drive(checks, pyvisa, resource, where):
    rm = pyvisa.ResourceManager("@py")
    inst = rm.open_resource(resource)
    inst.write_termination = "\n"
    inst.read_termination = "\r\n"
    inst.timeout = 5000

    def answer(command):
        inst.write(command)
        return inst.read()

    def check(name, got, expected):
        checks.equal(f"{where}: {name}", got, expected)

    check("++ver in our own form", answer("++ver"), "Quorlin-sim GPIB-USB adapter version 1.0")
    check("an unknown command", answer("++bogus"), "Unrecognized command")
    check("++savecfg, asked", answer("++savecfg"), "1")
    check("++addr with an AR488 secondary address", (inst.write("++addr 5 0"), answer("++addr"))[1], "5 96")
    for command in ("++mode 1", "++addr 16", "++auto 0", "++eoi 1", "++eos 3", "++eot_enable 1", "++eot_char 4",
                    "++read_tmo_ms 3000"):
        inst.write(command)
    check("settings answered", [answer(q) for q in ("++addr", "++eos", "++eot_enable", "++eot_char")],
          ["16", "3", "1", "4"])

    def read_reply(command, size):
        """command's reply to EOI: size bytes, then the EOT byte and nothing more."""
        inst.write(command)
        inst.write("++read eoi")
        data = inst.read_bytes(size + 1)
        return len(data) - 1, data[-1], data[:-1]

    check("identification", read_reply("IDN?;", len(IDN)), (len(IDN), EOT, IDN))
    inst.write("POIN 1601;")
    size, end, _ = read_reply("FORM4;OUTPDATA;", FORM4_BYTES)
    check("FORM4 read, bytes to EOI", (size, end), (FORM4_BYTES, EOT))
    size, end, form5 = read_reply("FORM5;OUTPDATA;", FORM5_BYTES)
    check("FORM5 read, bytes to EOI", (size, end, form5[:2]), (FORM5_BYTES, EOT, b"#A"))

    inst.write("IDN?;")
    check("serial poll, a reply waiting (MAV)", answer("++spoll"), "16")
    inst.write("++clr")
    check("serial poll after ++clr", answer("++spoll"), "0")
    check("SRQ", answer("++srq"), "0")
    # Nothing listens at a secondary address the analyzer lacks: no reply.
    inst.write("++addr 16 96")
    inst.write("IDN?;")
    inst.write("++read eoi")
    inst.timeout = 1000
    checks.raises(f"{where}: nothing answers at a secondary address", pyvisa.errors.VisaIOError,
                  lambda: inst.read_bytes(1))
    inst.timeout = 5000
    inst.write("++addr 16")
    check("the addressed analyzer again", read_reply("IDN?;", len(IDN))[2], IDN)
    inst.close()


def measure(checks, bus, name):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "m.s2p")
        r = subprocess.run([tool("QUORLIN_CLI"), "--bus", bus, "measure", "--form5", "-o", path],
                           capture_output=True, timeout=120)
        rows = 0
        if r.returncode == 0:
            with open(path) as f:
                rows = sum(1 for line in f if line.strip() and line[0] not in "!#")
        checks.equal(f"{name}: quorlin-cli measure --form5", (r.returncode, rows, r.stderr.decode()), (0, POINTS, ""))


def main():
    checks = Checks()
    pyvisa = require_module("pyvisa")
    require_module("pyvisa_py")
    require_module("serial")

    with Sim("--tcp", "127.0.0.1:0") as sim:
        host, port = sim.endpoint.rsplit(":", 1)
        drive(checks, pyvisa, f"TCPIP::{host}::{port}::SOCKET", "TCP")
        measure(checks, "prologix-tcp:" + sim.endpoint, "TCP")
        checks.equal("TCP: the adapter ends cleanly", sim.stop(), 0)
    with Sim("--pty") as sim:
        drive(checks, pyvisa, f"ASRL{sim.endpoint}::INSTR", "pseudo-terminal")
        measure(checks, f"prologix:{sim.endpoint},reset_wait_ms=0", "pseudo-terminal")
        checks.equal("pseudo-terminal: the adapter ends cleanly", sim.stop(), 0)
    checks.finish()


if __name__ == "__main__":
    main()
