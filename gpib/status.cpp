#include "gpib/status.h"

#include <array>
#include <utility>

namespace quorlin::gpib {

namespace {

constexpr std::array<std::pair<int, std::string_view>, 16> kStatusNames{{
    {ERR, "ERR"}, {TIMO, "TIMO"}, {END, "END"}, {SRQI, "SRQI"},
    {RQS, "RQS"}, {SPOLL, "SPOLL"}, {EVENT, "EVENT"}, {CMPL, "CMPL"},
    {LOK, "LOK"}, {REM, "REM"}, {CIC, "CIC"}, {ATN, "ATN"},
    {TACS, "TACS"}, {LACS, "LACS"}, {DTAS, "DTAS"}, {DCAS, "DCAS"},
}};

constexpr std::array<std::pair<int, std::string_view>, 16> kErrorNames{{
    {EDVR, "EDVR"}, {ECIC, "ECIC"}, {ENOL, "ENOL"}, {EADR, "EADR"},
    {EARG, "EARG"}, {ESAC, "ESAC"}, {EABO, "EABO"}, {ENEB, "ENEB"},
    {EDMA, "EDMA"}, {EOIP, "EOIP"}, {ECAP, "ECAP"}, {EFSO, "EFSO"},
    {EBUS, "EBUS"}, {ESTB, "ESTB"}, {ESRQ, "ESRQ"}, {ETAB, "ETAB"},
}};

}  // namespace

std::string StatusBitNames(int ibsta) {
  std::string names;
  for (const auto& [bit, name] : kStatusNames) {
    if ((ibsta & bit) == 0) continue;
    if (!names.empty()) names += '|';
    names += name;
  }
  return names.empty() ? "0" : names;
}

std::string ErrorCodeName(int iberr) {
  for (const auto& [code, name] : kErrorNames)
    if (code == iberr) return std::string(name);
  return std::to_string(iberr);
}

}  // namespace quorlin::gpib
