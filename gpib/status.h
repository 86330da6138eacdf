#pragma once
// Status-word bits, error codes and ibconfig options with their NI-488.2 values.
// One table of names serves trace output, messages and tests.

#include <string>
#include <string_view>

namespace quorlin::gpib {

enum StatusBit : int {
  DCAS = 0x1, DTAS = 0x2, LACS = 0x4, TACS = 0x8, ATN = 0x10, CIC = 0x20,
  REM = 0x40, LOK = 0x80, CMPL = 0x100, EVENT = 0x200, SPOLL = 0x400,
  RQS = 0x800, SRQI = 0x1000, END = 0x2000, TIMO = 0x4000, ERR = 0x8000,
};

enum ErrorCode : int {
  EDVR = 0, ECIC = 1, ENOL = 2, EADR = 3, EARG = 4, ESAC = 5, EABO = 6,
  ENEB = 7, EDMA = 8, EOIP = 10, ECAP = 11, EFSO = 12, EBUS = 14,
  ESTB = 15, ESRQ = 16, ECNF = 17, ETAB = 20,
};

enum ConfigOption : int {
  IbcPAD = 1, IbcSAD = 2, IbcTMO = 3, IbcEOT = 4,
  IbcEOSrd = 12, IbcEOSwrt = 13, IbcEOScmp = 14, IbcEOSchar = 15,
};

// EOS mode bits of ibdev's eosmode (the low byte is the character).
enum EosMode : int { REOS = 0x400, XEOS = 0x800, BIN = 0x1000 };

// "ERR|TIMO|CMPL" for 0xC100; "0" when no bit is set.
std::string StatusBitNames(int ibsta);
// "EABO"; an unknown code prints as its number.
std::string ErrorCodeName(int iberr);
// "no listener on the bus" for ENOL; empty for an unknown code.
std::string_view ErrorCodeMeaning(int iberr);

}  // namespace quorlin::gpib
