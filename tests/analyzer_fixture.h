#pragma once
// A driver on a scripted bus, opened at address 16, with its call log cleared.

#include <gtest/gtest.h>

#include <memory>

#include "analyzer/network_analyzer.h"
#include "support/message_log.h"
#include "support/recording_bus.h"

namespace quorlin::test {

// Replies of an analyzer at 201 points from 300 kHz to 3 GHz.
inline void AnswerTypicalConfig(RecordingBus& bus) {
  bus.Answer("IDN?;", "TEST VNA,MODEL 1,0,1.0\n");
  bus.Answer("POIN?;", "+2.01000000000000E+002\n");
  bus.Answer("STAR?;", "+3.00000000000000E+005\n");
  bus.Answer("STOP?;", "+3.00000000000000E+009\n");
  bus.Answer("SWET?;", "+1.75000000000000E-001\n");
  bus.Answer("SPAN?;", "+2.99970000000000E+009\n");
  bus.Answer("REFP?;", "+5.00000000000000E+000\n");
  bus.Answer("REFV?;", "+0.00000000000000E+000\n");
  bus.Answer("AVERFACT?;", "+1.60000000000000E+001\n");
  bus.Answer("SMOOAPER?;", "+1.00000000000000E+000\n");
  // Averaging off: single sweeps.
  bus.Answer("AVERO?;", "+0.00000000000000E+000\n");
  bus.Answer("ATTP1?;", "+1.00000000000000E+001\n");
  bus.Answer("ATTP2?;", "+2.00000000000000E+001\n");
}

class AnalyzerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AnswerTypicalConfig(bus);
    ASSERT_EQ(analyzer->Initialize(16), 0);
    bus.ClearCalls();
    log.Clear();
  }

  RecordingBus bus;
  MessageLog log;
  std::unique_ptr<CNetworkAnalyzer> analyzer = std::make_unique<CNetworkAnalyzer>(bus, log.Sink());
};

}  // namespace quorlin::test
