// Operations that write or read back one analyzer setting.

#include <array>
#include <cmath>
#include <limits>

#include "analyzer/network_analyzer.h"
#include "base/number_text.h"

namespace quorlin {

int CNetworkAnalyzer::TruncatedReading(double value) {
  const double truncated = std::trunc(value);
  if (!(truncated >= std::numeric_limits<std::int32_t>::min() && truncated <= std::numeric_limits<std::int32_t>::max())) {
    if (!localFault_) NoteFault("the reading " + FormatExponent(value) + " is no 32-bit whole number");
    return 0;
  }
  return static_cast<int>(truncated);
}

float CNetworkAnalyzer::FloatReading(double value) {
  // The settings held in 32 bits: a value beyond float's range would become infinity.
  if (!(std::fabs(value) <= std::numeric_limits<float>::max())) {
    localFault_ = true;
    return 0;
  }
  return static_cast<float>(value);
}

int CNetworkAnalyzer::Points(bool set, int count) {
  BeginOperation();
  if (set) {
    // The arrays hold kMaxPoints; a count they cannot hold is never sent.
    if (count < 0 || count > kMaxPoints) {
      NoteFault(std::to_string(count) + " points asked for; 0 to " + std::to_string(kMaxPoints) + " fit");
      return 0;
    }
    WriteSetting("POIN", count, "");
    numPoints = count;
  } else {
    const int read = TruncatedReading(QueryNumber("POIN?;"));
    if (read < 0 || read > kMaxPoints) {
      if (!localFault_)
        NoteFault("the analyzer reports " + std::to_string(read) + " points; 0 to " + std::to_string(kMaxPoints) +
                  " fit");
      return 0;
    }
    numPoints = read;
  }
  if (CheckError()) return 0;
  return numPoints;
}

int CNetworkAnalyzer::FreqRange(bool set, double start, double stop) {
  BeginOperation();
  if (set) {
    WriteSetting("STAR", start, "");
    WriteSetting("STOP", stop, "");
  } else {
    startFrequency = QueryNumber("STAR?;");
    stopFrequency = QueryNumber("STOP?;");
  }
  if (CheckError()) {
    Fail(set ? "error in FreqRange (write)" : "error in FreqRange (read)", Cause());
    return 1;
  }
  // A failure of this read is left for the caller's own status test.
  Points(false, 0);
  FillFrequencyGrid();
  return 0;
}

void CNetworkAnalyzer::FillFrequencyGrid() {
  const int count = static_cast<int>(StoredPoints());
  if (count == 1) {
    frequencies[0] = startFrequency;
    return;
  }
  for (int i = 0; i < count; ++i)
    frequencies[i] = startFrequency + i * ((stopFrequency - startFrequency) / (count - 1));
}

int CNetworkAnalyzer::ReadSwitch(const char* query, bool& on) {
  BeginOperation();
  const double value = QueryNumber(query);
  if (CheckError() || (value != 0 && value != 1)) return 1;
  on = value == 1;
  return 0;
}

int CNetworkAnalyzer::RefPos(bool set, float value) {
  BeginOperation();
  if (set)
    WriteSetting("REFP", value, "");
  else
    refPos = FloatReading(QueryNumber("REFP?;"));
  if (CheckError()) {
    Fail("error in refpos", Cause());
    return 1;
  }
  return 0;
}

int CNetworkAnalyzer::RefVal(bool set, float value) {
  BeginOperation();
  if (set)
    WriteSetting("REFV", value, "");
  else
    refVal = FloatReading(QueryNumber("REFV?;"));
  if (CheckError()) {
    Fail("error in refval", Cause());
    return 1;
  }
  return 0;
}

int CNetworkAnalyzer::Averaging(bool set, bool on, int factor) {
  BeginOperation();
  if (!set) {
    averagingFactor = TruncatedReading(QueryNumber("AVERFACT?;"));
  } else if (on) {
    WriteSetting("AVERFACT", factor, "");
    WriteCommand("AVERON;");
    averagingFactor = factor;
  } else {
    WriteCommand("AVEROFF;");
  }
  if (CheckError()) {
    Fail("error in averaging", Cause());
    return 1;
  }
  return 0;
}

int CNetworkAnalyzer::Smoothing(bool set, bool on, float aperture) {
  BeginOperation();
  if (!set) {
    smoothingAperture = FloatReading(QueryNumber("SMOOAPER?;"));
  } else if (on) {
    WriteSetting("SMOOAPER", aperture, "");
    WriteCommand("SMOOON;");
    smoothingAperture = aperture;
  } else {
    WriteCommand("SMOOOFF;");
  }
  if (CheckError()) {
    Fail("error in smoothing", Cause());
    return 1;
  }
  return 0;
}

int CNetworkAnalyzer::PortAttenuator(bool set, int port, float value) {
  BeginOperation();
  if (!set) {
    port1Attenuation = FloatReading(QueryNumber("ATTP1?;"));
    port2Attenuation = FloatReading(QueryNumber("ATTP2?;"));
  } else if (port == 1) {
    WriteSetting("ATTP1", value, "");
    port1Attenuation = value;
  } else if (port == 2) {
    WriteSetting("ATTP2", value, "");
    port2Attenuation = value;
  } else {
    Fail("invalid port number for reading/setting attenuation");
    return 1;
  }
  if (CheckError()) {
    Fail("error in Port attenuator routine", Cause());
    return 1;
  }
  return 0;
}

int CNetworkAnalyzer::SetActiveChannel(int channel) {
  BeginOperation();
  if (channel != 1 && channel != 2) {
    Fail("invalid channel selected (SetActiveChannel)");
    return 1;
  }
  WriteCommand(channel == 1 ? "CHAN1;" : "CHAN2;");
  if (CheckError()) {
    Fail("error in channel routine", Cause());
    return 1;
  }
  return 0;
}

int CNetworkAnalyzer::SetSparamMeasurement(SparamIndex index) {
  static constexpr std::array<const char*, kSparamCount> kCommands{"S11;", "S21;", "S12;", "S22;"};
  BeginOperation();
  if (index < 0 || index >= kSparamCount) {
    Fail("invalid sparam selected (SetSparamMeasurement)");
    return 1;
  }
  WriteCommand(kCommands[static_cast<std::size_t>(index)]);
  if (CheckError()) {
    Fail("error in sparam selection (SetSparamMeasurement)", Cause());
    return 1;
  }
  return 0;
}

int CNetworkAnalyzer::SweepMode(bool single) {
  BeginOperation();
  WriteCommand(single ? "SING;" : "CONT;");
  if (CheckError()) {
    Fail("error in sweepmode", Cause());
    return 1;
  }
  return 0;
}

void CNetworkAnalyzer::SetMarker(int marker, double frequency) {
  static constexpr std::array<const char*, 4> kMnemonics{"MARK1", "MARK2", "MARK3", "MARK4"};
  if (marker < 1 || marker > 4) {
    Fail("Bad marker # specified");
    return;
  }
  WriteSetting(kMnemonics[static_cast<std::size_t>(marker - 1)], frequency, "Hz");
}

void CNetworkAnalyzer::Preset() {
  if (!connected_) {
    Fail("no analyzer connection: press INIT first");
    return;
  }
  WriteCommand("PRES;");
}

}  // namespace quorlin
