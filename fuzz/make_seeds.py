#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: realistic replies in each
target's input layout (see fuzz_bus.h and the targets' comments)."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def number(v):
    """The analyzer's reply form: +2.01000000000000E+002"""
    m, e = f"{v:+.14E}".split("E")
    return f"{m}E{e[0]}{int(e[1:]):03d}"


def form4(values):
    return "".join(f"{number(re):>24},{number(im):>24}\n" for re, im in values).encode()


def form5(values):
    body = b"".join(struct.pack("<ff", re, im) for re, im in values)
    return b"#A" + struct.pack("<H", len(body)) + body


def read(reply, control=0):
    return bytes([control]) + struct.pack("<I", len(reply))[:3] + reply


def repeated(chunk, length, control=0x08):
    return bytes([control]) + struct.pack("<I", length)[:3] + bytes([len(chunk)]) + chunk


def save(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


OK_MASK = bytes(8)
IDN = b"QUORLIN SIMULATED VNA,SIM-2P,0001,1.0.0.1\n"
READOUT = [IDN, b"+2.01000000000000E+002\n", b"+3.00000000000000E+005\n", b"+3.00000000000000E+009\n",
           b"+2.01000000000000E+002\n", b"+1.00500000000000E-001\n", b"+2.99970000000000E+009\n",
           b"+5.00000000000000E+000\n", b"+0.00000000000000E+000\n", b"+1.60000000000000E+001\n",
           b"+1.00000000000000E+000\n"]
TRACE = [(0.5, -0.25), (0.125, 0.0), (-0.75, 0.3)]

# number_parse_fuzz: raw reply text.
for i, text in enumerate([b"+2.01000000000000E+002\n", b"  -1.5e-3,", b"201\n", b"3.4028236e38", b"1e-46",
                          b"+-1", b".5", b"7."]):
    save("number_parse_fuzz", f"reply{i}", text)

# form4/form5_decode_fuzz: points (2 bytes), room byte (8 = exactly enough), reply.
save("form4_decode_fuzz", "three_points", struct.pack("<H", 3) + b"\x08" + form4(TRACE))
save("form4_decode_fuzz", "short", struct.pack("<H", 3) + b"\x08" + form4(TRACE)[:120])
save("form4_decode_fuzz", "garbled", struct.pack("<H", 1) + b"\x08" + b"#?\x7f garbage, no number\n" + b" " * 27)
save("form5_decode_fuzz", "three_points", struct.pack("<H", 3) + b"\x08" + form5(TRACE))
save("form5_decode_fuzz", "nan", struct.pack("<H", 3) + b"\x08" + form5([(float("nan"), 0.0)] + TRACE[1:]))

# config_readout_fuzz: failure mask, then one read per query.
save("config_readout_fuzz", "simulator", OK_MASK + b"".join(read(r) for r in READOUT))
save("config_readout_fuzz", "idn_timeout", OK_MASK + read(b"", control=0x01 | 0x02 | 0x60))
save("config_readout_fuzz", "zero_points", OK_MASK + read(IDN) + read(b"+0.00000000000000E+000\n"))
save("config_readout_fuzz", "huge_points", OK_MASK + read(IDN) + read(b"+1.00000000000000E+300\n"))
save("config_readout_fuzz", "garbled_span", OK_MASK + b"".join(read(r) for r in READOUT[:6]) +
     read(b"#?\x7f garbage, no number\n") + b"".join(read(r) for r in READOUT[7:]))

# four_param_read_fuzz: points (2 bytes), flags (bit 0 FORM5, channel << 1), mask, four reads.
for name, flags, reply in [("form4", 2, form4(TRACE)), ("form5", 3, form5(TRACE))]:
    save("four_param_read_fuzz", name, struct.pack("<H", 3) + bytes([flags]) + OK_MASK + read(reply) * 4)
full4 = repeated(form4([(0.5, -0.25)]), 1601 * 50)
save("four_param_read_fuzz", "form4_1601", struct.pack("<H", 1601) + b"\x02" + OK_MASK + full4 * 4)
full5 = repeated(struct.pack("<ff", 0.5, -0.25), 4 + 1601 * 8)
save("four_param_read_fuzz", "form5_1601", struct.pack("<H", 1601) + b"\x03" + OK_MASK + full5 * 4)
save("four_param_read_fuzz", "short_s12", struct.pack("<H", 3) + b"\x02" + OK_MASK + read(form4(TRACE)) * 2 +
     read(form4(TRACE)[:75]))

# sim_command_fuzz: fault byte (127: none; bit 7 a calibration of type bits 0-2), then records of
# [length, read size / 64, flags (bit 0 EOI, the rest 10 ms steps of the clock), bytes].
def records(*commands):
    """Each command, split into records of at most 255 bytes, the last with EOI when asked."""
    out = b""
    for c in commands:
        data, flags = (c, 0) if isinstance(c, bytes) else c
        pieces = [data[i:i + 255] for i in range(0, len(data), 255)] or [b""]
        for i, piece in enumerate(pieces):
            out += bytes([len(piece), 255, flags if i == len(pieces) - 1 else 0]) + piece
    return out


def learn_string(points=201, start=300e3, stop=3e9):
    body = b"QVLS\x01\x00\x00\x01" + struct.pack(">HddddBHBdddddBBB", points, start, stop, 3000.0, 0.0, 0, 16, 0,
                                                 1.0, 5.0, 0.0, 0.0, 0.0, 1, 0, 4) + struct.pack(">dddd", 0, 0, 0, 0)
    body += bytes(3072 - len(body))
    return b"#A" + struct.pack(">H", len(body)) + body


NONE = b"\x7f"
EOI = 1
save("sim_command_fuzz", "readout", NONE + records(b"DEBU ON;", b"IDN?;", b"POIN?;", b"STAR?;", b"STOP?;",
                                                   b"SWET?;", b"SPAN?;", b"REFP?;", b"REFV?;", b"AVERFACT?;",
                                                   b"SMOOAPER?;"))
save("sim_command_fuzz", "settings", NONE + records(b"POIN 4.010000E+002 ;", b"STAR 1 MHZ;STOP 2 GHZ;",
                                                    b"CENT 1.5GHZ;SPAN 10MHZ;", b"SWET 50MS;", b"REFP 7.5;",
                                                    b"REFV -3;", b"AVERFACT 5;AVERON;", b"SMOOAPER 1;SMOOON;",
                                                    b"ATTP1 20;ATTP2 75;", b"MARK2 2.5E+009 Hz;", b"IFBW 100;",
                                                    b"PRES;"))
save("sim_command_fuzz", "measure", NONE + records(b"CHAN1;", b"S21;", b"form5;", b"SING;", (b"wait;", 2 * 20),
                                                   b"OUTPDATA;", b"CONT;", b"form4;", b"OUTPDATA;"))
save("sim_command_fuzz", "short_outpdata", bytes([4 * 5 + 2]) + records(b"POIN 3;", b"OUTPDATA;", b"OUTPDATA;"))
WAIT_1270_MS = (b"", 2 * 127)
save("sim_command_fuzz", "sweeps", NONE + records(b"SWET 1;AVERFACT 4;AVERO ON;", (b"AVERREST;OPC?;NUMG 4;", EOI),
                                                  *[WAIT_1270_MS] * 4, b"OUTPDATA;", (b"HOLD", EOI),
                                                  (b"CONT\n", 2 * 35), b"OUTPDATA;"))
save("sim_command_fuzz", "learn_string", NONE + records(b"OUTPLEAS;", b"INPULEAS;", (learn_string(51, 1e8, 2e9), EOI),
                                                        b"POIN?;", b"INPULEAS;", (b"#A\x0b\xff" + bytes(20), EOI),
                                                        b"OUTPERRO;"))
save("sim_command_fuzz", "calibration", bytes([0x80 | 4]) + records(
    b"CALIFUL2?;", b"FORM5;OUTPCALC01;", b"CORROFF;", b"CORR?;", b"CALIS111;", b"INPUCALC01;",
    (b"#A\x48\x06" + struct.pack("<ff", 0.5, -0.25) * 201, EOI), b"FORM4;INPUCALC02;",
    (b",".join([b"0.5"] * 402), EOI), b"INPUCALC03;", (b"1,0," * 200 + b"1,0", EOI), b"SAVC;", b"CORR?;",
    b"FORM4;OUTPCALC03;", b"OUTPERRO;", b"ESR?;"))

# vxi11_read_fuzz: count (2 bytes), term byte (bit 0 on, char << 1), then device_read replies in XDR.
def read_reply(error, reason, data):
    return struct.pack(">iiI", error, reason, len(data)) + data + bytes((4 - len(data) % 4) % 4)


save("vxi11_read_fuzz", "end", struct.pack("<H", 100) + b"\x00" + read_reply(0, 4, b"+2.01000000000000E+002\n"))
save("vxi11_read_fuzz", "pieces", struct.pack("<H", 16) + b"\x00" + read_reply(0, 0, b"abcdefgh") +
     read_reply(0, 1, b"ijklmnop"))
save("vxi11_read_fuzz", "term", struct.pack("<H", 64) + bytes([10 << 1 | 1]) + read_reply(0, 2, IDN))
save("vxi11_read_fuzz", "timeout", struct.pack("<H", 64) + b"\x00" + read_reply(15, 0, b"part"))
save("vxi11_read_fuzz", "too_long", struct.pack("<H", 2) + b"\x00" + read_reply(0, 4, b"abcd"))


# vxi11_gateway_fuzz: records, each a 2-byte length (LSB first) and an RPC call; odd lengths go to
# the abort channel.
def xdr_int(*values):
    return b"".join(struct.pack(">i", v) for v in values)


def xdr_bytes(data):
    return struct.pack(">I", len(data)) + data + bytes((4 - len(data) % 4) % 4)


def call(procedure, arguments, program=0x0607AF, xid=1):
    body = xdr_int(xid, 0, 2, program, 1, procedure, 0, 0, 0, 0) + arguments
    return struct.pack("<H", len(body)) + body


def abort_call(lid):
    body = xdr_int(1, 0, 2, 0x0607B0, 1, 1, 0, 0, 0, 0) + xdr_int(lid) + b"\x00"  # odd: the abort channel
    return struct.pack("<H", len(body)) + body


def generic(procedure, lid, flags=0):
    return call(procedure, xdr_int(lid, flags, 0, 1000))


def create_link(name, lock=0):
    return call(10, xdr_int(1, lock, 0) + xdr_bytes(name))


def write(lid, data, flags=8):
    return call(11, xdr_int(lid, 1000, 0, flags) + xdr_bytes(data))


def read_call(lid, size=100, flags=0x80, term=10):
    return call(12, xdr_int(lid, size, 1000, 0, flags, term))


def docmd(lid, command, size, data):
    return call(22, xdr_int(lid, 0, 1000, 0, command, 1, size) + xdr_bytes(data))


save("vxi11_gateway_fuzz", "session",
     create_link(b"inst0") + write(1, b"IDN?;") + generic(13, 1) + read_call(1) + generic(14, 1) +
     generic(15, 1) + generic(16, 1) + generic(17, 1) + call(18, xdr_int(1, 0, 0)) + call(19, xdr_int(1)) +
     call(20, xdr_int(1, 1) + xdr_bytes(b"srq")) + docmd(1, 0x020000, 1, b"\x14") + call(0, b"") +
     call(26, b"") + call(25, xdr_int(0x7F000001, 5000, 0x0607B1, 1, 0)) + call(23, xdr_int(1)))
save("vxi11_gateway_fuzz", "interface",
     create_link(b"gpib0") + create_link(b"gpib0,16") + docmd(1, 0x020000, 1, b"\x3f\x40\x30") +
     write(1, b"POIN?;") + docmd(1, 0x020000, 1, b"\x3f\x20\x50") + read_call(1) +
     docmd(1, 0x020001, 2, b"\x00\x01") + docmd(1, 0x020003, 2, b"\x00\x00") + docmd(1, 0x020010, 0, b"") +
     docmd(1, 0x02000A, 2, b"\x00\x05") + generic(15, 1) + generic(17, 1))
save("vxi11_gateway_fuzz", "locks",
     create_link(b"gpib0,16", lock=1) + create_link(b"inst0") + write(2, b"POIN 51;", flags=9) +
     call(18, xdr_int(2, 1, 100)) + abort_call(2) + call(19, xdr_int(1)) + write(2, b"POIN 51;") +
     create_link(b"gpib0,5") + write(3, b"IDN?;") + read_call(3, flags=0))
save("vxi11_gateway_fuzz", "odd_headers",
     call(10, b"", program=0x0607B0) + call(99, b"") + struct.pack("<H", 12) + xdr_int(7, 0, 3) +
     struct.pack("<H", 8) + xdr_int(7, 1))


# backup_reader_fuzz: backup files, written here from the README's layout ("Backups").
def backup(calibration, arrays, points, learn=bytes(range(40)), version=1):
    def crc(data):
        return f"{zlib.crc32(data):08x}"
    def array(n):
        body = b"".join(struct.pack("<ff", n / 16 + i / 4, -i / 2) for i in range(points))
        return b"#A" + struct.pack("<H", len(body)) + body
    blocks = [b"#A" + struct.pack(">H", len(learn)) + learn] + [array(n) for n in range(1, arrays + 1)]
    names = ["learn-string"] + [f"error-term-{n:02d}" for n in range(1, arrays + 1)]
    head = (f"quorlin-backup {version}\n"
            f"identification {IDN.decode().strip()}\n"
            "time 2008-07-02T03:38:55+02:00\n"
            "start-hz 300000\nstop-hz 3000000000\n"
            f"points {points}\n"
            f"calibration {calibration} {arrays}\n").encode()
    head += b"".join(f"block {name} {len(block)} {crc(block)}\n".encode() for name, block in zip(names, blocks))
    head += f"header {crc(head)}\n".encode()
    body = head + b"".join(blocks)
    return body + f"end {crc(body)}\n".encode()


save("backup_reader_fuzz", "state_alone", backup("none", 0, 201))
save("backup_reader_fuzz", "s11_one_port", backup("CALIS111", 3, 3))
save("backup_reader_fuzz", "full_two_port", backup("CALIFUL2", 12, 3))
save("backup_reader_fuzz", "newer_version", backup("CALIRESP", 1, 2, version=2))
save("backup_reader_fuzz", "truncated", backup("CALIRAI", 2, 3)[:-40])


# citi_reader_fuzz: CITIfiles as the analyzer family and other programs write them.
def citi(lines):
    return "".join(line + "\n" for line in lines).encode()


CITI_TWO_PORT = ["CITIFILE A.01.01", "NAME DATA", "COMMENT User Info: I'm lazy ",
                 "COMMENT YEAR MONTH DAY HOUR MINUTE SECONDS", "CONSTANT TIME 2008 07 02 03 38 55",
                 "VAR FREQ MAG 3", "DATA S[1,1] RI", "DATA S[1,2] RI", "DATA S[2,1] RI", "DATA S[2,2] RI",
                 "SEG_LIST_BEGIN", "SEG 300000 3000000000 3", "SEG_LIST_END"]
for n in range(4):
    CITI_TWO_PORT += ["BEGIN", f"0.{n}5,-0.25", "1e-09,2.5e-07", "-0.75,0.3", "END"]
save("citi_reader_fuzz", "two_port_segment", citi(CITI_TWO_PORT))
save("citi_reader_fuzz", "one_port_list_crlf",
     citi(["CITIFILE A.01.00", "#NA VERSION HP8510B.05.00", "NAME MEMORY", "VAR FREQ MAG 2", "DATA S RI",
           "VAR_LIST_BEGIN", "1000000", "2.5E6", "VAR_LIST_END", "BEGIN", "-3.54545E-2,-1.38601E-3",
           "0.23491E-3,-1.39883E-3", "END"]).replace(b"\n", b"\r\n"))
save("citi_reader_fuzz", "other_tool_forms",
     citi(["", "citifile a.01.01 ", "name terret ", "! a comment", "var freq MAG 2", "data S[1,1] MAGANGLE",
           "data S[1,2] DBANGLE", "data S[2,1] RI", "data S[2,2] MA", "data Gamma[1] RI", "FOO bar",
           "var_list_begin", " 12000000000 ", " 1.25E10", "var_list_end",
           "begin", " 0.5, 90", " 2, -180", "end", "begin", "0, 180", "20, 270", "end",
           "begin", "-7.5E-2,-2.1E-1", "9.3E-1,-2.7E-1", "end", "begin", "1,0", "1,-90", "end",
           "begin", "0,251.5", "0,262", "end"]))
save("citi_reader_fuzz", "segments", citi(["CITIFILE A.01.00", "VAR FREQ MAG 5", "DATA S RI", "SEG_LIST_BEGIN",
                                          "SEG 1 3 3", "SEG 10 20 2", "SEG_LIST_END", "BEGIN", "1,0", "2,0",
                                          "3,0", "4,0", "5,0", "END"]))
save("citi_reader_fuzz", "short_array", citi(CITI_TWO_PORT[:-3]))
