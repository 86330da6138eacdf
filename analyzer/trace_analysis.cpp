// The conversions and marker searches over the driver's own arrays.

#include "analysis/conversions.h"
#include "analysis/marker_search.h"
#include "analyzer/network_analyzer.h"

namespace quorlin {

// The quorlin:: in these wrappers is needed: inside the class the bare name finds the member
// first, which would then call itself.
double CNetworkAnalyzer::Magnitude(Complex z) const { return quorlin::Magnitude(z); }
// z0 is read at each call, so a changed value counts from the next conversion on.
Complex CNetworkAnalyzer::ToPolar(Complex z) const { return quorlin::ToPolar(z, z0); }
Complex CNetworkAnalyzer::PolarToImpedance(Complex polar) const { return quorlin::PolarToImpedance(polar, z0); }
Complex CNetworkAnalyzer::ImpedanceToReflection(Complex impedance) const {
  return quorlin::ImpedanceToReflection(impedance, z0);
}

double CNetworkAnalyzer::MagnitudeDb(const MarkerRecord& record) const { return quorlin::MagnitudeDb(record); }

// Must pass before sparams[index] is formed; an index outside 0 to kSparamCount - 1 is told as a
// failure here.
bool CNetworkAnalyzer::ValidSlot(SparamIndex index) const {
  if (index >= 0 && index < kSparamCount) return true;
  (void)Tell(Failure{"sparam not valid!"});
  return false;
}

// A refused index gives a default record; the same holds for the two searches below.
MarkerRecord CNetworkAnalyzer::FindPeak(SparamIndex index) {
  if (!ValidSlot(index)) return {};
  return quorlin::FindPeak(frequencies, sparams[index], StoredPoints());
}

MarkerRecord CNetworkAnalyzer::FindMinimum(SparamIndex index) {
  if (!ValidSlot(index)) return {};
  return quorlin::FindMinimum(frequencies, sparams[index], StoredPoints());
}

MarkerRecord CNetworkAnalyzer::FindNearestFrequency(double frequency, SparamIndex index) {
  if (!ValidSlot(index)) return {};
  return quorlin::FindNearestFrequency(frequency, frequencies, sparams[index], StoredPoints());
}

}  // namespace quorlin
