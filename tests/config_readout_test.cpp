/*
 * Runs the analyzer's configuration readout against a recording bus with canned replies, and
 * checks the queries sent, the failure messages, the stored fields and the printed report. A test
 * loads typical answers, may damage one of them, clears the calls that Initialize made where it
 * calls that itself, and then reads the configuration. The full query list is the shared
 * yardstick: a complete readout must match it whole, a stopped one a prefix of it. Failures up to
 * the span end the readout, while later ones only add a message.
 */
#include <functional>
#include <string>
#include <vector>

#include "analyzer_fixture.h"

namespace quorlin::test {
namespace {

// POIN?; stands here twice, before the start frequency and again after the stop frequency. Prefix
// lengths count both, so First(6) ends at SWET?; and First(7) at SPAN?;.
const std::vector<std::string> kAllQueries{"IDN?;",  "POIN?;", "STAR?;", "STOP?;",     "POIN?;",     "SWET?;",
                                           "SPAN?;", "REFP?;", "REFV?;", "AVERFACT?;", "SMOOAPER?;"};

TEST_F(AnalyzerTest, ReadoutQueriesInOrderAndReports) {
  analyzer->displaySettings = true;
  EXPECT_EQ(analyzer->GetConfig(), 0);
  EXPECT_EQ(bus.Written(), kAllQueries);
  EXPECT_EQ(log.Failures(), std::vector<std::string>{});
  ASSERT_EQ(log.Reports().size(), 1u);
  // The blank line after the identification comes from the reply's own line feed, which is kept in
  // idn. The span agrees with the range: 3000000000 - 300000 = 2999700000.
  EXPECT_EQ(log.Reports()[0],
            "IDN string = TEST VNA,MODEL 1,0,1.0\n"
            "\n"
            "points = 201\n"
            "start freq = 300000.000000\n"
            "stop freq = 3000000000.000000\n"
            "sweeptime = 0.175000\n"
            "span = 2999700000.000000\n"
            "Ref pos= 5.000000, val = 0.000000\n"
            "averaging = 16\n"
            "smoothing = 1.000000\n");
  EXPECT_EQ(analyzer->numPoints, 201);
  // With 201 points the last index is 200, and it must hit the stop frequency exactly, with no
  // rounding left over from the steps.
  EXPECT_EQ(analyzer->frequencies[200], 3e9);
  EXPECT_EQ(analyzer->span, 2999700000.0);
  EXPECT_EQ(analyzer->sweepTime, 0.175);
}

TEST_F(AnalyzerTest, ReadoutWithoutDisplayShowsNothing) {
  EXPECT_EQ(analyzer->GetConfig(), 0);
  EXPECT_TRUE(log.messages.empty());
}

// One damaged reply and its outcome. The check defaults to a do-nothing function because the loop
// calls it for each row, and calling an empty std::function throws.
struct ReadoutFailure {
  const char* name;
  std::function<void(RecordingBus&)> arrange;
  std::vector<std::string> messages;
  std::vector<std::string> queries;
  std::function<void(const CNetworkAnalyzer&)> check = [](const CNetworkAnalyzer&) {};
};

// n must not exceed the size of kAllQueries, or the range runs past its end. First(4) gives IDN?;,
// POIN?;, STAR?; and STOP?;.
std::vector<std::string> First(std::size_t n) { return {kAllQueries.begin(), kAllQueries.begin() + n}; }

TEST(ConfigReadout, EachFailingStepStopsWithItsMessages) {
  const std::vector<ReadoutFailure> cases = {
      {"identification times out", [](RecordingBus& b) { b.FailRead("IDN?;"); },
       {"error in VNA getconfig (IDN)"}, First(1),
       [](const CNetworkAnalyzer& a) { EXPECT_EQ(a.numPoints, 0); }},
      {"zero points", [](RecordingBus& b) { b.Answer("POIN?;", "+0.00000000000000E+000\n"); },
       {"error in VNA getconfig points"}, First(2),
       [](const CNetworkAnalyzer& a) {
         // Fields are filled as the readout advances: the identification is already stored when
         // the point count is refused, and the start frequency is still untouched.
         EXPECT_STREQ(a.idn, "TEST VNA,MODEL 1,0,1.0\n");
         EXPECT_EQ(a.startFrequency, 0.0);
       }},
      {"too many points", [](RecordingBus& b) { b.Answer("POIN?;", "+2.00000000000000E+003\n"); },
       {"error in VNA getconfig points"}, First(2),
       [](const CNetworkAnalyzer& a) { EXPECT_EQ(a.numPoints, 0); }},
      {"garbled point count", [](RecordingBus& b) { b.Answer("POIN?;", "??\n"); },
       {"error in VNA getconfig points"}, First(2)},
      {"junk after the point count", [](RecordingBus& b) { b.Answer("POIN?;", "+2.01 junk\n"); },
       {"error in VNA getconfig points"}, First(2)},
      {"NUL after the point count", [](RecordingBus& b) { b.Answer("POIN?;", std::string("+2.01\0\n", 7)); },
       {"error in VNA getconfig points"}, First(2)},
      {"endless point count", [](RecordingBus& b) { b.AnswerEndless("POIN?;", "201"); },
       {"error in VNA getconfig points"}, First(2)},
      {"point count padded past the buffer",
       [](RecordingBus& b) { b.Answer("POIN?;", "+2.01E+002" + std::string(120, ' ') + "\n"); },
       {"error in VNA getconfig points"}, First(2)},
      {"stop frequency times out", [](RecordingBus& b) { b.FailRead("STOP?;"); },
       {"error in FreqRange (read)", "error in VNA getconfig freq"}, First(4),
       [](const CNetworkAnalyzer& a) {
         EXPECT_EQ(a.startFrequency, 300000.0);
         EXPECT_EQ(a.stopFrequency, 0.0);
       }},
      {"garbled start frequency", [](RecordingBus& b) { b.Answer("STAR?;", "x\n"); },
       {"error in FreqRange (read)", "error in VNA getconfig freq"}, First(4)},
      {"sweep time times out", [](RecordingBus& b) { b.FailRead("SWET?;"); },
       {"error in VNA getconfig sweeptime"}, First(6),
       [](const CNetworkAnalyzer& a) { EXPECT_EQ(a.frequencies[200], 3e9); }},
      {"span is NaN", [](RecordingBus& b) { b.Answer("SPAN?;", "NaN\n"); }, {"error in VNA getconfig span"},
       First(7), [](const CNetworkAnalyzer& a) { EXPECT_EQ(a.span, 0.0); }},
      {"reference position fails, readout goes on", [](RecordingBus& b) { b.FailRead("REFP?;"); },
       {"error in refpos"}, kAllQueries},
      {"averaging fails, readout goes on", [](RecordingBus& b) { b.Answer("AVERFACT?;", "\n"); },
       {"error in averaging"}, kAllQueries},
      {"smoothing fails, readout goes on", [](RecordingBus& b) { b.FailRead("SMOOAPER?;"); },
       {"error in smoothing"}, kAllQueries},
  };
  for (const ReadoutFailure& c : cases) {
    SCOPED_TRACE(c.name);
    // Bus, log and analyzer are new for each row, so a damaged reply or a logged message cannot
    // carry over into the next one.
    RecordingBus bus;
    AnswerTypicalConfig(bus);
    // Must follow AnswerTypicalConfig, since it replaces one of the typical answers.
    c.arrange(bus);
    MessageLog log;
    CNetworkAnalyzer analyzer(bus, log.Sink());
    analyzer.displaySettings = true;
    ASSERT_EQ(analyzer.Initialize(16), 0);
    // Drops what Initialize sent, so that Written() starts at IDN?;.
    bus.ClearCalls();
    const int failedEarly = analyzer.GetConfig();
    EXPECT_EQ(log.Failures(), c.messages);
    EXPECT_EQ(bus.Written(), c.queries);
    // A readout that stopped early shows no report; one that went on does.
    EXPECT_EQ(log.Reports().size(), failedEarly ? 0u : 1u);
    c.check(analyzer);
  }
}

// A reply longer than its buffer is read to its end and dropped, so the next
// query gets its own answer; an endless one is given up after a bound.
TEST(ConfigReadout, TheRestOfAnOverlongReplyIsDiscarded) {
  // 9 + 140 + 1 = 150 bytes, so 50 are left over once the identification has kept its 100.
  const std::string longIdn = "TEST VNA," + std::string(140, 'x') + "\n";
  RecordingBus bus;
  AnswerTypicalConfig(bus);
  bus.Answer("IDN?;", longIdn);
  MessageLog log;
  CNetworkAnalyzer analyzer(bus, log.Sink());
  ASSERT_EQ(analyzer.Initialize(16), 0);
  bus.ClearCalls();
  EXPECT_EQ(analyzer.GetConfig(), 0);
  EXPECT_EQ(log.Failures(), std::vector<std::string>{});
  const std::vector<std::string> names = bus.CallNames();
  // Guards the begin() + 4 below, which would be undefined on a shorter list.
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
            (std::vector<std::string>{"ibwrt", "ibrd", "ibrd", "ibwrt"}));  // the rest read before the next query
  EXPECT_EQ(std::string(analyzer.idn), longIdn.substr(0, 100));  // the identification keeps its first 100 bytes
  EXPECT_EQ(analyzer.numPoints, 201);
  EXPECT_EQ(analyzer.stopFrequency, 3e9);

  bus.AnswerEndless("SWET?;", "1");
  bus.ClearCalls();
  EXPECT_EQ(analyzer.GetConfig(), 1);
  EXPECT_EQ(log.Failures(), std::vector<std::string>{"error in VNA getconfig sweeptime"});
  std::size_t reads = 0;
  for (const RecordingBus::Call& c : bus.calls()) reads += c.name == "ibrd" ? 1 : 0;
  // The long identification takes two reads and the five queries from POIN?; to SWET?; one each,
  // which makes 7. The rest of the bound allows for discarding in blocks of 4096 bytes, plus one
  // for a partial block.
  EXPECT_LE(reads, 7 + kDiscardLimitBytes / 4096 + 1);
}

}  // namespace
}  // namespace quorlin::test
