/*
 * Puts GPIB status words and error codes into words. Two constant tables hold the names: a status
 * word is tested against each bit in turn and may give several names, while an error code is
 * looked up for a single match. Values the tables lack never fail; each function has its own
 * fallback.
 */
#include "gpib/status.h"

#include <array>
#include <utility>

namespace quorlin::gpib {

namespace {

// The row order is the order of the names in the text.
constexpr std::array<std::pair<int, std::string_view>, 16> kStatusNames{{
    {ERR, "ERR"}, {TIMO, "TIMO"}, {END, "END"}, {SRQI, "SRQI"},
    {RQS, "RQS"}, {SPOLL, "SPOLL"}, {EVENT, "EVENT"}, {CMPL, "CMPL"},
    {LOK, "LOK"}, {REM, "REM"}, {CIC, "CIC"}, {ATN, "ATN"},
    {TACS, "TACS"}, {LACS, "LACS"}, {DTAS, "DTAS"}, {DCAS, "DCAS"},
}};

struct ErrorName {
  int code;
  std::string_view name;
  std::string_view meaning;
};

constexpr std::array<ErrorName, 17> kErrorNames{{
    {EDVR, "EDVR", "system error"},
    {ECIC, "ECIC", "the board is not controller-in-charge"},
    {ENOL, "ENOL", "no listener on the bus"},
    {EADR, "EADR", "the board is not addressed correctly"},
    {EARG, "EARG", "invalid argument"},
    {ESAC, "ESAC", "the board is not system controller"},
    {EABO, "EABO", "I/O aborted, usually by the timeout"},
    {ENEB, "ENEB", "no such GPIB board"},
    {EDMA, "EDMA", "DMA error"},
    {EOIP, "EOIP", "asynchronous I/O in progress"},
    {ECAP, "ECAP", "not supported by the board or driver"},
    {EFSO, "EFSO", "file system error"},
    {EBUS, "EBUS", "command bytes could not be sent"},
    {ESTB, "ESTB", "serial poll status bytes lost"},
    {ESRQ, "ESRQ", "SRQ line stuck on"},
    {ECNF, "ECNF", "configuration file error"},  // linux-gpib's
    {ETAB, "ETAB", "table problem"},
}};

}  // namespace

// ERR and TIMO together give "ERR|TIMO". Bits without a row are left out, so a word holding
// nothing else also gives "0".
std::string StatusBitNames(int ibsta) {
  std::string names;
  for (const auto& [bit, name] : kStatusNames) {
    if ((ibsta & bit) == 0) continue;
    if (!names.empty()) names += '|';
    names += name;
  }
  return names.empty() ? "0" : names;
}

// EDVR is code 0, so an iberr of 0 reads as "EDVR"; the name means something only when the status
// has ERR set. An unlisted code comes back as its decimal digits.
std::string ErrorCodeName(int iberr) {
  for (const ErrorName& e : kErrorNames)
    if (e.code == iberr) return std::string(e.name);
  return std::to_string(iberr);
}

// The view points at a string literal, so it stays valid after the call; it is empty for an
// unlisted code.
std::string_view ErrorCodeMeaning(int iberr) {
  for (const ErrorName& e : kErrorNames)
    if (e.code == iberr) return e.meaning;
  return {};
}

}  // namespace quorlin::gpib
