// The driver's state and calibration commands: the learn string and the
// error-term arrays framed as the analyzer sent them, the calibration type
// from its query table, blocks sent with EOI on their last byte, and the
// analyzer's error queue read back.

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "analyzer/state_replies.h"
#include "analyzer_fixture.h"
#include "gpib/status.h"
#include "support/data_block.h"

namespace quorlin::test {
namespace {

// points values of FORM5 data (little-endian float32 pairs), value first.
std::string Form5Data(int points, float value = 0.25f) {
  std::string data;
  // Two floats a point at 4 bytes each make 8 bytes a point: 201 points give 1608 bytes.
  for (int i = 0; i < 2 * points; ++i) {
    char bytes[4];
    std::memcpy(bytes, &value, 4);
    data.append(bytes, 4);
  }
  return data;
}

TEST(StateReplies, LearnStringFraming) {
  const std::string data(258, 'x');  // 0x0102: the two orders read 258 and 513
  // The count may come in either byte order, and a block is taken when one of them matches the
  // length. "\x01\x03" reads 259 or 769, neither of which is 258; the refusal quotes the count
  // read most significant byte first. A text with zero bytes needs its length given, since
  // "#A\0\0" would otherwise end after 'A'. A reply without the header is quoted by its first four
  // bytes at most.
  const struct {
    const char* name;
    std::string reply;
    const char* refusal;  // nullptr: taken
  } rows[] = {
      {"count most significant byte first", Block(data, true), nullptr},
      {"count least significant byte first, where only that order fits", Block(data, false), nullptr},
      {"a learn string of 3072 bytes", Block(std::string(3072, '\0'), true), nullptr},
      {"no bytes after the header", std::string("#A\0\0", 4), nullptr},
      {"a count neither order makes the length", "#A\x01\x03" + data, "count 259 for 258 bytes"},
      {"a byte more than the count", Block(data, true) + "\n", "count 258 for 259 bytes"},
      {"a damaged header", "#B" + Block(data, true).substr(2), "no '#A' header: '#B\\x01\\x02'"},
      {"no header at all", "+1.0\n", "no '#A' header: '+1.0'"},
      {"shorter than a header", "#A\x01", "no '#A' header: '#A\\x01'"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Result<void> checked = CheckLearnStringBlock(row.reply);
    if (!row.refusal) {
      EXPECT_TRUE(checked) << checked.failure().text;
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.failure().text, row.refusal);
    }
  }
}

TEST(StateReplies, ErrorReports) {
  // A report is a whole number, a comma and a quoted text, ended by a line feed. Blanks around the
  // parts and a carriage return before the line feed are allowed. The line feed is required so
  // that a reply cut short is not taken for a complete one.
  const struct {
    const char* reply;
    std::optional<int> number;  // nullopt: not an error report
    const char* text;
  } rows[] = {
      {"0,\"NO ERRORS\"\n", 0, "NO ERRORS"},
      {"34,\"BLOCK INPUT ERROR\"\n", 34, "BLOCK INPUT ERROR"},
      {" +35 , \"BLOCK INPUT LENGTH ERROR\" \r\n", 35, "BLOCK INPUT LENGTH ERROR"},
      {"-113,\"Undefined header\"\n", -113, "Undefined header"},
      {"34,\"BLOCK INPUT ERROR\"", std::nullopt, ""},          // cut before its line feed
      {"34,BLOCK INPUT ERROR\n", std::nullopt, ""},            // no quotes
      {"34,\"BLOCK\" junk\"\n", std::nullopt, ""},              // a quote inside
      {"\"BLOCK INPUT ERROR\"\n", std::nullopt, ""},            // no number
      {"+1.00000000000000E+000\n", std::nullopt, ""},          // a number reply
      {"x4,\"BLOCK INPUT ERROR\"\n", std::nullopt, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.reply);
    const std::optional<AnalyzerErrorReport> report = ParseErrorReply(row.reply);
    // Stops before either side is dereferenced when just one of them holds a value.
    ASSERT_EQ(report.has_value(), row.number.has_value());
    if (!report) continue;
    EXPECT_EQ(report->number, *row.number);
    EXPECT_EQ(report->text, row.text);
  }
  // The shown form has the number and the quoted text but no line end, so it can stand inside a
  // message.
  EXPECT_EQ((AnalyzerErrorReport{34, "BLOCK INPUT ERROR"}.Shown()), "34,\"BLOCK INPUT ERROR\"");
}

TEST_F(AnalyzerTest, TheLearnStringComesBackAsItWasSent) {
  const std::string data(3072, '\x5A');
  // The cut reply has 1000 bytes, 4 of header and 996 of data, against a count of 3072. The limit
  // for a reply without END is 4 + 65535 = 65539 bytes, the longest block that a two-byte count
  // can describe.
  const struct {
    const char* name;
    std::string reply;
    bool endless = false;
    const char* cause;  // nullptr: read
  } rows[] = {
      {"as the family sends it", Block(data, true), false, nullptr},
      {"the other order, which alone fits", Block(std::string(258, 'y'), false), false, nullptr},
      {"cut short", Block(data, true).substr(0, 1000), false, "learn string of 1000 bytes with count 3072 for 996 bytes"},
      {"a reply of another kind", "+1.00000000000000E+000\n", false,
       "learn string of 23 bytes with no '#A' header: '+1.0'"},
      {"a reply without END", "#A", true, "reply went on past 65539 bytes without END"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one analyzer and one bus, so messages and calls of the row before are cleared
    // first.
    log.Clear();
    bus.ClearCalls();
    if (row.endless)
      bus.AnswerEndless("OUTPLEAS;", row.reply);
    else
      bus.Answer("OUTPLEAS;", row.reply);
    const Result<std::string> learn = analyzer->ReadLearnString();
    EXPECT_EQ(bus.Written().front(), "OUTPLEAS;");
    if (!row.cause) {
      ASSERT_TRUE(learn) << learn.failure().cause;
      // The header is part of what is returned, so the learn string can later be sent back byte
      // for byte.
      EXPECT_EQ(*learn, row.reply);
      EXPECT_TRUE(log.messages.empty());
    } else {
      ASSERT_FALSE(learn);
      EXPECT_EQ(log.Failures(), std::vector<std::string>{"error reading the learn string"});
      EXPECT_EQ(log.causes.at(0), row.cause);
    }
  }
}

TEST_F(AnalyzerTest, TheCalibrationTypeIsAskedOfEveryQuery) {
  // In the order in which the driver must ask, since the written commands are compared with this
  // list as a whole.
  const std::vector<std::string> queries{"CALIRESP?;", "CALIRAI?;",  "CALIS111?;", "CALIS221?;",
                                         "CALIFUL2?;", "CALITRL2?;", "CALIONE2?;"};
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> answers;  // the others answer 0
    std::optional<CalibrationType> type;                       // nullopt: refused
    const char* cause;
  } rows[] = {
      {"none active", {}, CalibrationType::kNone, ""},
      {"a full two-port", {{"CALIFUL2?;", "+1.00000000000000E+000\n"}}, CalibrationType::kFullTwoPort, ""},
      {"an S22 one-port", {{"CALIS221?;", "1\n"}}, CalibrationType::kS22OnePort, ""},
      {"two types at once",
       {{"CALIS111?;", "1\n"}, {"CALIONE2?;", "1\n"}},
       std::nullopt,
       "more than one type answers 1: CALIS111, CALIONE2"},
      {"neither 1 nor 0", {{"CALIRAI?;", "+2.00000000000000E+000\n"}}, std::nullopt, "CALIRAI?; answered neither 1 nor 0"},
      {"no number", {{"CALITRL2?;", "garbage\n"}}, std::nullopt, "reply held no number: 'garbage'"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    log.Clear();
    bus.ClearCalls();
    // Every query gets a 0 first and the row's own answers replace some of them after that. In the
    // reverse order the zeros would win, and without them a row would inherit the answers of the
    // one before.
    for (const std::string& q : queries) bus.Answer(q, "+0.00000000000000E+000\n");
    for (const auto& [query, answer] : row.answers) bus.Answer(query, answer);
    const Result<CalibrationType> type = analyzer->ReadCalibrationType();
    ASSERT_EQ(type.ok(), row.type.has_value());
    if (row.type) {
      EXPECT_EQ(*type, *row.type);
      // All seven are asked even when an earlier one has answered 1, as CALIRESP to CALITRL2 would
      // otherwise hide a second type behind the first.
      EXPECT_EQ(bus.Written(), queries);
      EXPECT_TRUE(log.messages.empty());
    } else {
      EXPECT_EQ(log.Failures(), std::vector<std::string>{"error reading the calibration type"});
      EXPECT_EQ(log.causes.at(0), row.cause);
    }
  }
}

TEST_F(AnalyzerTest, ErrorTermArraysAreFramedAsFormFiveTraces) {
  const std::string data = Form5Data(201);
  std::string nan = data;
  const float notANumber = std::numeric_limits<float>::quiet_NaN();
  // A point takes 8 bytes, so byte 8 is the first value of the second point: one bad value inside
  // the array is enough to refuse it.
  std::memcpy(nan.data() + 8, &notANumber, 4);
  // The counts show up as characters in the refusals. 200 points are 1600 bytes, 0x0640, sent
  // least significant byte first as 0x40 0x06, or '@' and \x06; 202 points are 1616, 0x0650, which
  // begins with 'P'.
  const struct {
    const char* name;
    std::string reply;
    const char* cause;  // nullptr: read
  } rows[] = {
      {"the simulated analyzer's order", Block(data, false), nullptr},
      {"the other order", Block(data, true), nullptr},
      {"an array of 200 points", Block(Form5Data(200), false), "FORM5 header '#A@\\x06', expected '#A' and the byte count 1608 (201 points)"},
      {"an array of 202 points", Block(Form5Data(202), false), "FORM5 header '#AP\\x06', expected '#A' and the byte count 1608 (201 points)"},
      {"a count of 0 before a whole array", std::string("#A\0\0", 4) + data,
       "FORM5 header '#A\\x00\\x00', expected '#A' and the byte count 1608 (201 points)"},
      {"a byte after the array", Block(data, false) + "\n", "trace of 1613 bytes, expected 1612 (FORM5, 201 points)"},
      {"FORM4 text", std::string(201 * 50, '1'), "FORM5 header '1111', expected '#A' and the byte count 1608 (201 points)"},
      {"a NaN", Block(nan, false), "FORM5 trace with values that are not finite (NaN or infinity)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    log.Clear();
    bus.ClearCalls();
    bus.Answer("OUTPCALC07;", row.reply);
    // The array number is written with two digits, so 7 asks for OUTPCALC07;.
    const Result<std::string> terms = analyzer->ReadErrorTerms(7, 201);
    EXPECT_EQ(bus.Written(), std::vector<std::string>{"OUTPCALC07;"});
    if (!row.cause) {
      ASSERT_TRUE(terms) << terms.failure().cause;
      EXPECT_EQ(*terms, row.reply);
    } else {
      ASSERT_FALSE(terms);
      EXPECT_EQ(log.Failures(), std::vector<std::string>{"error reading error-term array 07"});
      EXPECT_EQ(log.causes.at(0), row.cause);
    }
  }
  // The highest array number, with another number of points: the expected length follows from the
  // argument, here 3 * 8 = 24 bytes of data.
  bus.Answer("OUTPCALC12;", Block(Form5Data(3), false));
  EXPECT_TRUE(analyzer->ReadErrorTerms(12, 3));
  // Arrays run from 1 to 12, so 0 and 13 lie just outside; 0 and 1602 are point counts that the
  // driver does not accept. No command goes out for any of them.
  for (const auto& [array, points] : std::vector<std::pair<int, int>>{{0, 3}, {13, 3}, {1, 0}, {1, 1602}}) {
    bus.ClearCalls();
    EXPECT_FALSE(analyzer->ReadErrorTerms(array, points));
    EXPECT_TRUE(bus.Written().empty()) << "refused unsent";
  }
}

// Each block goes in one write with EOI on its last byte, and the descriptor
// goes back to writing without it, even when the write failed.
TEST_F(AnalyzerTest, BlocksAreSentWholeWithEoiOnTheirLastByte) {
  const std::string learn = Block(std::string(3072, '\x01'), true);
  const std::string terms = Block(Form5Data(3), false);
  const struct {
    const char* name;
    // Held as a function so that the send happens inside the loop, after the bus has been told
    // whether to fail.
    std::function<Result<void>()> send;
    std::string written;
  } rows[] = {
      {"learn string", [&] { return analyzer->SendLearnString(learn); }, "INPULEAS;" + learn},
      {"array 7", [&] { return analyzer->SendErrorTerms(7, terms); }, "INPUCALC07;" + terms},
      {"array 12", [&] { return analyzer->SendErrorTerms(12, terms); }, "INPUCALC12;" + terms},
  };
  for (const bool failing : {false, true}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (failing ? ", the write failing" : ""));
      bus.ClearCalls();
      bus.FailEveryWrite(failing);
      const Result<void> sent = row.send();
      EXPECT_EQ(sent.ok(), !failing);
      if (failing) {
        EXPECT_EQ(sent.failure().cause, "nothing listens at address 16");
      }
      const auto& calls = bus.calls();
      // An ASSERT, because the three calls are indexed below.
      ASSERT_EQ(calls.size(), 3u);
      EXPECT_EQ(calls[0].name, "ibconfig");
      EXPECT_EQ(calls[0].args, (std::vector<long>{gpib::IbcEOT, 1}));
      EXPECT_EQ(calls[1].name, "ibwrt");
      // Command and block have to share one write: with EOT set, each write ends with EOI, so a
      // command sent by itself would end the message before its data.
      EXPECT_EQ(calls[1].data, row.written);
      EXPECT_EQ(calls[2].name, "ibconfig");
      // Checked for failing writes too. Were the setting left at 1, later commands would go out
      // with EOI as well.
      EXPECT_EQ(calls[2].args, (std::vector<long>{gpib::IbcEOT, 0}));
    }
  }
  bus.FailEveryWrite(false);
  // Three sends have failed by now without a message: these methods return the failure and leave
  // the telling to their caller.
  EXPECT_TRUE(log.messages.empty()) << "untold";

  bus.ClearCalls();
  EXPECT_TRUE(analyzer->SelectCalibrationType(CalibrationType::kS11OnePort));
  EXPECT_TRUE(analyzer->SaveCalibration());
  EXPECT_TRUE(analyzer->ClearAnalyzerErrors());
  // No command selects kNone, and array 13 does not exist. Both are refused unsent, so just the
  // three commands before them appear in the list below.
  EXPECT_FALSE(analyzer->SelectCalibrationType(CalibrationType::kNone));
  EXPECT_FALSE(analyzer->SendErrorTerms(13, terms));
  EXPECT_EQ(bus.Written(), (std::vector<std::string>{"CALIS111;", "SAVC;", "CLES;"}));
}

TEST_F(AnalyzerTest, TheErrorQueueSaysWhatTheAnalyzerRefused) {
  // Three outcomes are told apart: an empty queue is a success without a report, a queued error is
  // a success with one, and a reply that is no report is a failure.
  const struct {
    const char* reply;
    bool ok;
    std::optional<int> number;
  } rows[] = {
      {"0,\"NO ERRORS\"\n", true, std::nullopt},
      {"34,\"BLOCK INPUT ERROR\"\n", true, 34},
      {"+1.00000000000000E+000\n", false, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.reply);
    bus.Answer("OUTPERRO;", row.reply);
    const Result<std::optional<AnalyzerErrorReport>> report = analyzer->ReadAnalyzerError();
    ASSERT_EQ(report.ok(), row.ok);
    if (!row.ok) {
      EXPECT_EQ(report.failure().text, "no error report in the reply to OUTPERRO;");
      continue;
    }
    // Both must agree on whether there is a report before its number is read.
    ASSERT_EQ(report->has_value(), row.number.has_value());
    if (row.number) {
      EXPECT_EQ((*report)->number, *row.number);
    }
  }
  EXPECT_TRUE(log.messages.empty()) << "untold";
}

TEST_F(AnalyzerTest, TheIdentificationIsKeptWithoutItsLineEnd) {
  bus.Answer("IDN?;", "ACME,VNA-9,17,2.0\r\n");
  const Result<std::string> id = analyzer->ReadIdentification();
  ASSERT_TRUE(id);
  EXPECT_EQ(*id, "ACME,VNA-9,17,2.0");
  // The idn field keeps the reply as it came, line end included, while the returned text is
  // stripped.
  EXPECT_STREQ(analyzer->idn, "ACME,VNA-9,17,2.0\r\n");
  // Nothing is left of a lone line feed once the line end is taken off, so it counts as an empty
  // reply and is refused.
  bus.Answer("IDN?;", "\n");
  EXPECT_FALSE(analyzer->ReadIdentification());
  EXPECT_EQ(log.Failures(), std::vector<std::string>{"error reading the identification"});
  EXPECT_EQ(log.causes.at(0), "the reply was empty");
}

}  // namespace
}  // namespace quorlin::test
