/*
 * Checks a simulated network analyzer through the text it receives and the bytes it answers,
 * together with the number formatting beneath it and the device model whose response it measures.
 * Most analyzer tests follow one path: Receive takes command text, the simulated clock is moved on
 * until a reply is ready, and the bytes taken are compared with literals or decoded by ReadForm4
 * and ReadForm5. Settings, logs, sweep count and clock are then read directly from the analyzer.
 * Time passes on the simulated clock, so durations are compared exactly, and noise comes from a
 * seed, so traces repeat from run to run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "simulator/command_text.h"
#include "simulator/device_under_test.h"
#include "simulator/simulated_analyzer.h"
#include "support/sim_trace_reader.h"

namespace quorlin::test {
namespace {

using namespace quorlin::sim;

using quorlin::test::ReadForm4;
using quorlin::test::ReadForm5;

// Takes the waiting reply in one read and trims the buffer to the count returned. The buffer must
// exceed the longest reply: 1601 points at 50 bytes each make 80050 bytes in FORM4. With nothing
// waiting the result is an empty string.
std::string TakeAll(SimulatedAnalyzer& a) {
  std::string out(100000, '\0');
  bool end = false;
  out.resize(a.TakeReply(out.data(), out.size(), end));
  return out;
}

// What a bus read after writing commands gets: it waits (on the simulated
// clock) up to 30 s for a reply that comes at the end of a sweep.
std::string Ask(SimulatedAnalyzer& a, std::string_view commands) {
  // The result of Receive is dropped here, so tests that care whether a write was accepted call
  // Receive themselves. A reply that never comes shows up as an empty string, not as a failure.
  a.Receive(commands);
  a.AwaitReply(std::chrono::seconds(30));
  return TakeAll(a);
}

// The defaults make a fault strike from the first occurrence of its command and keep striking,
// since times = -1 sets no limit. The command is spelled as a bare name, with its '?' for a query.
Fault F(std::string command, FaultKind kind, std::string reply = {}, int skip = 0, int times = -1) {
  return Fault{std::move(command), kind, std::move(reply), skip, times};
}

// Uses the factor 20 because S-parameters are amplitude ratios: a magnitude of 10 gives 20 dB and
// one of 0.1 gives -20 dB. A zero value gives minus infinity.
double Db(Complex c) { return 20.0 * std::log10(std::hypot(c.real, c.imag)); }
double Distance(Complex a, Complex b) { return std::hypot(a.real - b.real, a.imag - b.imag); }

TEST(CommandText, FormatsAndParsesNumbers) {
  struct Row { double value; const char* text; };
  // Covers zero, a negative mantissa and three-digit exponents of both signs, since the exponent
  // field must always be three digits wide.
  const Row rows[] = {
      {201, "+2.01000000000000E+002"},  {0, "+0.00000000000000E+000"},
      {-0.25, "-2.50000000000000E-001"}, {3e9, "+3.00000000000000E+009"},
      {1e300, "+1.00000000000000E+300"}, {1.5e-200, "+1.50000000000000E-200"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(FormatExponent(r.value), r.text);
    // Exact equality is meant: the fifteen significant digits written must bring back the very
    // same double for these values.
    EXPECT_EQ(ParseNumber(r.text), r.value) << r.text;
  }
  EXPECT_EQ(FormatReply(16), "+1.60000000000000E+001\n");

  struct Parse { const char* text; std::optional<double> value; };
  // Outer blanks and one leading sign are accepted. A second sign, trailing text, a decimal comma,
  // the words nan and inf, and a value too large for a double such as 1e400 all give no value.
  const Parse parses[] = {
      {" +4.010000E+002 ", 401.0}, {"-5", -5.0}, {"7.5", 7.5}, {"", std::nullopt},
      {"abc", std::nullopt}, {"+-5", std::nullopt}, {"++5", std::nullopt}, {"1e400", std::nullopt},
      {"nan", std::nullopt}, {"inf", std::nullopt}, {"5 x", std::nullopt}, {"1,5", std::nullopt},
  };
  for (const Parse& p : parses) EXPECT_EQ(ParseNumber(p.text), p.value) << p.text;
}

TEST(SimulatedAnalyzer, QueriesAnswerInTheInstrumentFormat) {
  struct Row { const char* setup; const char* query; std::string reply; };
  // Expected values follow from the defaults of 300 kHz to 3 GHz and 201 points, so the span is
  // 2.9997 GHz. CENT keeps the span: 1 to 2 GHz moved to 3 GHz starts at 3 - 0.5 = 2.5 GHz. SPAN
  // keeps the centre: 1.5 GHz less 50 MHz is 1.45 GHz. The automatic sweep time is 0.5 ms a point,
  // 0.1005 s for 201 and 0.8005 s for 1601, and SWET 0 goes back to it.
  const Row rows[] = {
      {"", "IDN?;", std::string(SimulatedAnalyzer::kIdentification) + "\n"},
      {"", "POIN?;", "+2.01000000000000E+002\n"},
      {"POIN 4.010000E+002 ;", "POIN?;", "+4.01000000000000E+002\n"},
      {"POIN 2;", "POIN?;", "+3.00000000000000E+000\n"},
      {"POIN 5000;", "POIN?;", "+1.60100000000000E+003\n"},
      // Only the family's counts: any other is the next one up.
      {"POIN 4;", "POIN?;", "+1.10000000000000E+001\n"},
      {"POIN 12;", "POIN?;", "+2.60000000000000E+001\n"},
      {"POIN 27;", "POIN?;", "+5.10000000000000E+001\n"},
      {"POIN 100.4;", "POIN?;", "+1.01000000000000E+002\n"},
      {"POIN 102;", "POIN?;", "+2.01000000000000E+002\n"},
      {"POIN 202;", "POIN?;", "+4.01000000000000E+002\n"},
      {"POIN 500;", "POIN?;", "+8.01000000000000E+002\n"},
      {"POIN 802;", "POIN?;", "+1.60100000000000E+003\n"},
      {"POIN 1602;", "POIN?;", "+1.60100000000000E+003\n"},
      {"POIN 21;", "POIN?;", "+2.60000000000000E+001\n"},
      {"poin 11;", "  poin ? ", "+1.10000000000000E+001\n"},
      {"POIN51;", "POIN?;", "+5.10000000000000E+001\n"},
      {"", "STAR?;", "+3.00000000000000E+005\n"},
      {"", "STOP?;", "+3.00000000000000E+009\n"},
      {"", "SPAN?;", "+2.99970000000000E+009\n"},
      {"STAR 1.000000E+009 ;", "STAR?;", "+1.00000000000000E+009\n"},
      {"STAR 1.000000E+009 ;STOP 2.000000E+009 ;", "SPAN?;", "+1.00000000000000E+009\n"},
      {"STAR 1E9;STOP 2E9;CENT 3 GHZ;", "STAR?;", "+2.50000000000000E+009\n"},
      {"STAR 1E9;STOP 2E9;SPAN 100 MHZ;", "STAR?;", "+1.45000000000000E+009\n"},
      {"STAR 450 khz;", "STAR?;", "+4.50000000000000E+005\n"},
      {"STAR 700000 HZ;", "STAR?;", "+7.00000000000000E+005\n"},
      {"STAR 1E9;STOP 2E9;", "CENT?;", "+1.50000000000000E+009\n"},
      {"STAR 2E9;STOP 1E9;", "STAR?;", "+1.00000000000000E+009\n"},
      {"STAR 1;", "STAR?;", "+3.00000000000000E+005\n"},
      {"", "SWET?;", "+1.00500000000000E-001\n"},
      {"POIN 1601;", "SWET?;", "+8.00500000000000E-001\n"},
      {"SWET 250MS;", "SWET?;", "+2.50000000000000E-001\n"},
      {"SWET 2 S;SWET 0;", "SWET?;", "+1.00500000000000E-001\n"},
      {"REFP 7.500000E+000 ;", "REFP?;", "+7.50000000000000E+000\n"},
      {"REFV -2.000000E+001 ;", "REFV?;", "-2.00000000000000E+001\n"},
      {"", "AVERFACT?;", "+1.60000000000000E+001\n"},
      {"AVERFACT 8.000000E+000 ;", "AVERFACT?;", "+8.00000000000000E+000\n"},
      {"SMOOAPER 2.500000E+000 ;", "SMOOAPER?;", "+2.50000000000000E+000\n"},
      {"ATTP1 2.000000E+001 ;", "ATTP1?;", "+2.00000000000000E+001\n"},
      {"ATTP2 25;", "ATTP2?;", "+3.00000000000000E+001\n"},
      {"ATTP2 25;", "ATTP1?;", "+0.00000000000000E+000\n"},
  };
  for (const Row& r : rows) {
    // A fresh analyzer for each row keeps one row's setup from reaching the next.
    SimulatedAnalyzer a;
    a.Receive(r.setup);
    // Adds the closing ';' where a row's query lacks it, because a query without an end would
    // never run.
    EXPECT_EQ(Ask(a, std::string(r.query) + (std::string_view(r.query).ends_with(";") ? "" : ";")), r.reply)
        << r.setup << " / " << r.query;
    // A value that is clamped or rounded still counts as accepted, so POIN 5000 must not appear
    // among the ignored commands.
    EXPECT_TRUE(a.ignoredCommands().empty()) << r.setup;
  }
}

// A model of fewer points takes none above its most, also after a preset.
TEST(SimulatedAnalyzer, AModelOfFewerPointsKeepsToThem) {
  struct Row { int most; const char* setup; std::string points; };
  const Row rows[] = {
      {801, "POIN 1601;", "+8.01000000000000E+002\n"},
      {801, "POIN 401;", "+4.01000000000000E+002\n"},
      {101, "", "+1.01000000000000E+002\n"},
      {101, "POIN 51;PRES;", "+1.01000000000000E+002\n"},
      {801, "POIN 51;PRES;", "+2.01000000000000E+002\n"},
  };
  for (const Row& r : rows) {
    SimulatedAnalyzer a;
    // The limit is set before the setup runs. With a limit of 101 and no setup, the default of 201
    // must already have come down to 101. PRES returns to 201 where the limit allows it, as with
    // 801, and otherwise to the limit.
    a.SetMostPoints(r.most);
    a.Receive(r.setup);
    EXPECT_EQ(Ask(a, "POIN?;"), r.points) << r.most << ": " << r.setup;
  }
}

TEST(SimulatedAnalyzer, SettingCommandsChangeTheSettings) {
  struct Row { const char* command; std::function<bool(const Settings&)> holds; };
  // The sparam index runs S11, S21, S12, S22 from 0 to 3, and markersHz counts from 0, so MARK4
  // lands in element 3. Bandwidths go to the next one up, as 400 becomes 1000, and are held
  // between 10 and 6000. The wait row compares the whole struct to show that it changes no
  // setting.
  const Row rows[] = {
      {"CHAN2;", [](const Settings& s) { return s.channel == 2; }},
      {"CHAN2;CHAN1;", [](const Settings& s) { return s.channel == 1; }},
      {"S21;", [](const Settings& s) { return s.sparam == 1; }},
      {"S12;", [](const Settings& s) { return s.sparam == 2; }},
      {"s22;", [](const Settings& s) { return s.sparam == 3; }},
      {"S22;S11;", [](const Settings& s) { return s.sparam == 0; }},
      {"form5;", [](const Settings& s) { return s.format == OutputFormat::kForm5; }},
      {"FORM5;form4;", [](const Settings& s) { return s.format == OutputFormat::kForm4; }},
      {"AVERON;", [](const Settings& s) { return s.averaging; }},
      {"AVERON;AVEROFF;", [](const Settings& s) { return !s.averaging; }},
      {"SMOOON;", [](const Settings& s) { return s.smoothing; }},
      {"SMOOON;SMOOOFF;", [](const Settings& s) { return !s.smoothing; }},
      {"AVERO ON;", [](const Settings& s) { return s.averaging; }},
      {"AVERON;AVERO OFF;", [](const Settings& s) { return !s.averaging; }},
      {"SMOOO ON;", [](const Settings& s) { return s.smoothing; }},
      {"IFBW 1000;", [](const Settings& s) { return s.ifBandwidthHz == 1000; }},
      {"IFBW 400;", [](const Settings& s) { return s.ifBandwidthHz == 1000; }},
      {"IFBW 1;", [](const Settings& s) { return s.ifBandwidthHz == 10; }},
      {"IFBW 1E6;", [](const Settings& s) { return s.ifBandwidthHz == 6000; }},
      {"IFBW 3 KHZ;", [](const Settings& s) { return s.ifBandwidthHz == 3000; }},
      {"MARK4 2.500000E+009 Hz;", [](const Settings& s) { return s.markersHz[3] == 2.5e9; }},
      {"MARK1 1 GHZ;MARK2 5E8;", [](const Settings& s) { return s.markersHz[0] == 1e9 && s.markersHz[1] == 5e8; }},
      {"DEBU ON;", [](const Settings& s) { return s.debugEcho; }},
      {"DEBU ON;DEBU OFF;", [](const Settings& s) { return !s.debugEcho; }},
      {"wait;", [](const Settings& s) { return s == Settings{}; }},
  };
  for (const Row& r : rows) {
    SimulatedAnalyzer a;
    EXPECT_TRUE(a.Receive(r.command));
    EXPECT_TRUE(r.holds(a.settings())) << r.command;
    EXPECT_TRUE(a.ignoredCommands().empty()) << r.command;
    // A setting must leave no reply behind, or the next read would return it in place of the
    // answer to a later query.
    EXPECT_FALSE(a.ReplyWaiting()) << r.command;
  }
}

TEST(SimulatedAnalyzer, CommandsMaySpanWritesAndCarryBlanks) {
  SimulatedAnalyzer a;
  // The pieces join to "POIN 51  " across four writes, so bytes have to be kept between calls to
  // Receive.
  for (std::string_view piece : {"PO", "IN 5", "1 ", " "}) EXPECT_TRUE(a.Receive(piece));
  EXPECT_EQ(a.settings().points, 201) << "nothing runs before the ';'";
  // The ';' completes the held command, and the rest of the same write already begins the next
  // one, which the following write finishes as S21.
  a.Receive(";  s2");
  EXPECT_EQ(a.settings().points, 51);
  a.Receive("1 ;POIN");
  EXPECT_EQ(a.settings().sparam, 1);
  EXPECT_EQ(Ask(a, "?;"), "+5.10000000000000E+001\n");
  // The log holds commands in a tidied form: upper case, outer blanks removed and no ';', however
  // the bytes were split.
  EXPECT_EQ(a.commandLog(), (std::vector<std::string>{"POIN 51", "S21", "POIN?"}));
}

TEST(SimulatedAnalyzer, UnknownOrMalformedCommandsAreLoggedAndIgnored) {
  SimulatedAnalyzer a;
  // Each piece breaks the form its command needs: a query-only name without '?', a query with a
  // value, a '?' on a command that has no query, a value that is missing, unwanted or unreadable.
  // The empty pieces from ";;  ;" are skipped and do not reach the log.
  a.Receive("FOO;POIN 5X;SING 3;IDN;IDN 5;OUTPDATA?;AVERON?;POIN;DEBU MAYBE;;  ;");
  EXPECT_EQ(a.ignoredCommands(), (std::vector<std::string>{"FOO", "POIN 5X", "SING 3", "IDN", "IDN 5", "OUTPDATA?",
                                                           "AVERON?", "POIN", "DEBU MAYBE"}));
  EXPECT_TRUE(a.commandLog().empty());
  EXPECT_EQ(a.settings(), Settings{});
  // SING 3 is refused as a whole, so the SING in it must not start a sweep.
  EXPECT_EQ(a.sweepCount(), 0u);
  EXPECT_FALSE(a.ReplyWaiting());
  // A runaway command without ';' is dropped instead of growing without end.
  a.Receive(std::string(10000, 'X'));
  // If the run of X were still held, this text would be joined to it and the point count would
  // stay at 201.
  a.Receive("POIN 11;");
  EXPECT_EQ(a.settings().points, 11);
}

// A command ends at ';', at a line feed, or with the last byte of a write
// sent with EOI; a partial one left by such a write is taken as it stands,
// so it never spoils the next write's first command.
TEST(SimulatedAnalyzer, CommandsEndAtSemicolonLineFeedOrEoi) {
  // One bus write; end says whether EOI came with its last byte.
  struct Write {
    std::string_view bytes;
    bool end;
  };
  struct Row {
    const char* name;
    std::vector<Write> writes;
    std::string reply;
    std::vector<std::string> refused;
  };
  const std::string idn = std::string(SimulatedAnalyzer::kIdentification) + "\n";
  const Row rows[] = {
      {"';'", {{"IDN?;", false}}, idn, {}},
      {"EOI", {{"IDN?", true}}, idn, {}},
      {"line feed", {{"IDN?\n", false}}, idn, {}},
      {"CR LF", {{"POIN?\r\n", false}}, "+2.01000000000000E+002\n", {}},
      {"nothing ends it", {{"IDN?", false}}, "", {}},
      {"ended by the next write", {{"IDN", false}, {"?;", false}}, idn, {}},
      {"a setting ended by EOI", {{"POIN 11", true}, {"POIN?;", false}}, "+1.10000000000000E+001\n", {}},
      {"a fragment ended by EOI", {{"PO", true}, {"IDN?", true}}, idn, {"PO"}},
      {"a fragment ended by a line feed", {{"POIN?\nSPAN", false}, {"\nIDN?;", false}}, idn, {"SPAN"}},
      {"lines", {{"POIN 11\nPOIN?\n", false}}, "+1.10000000000000E+001\n", {}},
      {"EOI after ';'", {{"POIN 11;", true}, {"POIN?", true}}, "+1.10000000000000E+001\n", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SimulatedAnalyzer a;
    for (const Write& w : r.writes) a.Receive(w.bytes, w.end);
    // Reads at once with TakeAll, since no row starts a sweep that would have to be waited for. In
    // the row where nothing ends the command, the expected reply is empty.
    EXPECT_EQ(TakeAll(a), r.reply);
    EXPECT_EQ(a.ignoredCommands(), r.refused);
  }
}

// A simulator serving for days keeps the latest commands, not all of them.
TEST(SimulatedAnalyzer, LogsStayBoundedOverALongCommandStream) {
  SimulatedAnalyzer a;
  for (int i = 0; i < 100000; ++i) a.Receive("S21;FOO;");
  a.Receive("S11;BAR;");
  // The range leaves room to trim in blocks: a log may grow to just under twice kLogKept before it
  // is cut back, but must never hold fewer than kLogKept entries after a stream this long.
  for (const auto* log : {&a.commandLog(), &a.ignoredCommands()}) {
    EXPECT_GE(log->size(), SimulatedAnalyzer::kLogKept);
    EXPECT_LT(log->size(), 2 * SimulatedAnalyzer::kLogKept);
  }
  EXPECT_EQ(a.commandLog().back(), "S11");
  // Looks one entry further back to show that trimming keeps the latest commands in their order,
  // not just the last one.
  EXPECT_EQ(a.commandLog()[a.commandLog().size() - 2], "S21");
  EXPECT_EQ(a.ignoredCommands().back(), "BAR");
}

TEST(SimulatedAnalyzer, PresetRestoresEverything) {
  SimulatedAnalyzer a;
  a.Receive("POIN 401;STAR 1E9;STOP 2E9;SWET 1;REFP 2;REFV 10;AVERFACT 4;AVERON;SMOOAPER 3;SMOOON;"
            "ATTP1 10;ATTP2 20;CHAN2;S22;FORM5;SING;MARK3 1E9;DEBU ON;");
  // Proves that the setup really moved away from the defaults; otherwise the comparison after PRES
  // would pass without testing anything.
  EXPECT_NE(a.settings(), Settings{});
  a.Receive("PRES;");
  EXPECT_EQ(a.settings(), Settings{});
  // The format is checked by name as well, because the comparison with Settings{} would still hold
  // if the struct's own default changed.
  EXPECT_EQ(a.settings().format, OutputFormat::kForm4);
  EXPECT_EQ(Ask(a, "POIN?;"), "+2.01000000000000E+002\n");
}

TEST(SimulatedAnalyzer, RepliesAreReadInPiecesAndANewQueryReplacesTheOld) {
  SimulatedAnalyzer a;
  // Both queries run, but the second reply replaces the first instead of queuing behind it.
  a.Receive("IDN?;POIN?;");
  EXPECT_EQ(TakeAll(a), "+2.01000000000000E+002\n");

  a.Receive("POIN?;");
  char buffer[8];
  // Starts as true so that the check after the partial read shows TakeReply clearing it. The reply
  // is 23 bytes, so taking 5 leaves 18.
  bool end = true;
  EXPECT_EQ(a.TakeReply(buffer, 5, end), 5u);
  EXPECT_FALSE(end);
  EXPECT_EQ(std::string_view(buffer, 5), "+2.01");
  EXPECT_EQ(a.PendingReply(), "000000000000E+002\n");
  EXPECT_EQ(TakeAll(a), "000000000000E+002\n");
  EXPECT_FALSE(a.ReplyWaiting());
  // A read with nothing waiting returns no bytes and must not signal the end of a message.
  EXPECT_EQ(a.TakeReply(buffer, sizeof buffer, end), 0u);
  EXPECT_FALSE(end);
}

TEST(SimulatedAnalyzer, DataArrayLayouts) {
  // The smallest, the default and the largest point count.
  for (int points : {3, 201, 1601}) {
    SimulatedAnalyzer a;
    a.Receive("POIN " + std::to_string(points) + ";S21;SING;wait;");
    const std::string form4 = Ask(a, "FORM4;OUTPDATA;");
    // A FORM4 point is 50 bytes: a 24-character real part, a comma at offset 24, a 24-character
    // imaginary part and a line feed at offset 49.
    ASSERT_EQ(form4.size(), 50u * static_cast<std::size_t>(points));
    for (std::size_t i = 0; i < form4.size(); i += 50) {
      ASSERT_EQ(form4[i + 24], ',') << i;
      ASSERT_EQ(form4[i + 49], '\n') << i;
      ASSERT_NE(form4[i + 23], ' ') << "right-aligned";
      ASSERT_NE(form4[i + 48], ' ') << "right-aligned";
    }
    // No sweep is asked for between the two reads, so both formats show the same data and can be
    // compared point by point.
    const std::string form5 = Ask(a, "FORM5;OUTPDATA;");
    ASSERT_EQ(form5.size(), 4u + 8u * static_cast<std::size_t>(points));
    EXPECT_EQ(form5.substr(0, 2), "#A");
    // The length is stored low byte first and counts the data without the 4-byte header: 1601
    // points make 12808, sent as 0x08 then 0x32. The casts to unsigned char keep bytes above 0x7F
    // from turning negative before they are combined.
    EXPECT_EQ(static_cast<unsigned char>(form5[2]) | static_cast<unsigned char>(form5[3]) << 8, 8 * points);

    const auto v4 = ReadForm4(form4);
    const auto v5 = ReadForm5(form5);
    ASSERT_TRUE(v4 && v5);
    ASSERT_EQ(v4->size(), v5->size());
    for (std::size_t i = 0; i < v4->size(); ++i) {
      // FORM5 carries 32-bit floats, so the FORM4 decimal is narrowed first. Exact equality then
      // shows that the text has enough digits to give the same float.
      EXPECT_EQ(static_cast<float>((*v4)[i].real), (*v5)[i].real) << i;
      EXPECT_EQ(static_cast<float>((*v4)[i].imag), (*v5)[i].imag) << i;
    }
  }
}

TEST(SimulatedAnalyzer, DataFollowTheActiveParameterOnTheLinearGrid) {
  for (int sparam = 0; sparam < 4; ++sparam) {
    SimulatedAnalyzer a(3);
    const char* names[] = {"S11", "S21", "S12", "S22"};
    const auto v =
        ReadForm4(Ask(a, std::string("STAR 9E8;STOP 1.1E9;POIN 101;") + names[sparam] + ";SING;wait;OUTPDATA;"));
    ASSERT_TRUE(v);
    ASSERT_EQ(v->size(), 101u);
    EXPECT_EQ(a.PointFrequency(0), 9e8);
    EXPECT_EQ(a.PointFrequency(100), 1.1e9);
    for (int i = 0; i < 101; ++i) {
      // A grid of 101 points has 100 steps, here 2 MHz each, so point 50 lies at 1 GHz. Dividing
      // by the number of points instead would miss the stop frequency.
      const double hz = 9e8 + i * (2e8 / 100);
      // Measured values carry noise, so the test allows six sigma around the ideal value; the
      // fixed seed makes the outcome the same on each run.
      EXPECT_LT(Distance((*v)[static_cast<std::size_t>(i)], DeviceUnderTest::Ideal(sparam, hz)),
                6 * DeviceUnderTest::kNoiseSigma)
          << names[sparam] << " point " << i;
    }
  }
}

TEST(DeviceUnderTest, IsAPlausibleBandPassAmplifier) {
  double peakHz = 0, peakDb = -1e9;
  std::vector<double> hz, s21;
  // Steps of 1 MHz from 300 kHz never land on 1 GHz itself; the nearest points are 999.3 and
  // 1000.3 MHz, well within the 5 MHz allowed for the peak.
  for (double f = 300e3; f <= 3e9; f += 1e6) {
    hz.push_back(f);
    s21.push_back(Db(DeviceUnderTest::Ideal(1, f)));
    if (s21.back() > peakDb) { peakDb = s21.back(); peakHz = f; }
    // Both reflections must stay below 0 dB over the whole range, as a port may not send back more
    // than it receives.
    EXPECT_LT(Db(DeviceUnderTest::Ideal(0, f)), 0.0) << f;
    EXPECT_LT(Db(DeviceUnderTest::Ideal(3, f)), 0.0) << f;
    EXPECT_GT(Db(DeviceUnderTest::Ideal(2, f)), -40.0) << f;
    EXPECT_LT(Db(DeviceUnderTest::Ideal(2, f)), -29.0) << f;
  }
  EXPECT_NEAR(peakHz, 1e9, 5e6);
  EXPECT_NEAR(peakDb, 20.0, 0.05);
  // Where the gain last crosses peak - 3 dB below and first above the peak.
  double low = 0, high = 0;
  for (std::size_t i = 1; i < hz.size(); ++i) {
    // An edge is a pair of neighbouring points on either side of the level. Both variables start
    // at 0, so an edge that is never found fails the lower bound checked below.
    if (s21[i - 1] < peakDb - 3 && s21[i] >= peakDb - 3) low = hz[i];
    if (s21[i - 1] >= peakDb - 3 && s21[i] < peakDb - 3) high = hz[i];
  }
  EXPECT_GT(low, 850e6);
  EXPECT_LT(low, 960e6);
  EXPECT_GT(high, 1040e6);
  EXPECT_LT(high, 1160e6);
  // The matches are best in the band, poor outside it.
  EXPECT_LT(Db(DeviceUnderTest::Ideal(0, 1e9)), -15.0);
  EXPECT_GT(Db(DeviceUnderTest::Ideal(0, 300e3)), -1.5);
  EXPECT_LT(Db(DeviceUnderTest::Ideal(3, 1.02e9)), -15.0);
  // The phase moves with frequency.
  const Complex a = DeviceUnderTest::Ideal(1, 0.95e9), b = DeviceUnderTest::Ideal(1, 1.05e9);
  // Each angle lies between -pi and pi, so a plain difference can be off by a full turn. The
  // remainder brings it back: 3.0 - (-3.0) = 6.0 becomes about -0.28.
  const double turn = std::remainder(std::atan2(a.imag, a.real) - std::atan2(b.imag, b.real), 2 * std::numbers::pi);
  EXPECT_GT(std::abs(turn), 0.5);
  // An index past the four parameters gives zero rather than some other parameter's value.
  EXPECT_EQ(DeviceUnderTest::Ideal(4, 1e9), Complex{});
}

TEST(DeviceUnderTest, NoiseIsSeededAndDeterministic) {
  // Reference output of splitmix64 from state 0.
  std::uint64_t state = 0;
  EXPECT_EQ(SplitMix64(state), 0xE220A8397B1DCDAFull);
  // SplitMix64 advances the state it is given, so the second call returns the next value of the
  // sequence.
  EXPECT_EQ(SplitMix64(state), 0x6E789E6AA1B965F4ull);

  // Returns the whole FORM4 text of the last of the given number of sweeps, so equal strings mean
  // equal noise at each point.
  const auto trace = [](std::uint64_t seed, int sweeps) {
    SimulatedAnalyzer a(seed);
    std::string cmd = "S21;";
    for (int i = 0; i < sweeps; ++i) cmd += "SING;";
    return Ask(a, cmd + "wait;OUTPDATA;");
  };
  EXPECT_EQ(trace(7, 1), trace(7, 1));
  EXPECT_NE(trace(7, 1), trace(8, 1));
  // A second sweep must draw new noise, or averaging would have nothing to reduce.
  EXPECT_NE(trace(7, 1), trace(7, 2));
  const DeviceUnderTest d(7);
  // Two separate objects with the same seed agree, so a measured value depends on the seed and the
  // arguments and not on earlier calls.
  EXPECT_EQ(d.Measured(1, 1e9, 3, 10, 1), DeviceUnderTest(7).Measured(1, 1e9, 3, 10, 1));
  EXPECT_NE(d.Measured(1, 1e9, 3, 10, 1), d.Measured(1, 1e9, 3, 11, 1));
  EXPECT_NE(d.Measured(1, 1e9, 3, 10, 1), d.Measured(2, 1e9, 3, 10, 1));
}

// Gives the noise per component: each point adds a real and an imaginary error, hence the division
// by twice the point count, which makes the result comparable with kNoiseSigma. The caller must
// already have selected the parameter that sparam names. An empty sweep text reads the data
// already there instead of measuring again.
double RmsNoise(SimulatedAnalyzer& a, int sparam, std::string_view sweep = "SING;wait;") {
  const auto v = ReadForm4(Ask(a, std::string(sweep) + "OUTPDATA;"));
  EXPECT_TRUE(v);
  if (!v) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < v->size(); ++i) {
    const double d = Distance((*v)[i], DeviceUnderTest::Ideal(sparam, a.PointFrequency(static_cast<int>(i))));
    sum += d * d;
  }
  return std::sqrt(sum / (2.0 * static_cast<double>(v->size())));
}

TEST(SimulatedAnalyzer, AveragingAndSmoothingReduceTheNoise) {
  SimulatedAnalyzer a(11);
  // A span of 2 MHz over 1600 steps puts the points 1250 Hz apart, so the ideal response hardly
  // changes between neighbours and smoothing acts on the noise rather than on the shape of the
  // trace.
  a.Receive("POIN 1601;S12;STAR 999MHZ;STOP 1001MHZ;");
  const double single = RmsNoise(a, 2);
  EXPECT_NEAR(single, DeviceUnderTest::kNoiseSigma, 0.1 * DeviceUnderTest::kNoiseSigma);

  a.Receive("AVERFACT 16;AVERON;");
  const auto before = a.clock().Now();
  // The reply to OPC? comes once the sweeps started by NUMG are done. They take 16 x 0.8005 =
  // 12.808 s, within the 30 s that Ask waits.
  EXPECT_EQ(Ask(a, "OPC?;NUMG 16;"), "+1.00000000000000E+000\n");
  EXPECT_EQ(a.clock().Now() - before, std::chrono::microseconds(16 * 800500)) << "16 sweeps of 0.8005 s";
  // The empty sweep text reads the average just built; the default would start another sweep
  // first.
  const double averaged = RmsNoise(a, 2, "");
  // Averaging 16 sweeps of independent noise lowers it by the square root of 16, which is 4.
  EXPECT_NEAR(single / averaged, 4.0, 0.5);

  // Averaging is switched off first so that the drop measured next is due to smoothing alone.
  a.Receive("AVEROFF;SMOOAPER 5;SMOOON;");
  EXPECT_LT(RmsNoise(a, 2), single / 3);
}

TEST(SimulatedAnalyzer, SingleSweepTakesItsSweepTimeOnTheSimulatedClock) {
  SimulatedAnalyzer a;
  a.Receive("SING;");
  EXPECT_EQ(a.sweepCount(), 0u) << "nothing has waited yet";
  // The wait holds POIN? back until the sweep is over, so the reply arrives only after the clock
  // has moved by the sweep time of 201 x 500 = 100500 microseconds.
  EXPECT_EQ(Ask(a, "wait;POIN?;"), "+2.01000000000000E+002\n");
  EXPECT_EQ(a.sweepCount(), 1u);
  EXPECT_EQ(a.clock().Now(), std::chrono::microseconds(100500));
  a.Receive("SWET 2;SING;CONT;");
  EXPECT_EQ(Ask(a, "WAIT;IDN?;"), std::string(SimulatedAnalyzer::kIdentification) + "\n");
  EXPECT_EQ(a.sweepCount(), 2u);
  // The clock adds up: 100500 from the first sweep and 2000000 from the one set to 2 s.
  EXPECT_EQ(a.clock().Now(), std::chrono::microseconds(2100500));
}

TEST(SimulatedAnalyzer, KnowsCommandsAsFaultsNameThem) {
  struct Row { const char* command; bool known; };
  // A name is known only in a form that the analyzer accepts: IDN exists just as a query, OUTPDATA
  // just without '?', and POIN both ways. Text with a value, such as "POIN 5", is not a name.
  const Row rows[] = {
      {"IDN?", true}, {"idn?", true}, {"IDN", false}, {"OUTPDATA", true}, {"OUTPDATA?", false},
      {"POIN", true}, {"POIN?", true}, {"AVERON?", false}, {"SING", true}, {"FOO", false},
      {"POIN 5", false}, {"", false}, {"MARK4", true},
  };
  for (const Row& r : rows) EXPECT_EQ(SimulatedAnalyzer::KnowsCommand(r.command), r.known) << r.command;
}

TEST(SimulatedAnalyzer, FaultsStrikeTheirCommand) {
  struct Row {
    const char* name;
    Fault fault;
    const char* commands;
    // The check runs while the fault is still in place, so it can ask again and see whether later
    // commands are struck too.
    std::function<void(SimulatedAnalyzer&, const std::string&)> check;
  };
  // Short data replies are cut to whole points: 201 points become 100, leaving 5000 bytes in FORM4
  // and 804 in FORM5, so ReadForm4 can still decode the text. A short plain reply is cut at half
  // its length and loses its line feed.
  const Row rows[] = {
      {"timeout", F("idn?", FaultKind::kTimeout), "POIN?;IDN?;",
       [](SimulatedAnalyzer& a, const std::string& reply) {
         EXPECT_EQ(reply, "");
         EXPECT_FALSE(a.ReplyWaiting());
         EXPECT_EQ(Ask(a, "IDN?;"), "") << "every occurrence";
       }},
      {"reply", F("POIN?", FaultKind::kReply, "garbage\n"), "POIN?;",
       [](SimulatedAnalyzer& a, const std::string& reply) {
         EXPECT_EQ(reply, "garbage\n");
         EXPECT_EQ(Ask(a, "STAR?;"), "+3.00000000000000E+005\n") << "other queries unharmed";
       }},
      {"short reply", F("IDN?", FaultKind::kShort), "IDN?;",
       [](SimulatedAnalyzer&, const std::string& reply) {
         const std::string full = std::string(SimulatedAnalyzer::kIdentification) + "\n";
         EXPECT_EQ(reply, full.substr(0, full.size() / 2));
       }},
      {"short FORM4", F("OUTPDATA", FaultKind::kShort), "OUTPDATA;",
       [](SimulatedAnalyzer&, const std::string& reply) {
         EXPECT_EQ(reply.size(), 50u * 100u);
         EXPECT_TRUE(ReadForm4(reply));
       }},
      {"short FORM5", F("OUTPDATA", FaultKind::kShort), "FORM5;OUTPDATA;",
       [](SimulatedAnalyzer&, const std::string& reply) {
         EXPECT_EQ(reply.size(), 4u + 8u * 100u);
         // The header still says 1608 bytes although 800 follow, so a reader that trusts it would
         // wait for data that never comes.
         EXPECT_EQ(static_cast<unsigned char>(reply[2]) | static_cast<unsigned char>(reply[3]) << 8, 8 * 201)
             << "the header still announces the whole array";
       }},
      {"nonfinite FORM4", F("OUTPDATA", FaultKind::kNonFinite), "OUTPDATA;",
       [](SimulatedAnalyzer&, const std::string& reply) {
         const auto v = ReadForm4(reply);
         ASSERT_TRUE(v);
         EXPECT_TRUE(std::isnan((*v)[0].real));
         // A single component is spoiled, so a reader has to check each value and not just whether
         // the reply can be parsed.
         EXPECT_TRUE(std::isfinite((*v)[0].imag));
         for (std::size_t i = 1; i < v->size(); ++i) EXPECT_TRUE(std::isfinite((*v)[i].real)) << i;
       }},
      {"nonfinite FORM5", F("OUTPDATA", FaultKind::kNonFinite), "FORM5;OUTPDATA;",
       [](SimulatedAnalyzer&, const std::string& reply) {
         const auto v = ReadForm5(reply);
         ASSERT_TRUE(v);
         EXPECT_TRUE(std::isnan((*v)[0].real));
         EXPECT_TRUE(std::isfinite((*v)[1].real));
       }},
      {"nonfinite number", F("STAR?", FaultKind::kNonFinite), "STAR?;",
       [](SimulatedAnalyzer&, const std::string& reply) { EXPECT_EQ(reply, "NaN\n"); }},
      {"skip and times", F("POIN?", FaultKind::kReply, "X\n", 1, 2), "POIN?;",
       [](SimulatedAnalyzer& a, const std::string& reply) {
         // With skip 1 and times 2 the first query is answered normally, the next two get the
         // replacement, and the fourth is normal again.
         EXPECT_EQ(reply, "+2.01000000000000E+002\n");
         EXPECT_EQ(Ask(a, "POIN?;"), "X\n");
         EXPECT_EQ(Ask(a, "POIN?;"), "X\n");
         EXPECT_EQ(Ask(a, "POIN?;"), "+2.01000000000000E+002\n");
       }},
      {"a setting fault leaves its query alone", F("POIN", FaultKind::kTimeout), "POIN 11;POIN?;",
       [](SimulatedAnalyzer&, const std::string& reply) { EXPECT_EQ(reply, "+1.10000000000000E+001\n"); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SimulatedAnalyzer a;
    a.InjectFault(r.fault);
    const std::string reply = Ask(a, r.commands);
    r.check(a, reply);
    // The IDN? after this must succeed even in the row whose fault silenced that same query, which
    // shows that clearing takes effect at once.
    a.ClearFaults();
    EXPECT_EQ(Ask(a, "IDN?;"), std::string(SimulatedAnalyzer::kIdentification) + "\n");
  }
}

TEST(SimulatedAnalyzer, VanishingListenerRefusesThatWriteAndEveryLaterOne) {
  SimulatedAnalyzer a;
  // The fault strikes in the middle of the second write, so one write shows both what runs before
  // SING and what is dropped after it.
  a.InjectFault(F("SING", FaultKind::kVanish));
  EXPECT_TRUE(a.Receive("S21;"));
  EXPECT_FALSE(a.Receive("CHAN2;SING;POIN 11;"));
  EXPECT_FALSE(a.listening());
  EXPECT_EQ(a.settings().channel, 2) << "what came before it in the write was taken";
  EXPECT_EQ(a.settings().points, 201);
  EXPECT_EQ(a.sweepCount(), 0u);
  EXPECT_FALSE(a.Receive("POIN 11;"));
  // SING itself is missing from the log, as are both POIN 11 commands, because nothing is recorded
  // from the moment the listener vanishes.
  EXPECT_EQ(a.commandLog(), (std::vector<std::string>{"S21", "CHAN2"}));
}

TEST(SimulatedAnalyzer, ReportedPointCountOverridesOnlyTheQuery) {
  // Includes counts that POIN would never set, such as 0 and -3, since the reported number is
  // passed on without clamping or rounding.
  for (int points : {0, 1, 1601, 5000, -3}) {
    SimulatedAnalyzer a;
    a.ReportPoints(points);
    EXPECT_EQ(ParseNumber(TrimBlanks(Ask(a, "POIN?;"))), points);
    // The data still hold the 201 points really set, 10050 bytes, so a client sees a count that
    // disagrees with the array.
    EXPECT_EQ(Ask(a, "OUTPDATA;").size(), 50u * 201u);
  }
}

TEST(SimulatedAnalyzer, GoesRemoteWhenAddressedAndLocalOnRequest) {
  SimulatedAnalyzer a;
  EXPECT_FALSE(a.remote());
  // WAIT changes no setting, so the switch to remote comes from receiving a command at all.
  a.Receive("WAIT;");
  EXPECT_TRUE(a.remote());
  a.GoToLocal();
  EXPECT_FALSE(a.remote());
}

}  // namespace
}  // namespace quorlin::test
