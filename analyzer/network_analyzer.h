#pragma once
// The network analyzer on the GPIB bus: connection, command channel, the
// instrument's settings, configuration readout and trace acquisition.
//
// Two forms of each operation. The typed ones take what they need as
// parameters and return what they read, or the Failure they have told the
// message function (the text the user saw and its cause): a caller never
// tells it again, and nothing is left behind for a later call to find.
// Failures a form marks "untold" are the caller's to tell or to pass on.
// Beside them stand the historical operations, thin forms over the typed
// ones: a leading set flag, 0 on success and 1 on failure, and the mode
// members useForm5 and displaySettings.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/calibration_type.h"
#include "analysis/complex.h"
#include "analysis/data_formats.h"
#include "analysis/marker_search.h"
#include "analysis/sparams.h"
#include "analysis/two_port.h"
#include "analyzer/state_replies.h"
#include "analyzer/sweep_wait.h"
#include "analyzer/trace_decoding.h"
#include "base/message.h"
#include "base/result.h"
#include "gpib/bus.h"
#include "gpib/failure_cause.h"
#include "gpib/timeout.h"

namespace quorlin {

inline constexpr std::size_t kIdnBytes = 101;
inline constexpr std::size_t kTraceBufferBytes = kMaxPoints * kForm4BytesPerPoint;  // one full FORM4 array
// How much of a reply that overran its buffer is read and thrown away.
inline constexpr std::size_t kDiscardLimitBytes = 16 * kTraceBufferBytes;

// How the sweeps of a trace read are taken. Averaging off: one "SING;".
// On: "AVERREST;" and "OPC?;NUMG factor;", so the trace is a complete
// average of factor fresh sweeps, not a restarted one.
struct TraceSweeps {
  bool averaging = false;
  int factor = 1;
  int count() const { return averaging ? factor : 1; }
};

class CNetworkAnalyzer {
 public:
  // The bus must outlive the analyzer: the destructor hands the instrument
  // back to local control.
  CNetworkAnalyzer(gpib::Bus& bus, MessageSink sink);
  ~CNetworkAnalyzer();
  CNetworkAnalyzer(const CNetworkAnalyzer&) = delete;
  CNetworkAnalyzer& operator=(const CNetworkAnalyzer&) = delete;

  // ---- Typed operations ----------------------------------------------------

  // Opens address and sends "DEBU ON;" (debugEcho): "GPIBERROR_initialize
  // (getting device handle)", "GPIBERROR_debu_on".
  Result<void> Open(int address);
  // One command as it is. Untold.
  Result<void> Send(const char* text);
  // "MNEMONIC %E SUFFIX;", as WriteSetting formats it. Untold.
  Result<void> SendSetting(const char* mnemonic, double value, const char* suffix = "");
  // A query answered by one number (blanks, the number, blanks, the line
  // feed as the last byte with END), every digit kept. Untold.
  Result<double> ReadNumber(const char* query);
  // A query whose reply, any bytes, ends with END within maxBytes. Untold;
  // the failure's text is the bus status ("ERR|TIMO|CMPL, EABO") or "the
  // reply runs past N bytes".
  Result<std::string> QueryBytes(const char* command, std::size_t maxBytes);

  // The point count, 0 to kMaxPoints, into numPoints. Untold.
  Result<int> ReadPoints();
  // Sends the count (0 to kMaxPoints; others are refused unsent) and holds
  // it in numPoints; the grid is not refilled. Untold ("error in Points (write)").
  Result<void> SetPoints(int count);
  // Start and stop into the members ("error in FreqRange (read)"), or sent
  // ("error in FreqRange (write)"); after either the count is read again
  // and the grid refilled, that read's failure left to the readout.
  Result<void> ReadFreqRange();
  Result<void> SetFreqRange(double startHz, double stopHz);
  // The settings held in 32 bits or as whole numbers: each read returns the
  // number exactly as the analyzer sent it, and its member holds it as the
  // member's type can (0 after a failed read).
  Result<double> ReadRefPos();  // "error in refpos"
  Result<void> SetRefPos(float value);
  Result<double> ReadRefVal();  // "error in refval"
  Result<void> SetRefVal(float value);
  Result<double> ReadAveragingFactor();  // "error in averaging", the member truncated
  Result<void> SwitchAveragingOn(int factor);
  Result<void> SwitchAveragingOff();
  Result<bool> ReadAveragingState();  // "AVERO?;": "error in averaging state"
  Result<double> ReadSmoothingAperture();  // "error in smoothing"
  Result<void> SwitchSmoothingOn(float aperture);
  Result<void> SwitchSmoothingOff();
  Result<bool> ReadSmoothingState();  // "SMOOO?;": "error in smoothing state"
  // "IFBW %E ;", then "IFBW?;" read back into ifBandwidth ("error in IF bandwidth").
  Result<void> SetIfBandwidth(double hz);
  // "SWET?;" into sweepTime, after a set-up that changed it ("error in sweep time").
  Result<double> ReadSweepTime();
  // "AVERO?;", with the factor the readout read ("error in averaging
  // state"; averaging on with no factor read fails too).
  Result<TraceSweeps> ReadTraceSweeps();
  // Channel 1 or 2 (SetActiveChannel's messages).
  Result<void> SelectChannel(int channel);
  // S11 to S22 (SetSparamMeasurement's messages).
  Result<void> SelectSparam(SparamIndex index);
  // "form4;" or "form5;": the layout the next trace reads arrive in. Untold.
  Result<void> SelectTraceFormat(TraceFormat format);
  Result<void> SweepSingle();      // "error in sweepmode"
  Result<void> SweepContinuous();  // "error in sweepmode"

  // Identification and configuration into the members, with GetConfig's
  // messages; the switch states stay unknown. Whether and where the report
  // (FormatConfigReport) is shown is the caller's choice.
  Result<ConfigReadout> ReadConfig();

  // Channel, parameter and layout for a read (SetupSparamRead's messages).
  Result<void> SetupSparamRead(SparamIndex index, int channel, TraceFormat format);
  // The parameter selected, swept as sweeps says and read in format into
  // slot index; a short, long or damaged array leaves the slot as it was.
  // The reply that waits for the sweeps gets the bus timeout plus their
  // time (TimeoutForSweeps), and waits hears of that wait.
  Result<void> ReadSparam(SparamIndex index, TraceFormat format, const TraceSweeps& sweeps = {},
                          const SweepWaitSink& waits = {});
  // ReadTraceSweeps, then S11, S21, S12, S22 of channel in turn; the sweeps
  // they were taken with. beforeEach, when given, is asked before each
  // parameter: false ends the read there with an untold failure (a job was stopped).
  Result<TraceSweeps> ReadAllFourSparams(int channel, TraceFormat format,
                                         const std::function<bool(SparamIndex)>& beforeEach = {},
                                         const SweepWaitSink& waits = {});

  // The configuration as the members hold it (the switch states unknown).
  ConfigReadout HeldReadout() const;
  // The grid, the four traces and z0 as they stand, numPoints long (at most
  // kMaxPoints), with HeldReadout: copies that outlive the driver.
  TwoPort Measurement() const;

  // ---- State and calibration (README, "Backups") ---------------------------
  // Blocks are kept as the analyzer framed them, so that what is sent back is
  // exactly what was read.

  // "IDN?;": the reply without its line end, also into idn (its first 100
  // bytes): "error reading the identification".
  Result<std::string> ReadIdentification();
  // "OUTPLEAS;": the learn string as it came ("#A", the count, the bytes;
  // CheckLearnStringBlock): "error reading the learn string".
  Result<std::string> ReadLearnString();
  // The active calibration type, from each type's query ("CALIFUL2?;",
  // answering 1 or 0); kNone when none answers 1: "error reading the
  // calibration type" (a reply other than 0 or 1, two types active).
  Result<CalibrationType> ReadCalibrationType();
  // "CORR?;": "error reading the correction state".
  Result<bool> ReadCorrection();
  // "OUTPCALCnn;" (array 1 to 12) with FORM5 in effect: the block as it
  // came, framed as a FORM5 trace of points (DecodeForm5):
  // "error reading error-term array nn".
  Result<std::string> ReadErrorTerms(int array, int points);

  // "CLES;": the analyzer's error queue emptied, so that ReadAnalyzerError
  // names only what follows. Untold.
  Result<void> ClearAnalyzerErrors();
  // "OUTPERRO;": the oldest error the analyzer raised and has not yet
  // reported, nullopt when it reports none (number 0). Untold; a reply
  // that is not an error report fails.
  Result<std::optional<AnalyzerErrorReport>> ReadAnalyzerError();
  // "INPULEAS;" and block in one write, EOI with its last byte. Untold.
  Result<void> SendLearnString(std::string_view block);
  // The type's command ("CALIFUL2;"): entering a calibration of that type
  // begins. Not for kNone. Untold.
  Result<void> SelectCalibrationType(CalibrationType type);
  // "INPUCALCnn;" and block (in the input format in effect, FORM5 for the
  // blocks ReadErrorTerms gives) in one write, EOI with its last byte. Untold.
  Result<void> SendErrorTerms(int array, std::string_view block);
  // "SAVC;": the calibration entered becomes the active one. Untold.
  Result<void> SaveCalibration();

  // ---- The historical forms, over the typed ones --------------------------

  // Command channel.
  int Initialize(int address);
  void WriteCommand(const char* text);
  // 1 when the most recent command-channel call, or the operation that
  // made it, failed: the last outcome, for callers of these forms only.
  int CheckError();
  int Query(const char* command, char* reply, int maxBytes);
  double QueryNumber(const char* command);  // 0 when the reply held no usable number
  void WriteSetting(const char* mnemonic, double value, const char* suffix);
  void GoToLocal();
  // "ERR|TIMO|CMPL, EABO": the status of the last bus call, for a message.
  std::string LastStatusText() const;
  // Why CheckError reports a failure, in words ("nothing listens at address
  // 16"); empty when it reports none.
  std::string Cause() const;

  // Settings: set true writes to the analyzer, false reads back into the member.
  int Points(bool set, int count);  // returns the point count, 0 on failure
  int FreqRange(bool set, double start, double stop);
  int RefPos(bool set, float value);
  int RefVal(bool set, float value);
  int Averaging(bool set, bool on, int factor);
  int Smoothing(bool set, bool on, float aperture);
  int PortAttenuator(bool set, int port, float value);
  int SetActiveChannel(int channel);
  int SetSparamMeasurement(SparamIndex index);
  int SweepMode(bool single);
  void SetMarker(int marker, double frequency);
  void Preset();
  void FillFrequencyGrid();

  // ReadConfig, with the report shown when displaySettings is set.
  int GetConfig();

  // Trace acquisition in the layout useForm5 picks; ReadSparam's channel is
  // not used (the parameter selected is read).
  int SetupSparamRead(SparamIndex index, int channel);
  int ReadSparam(SparamIndex index, int channel);
  int ReadAllFourSparams(int channel);

  // Conversions against z0.
  double Magnitude(Complex z) const;
  Complex ToPolar(Complex z) const;
  Complex PolarToImpedance(Complex polar) const;
  Complex ImpedanceToReflection(Complex impedance) const;

  // Marker searches over slot index, points 0 to numPoints - 1.
  double MagnitudeDb(const MarkerRecord& record) const;
  MarkerRecord FindPeak(SparamIndex index);
  MarkerRecord FindMinimum(SparamIndex index);
  MarkerRecord FindNearestFrequency(double frequency, SparamIndex index);

  // The instrument's data model.
  std::int32_t gpibAddress = 0;
  std::int32_t numPoints = 0;
  double startFrequency = 0;
  double stopFrequency = 0;
  std::int32_t deviceHandle = 0;
  char idn[kIdnBytes] = {};
  Complex sparams[kSparamCount][kMaxPoints] = {};
  double frequencies[kMaxPoints] = {};
  bool debugEcho = true;
  Complex z0{50.0, 0.0};
  double sweepTime = 0;
  double span = 0;
  float port1Attenuation = 0;
  float port2Attenuation = 0;
  float refPos = 0;
  float refVal = 0;
  bool displaySettings = false;  // read by GetConfig only
  std::int32_t averagingFactor = 0;
  float smoothingAperture = 0;
  double ifBandwidth = 0;  // Hz, as SetIfBandwidth read it back; 0: never read
  bool useForm5 = false;  // read by the historical trace forms only

  // The timeout code Initialize opens the device with (30 s unless the user asks otherwise).
  int timeoutCode = gpib::kT30s;
  // Whether a descriptor is open: 0 is a valid descriptor on some buses and
  // -1 is never one, so the value itself does not tell.
  bool connected() const { return connected_; }
  // The message function this driver tells through, for callers that tell
  // their own failures and reports in the same place and order.
  const MessageSink& sink() const { return sink_; }

 private:
  // What one query brought: the bytes even when it failed (a timeout counts
  // what arrived), whether END came with the last, and the write's failure
  // or else the read's.
  struct Received {
    std::size_t bytes = 0;
    bool ended = false;
    Result<void> status;
  };

  // Tells the failure through the message function and hands it back.
  Failure Tell(Failure failure) const;
  void Report(const std::string& text) const;
  // Records an outcome for CheckError and Cause, and passes it on.
  template <class T>
  Result<T> Note(Result<T> result) {
    lastOutcome_ = result.ok() ? Ok() : Result<void>(result.failure());
    return result;
  }
  // Tells a failed result under the operation's own text, and notes it.
  template <class T>
  Result<T> Told(Result<T> result, const char* failure) {
    if (!result) return Note<T>(Tell(result.failure().Retold(failure)));
    return Note(std::move(result));
  }
  // Sends "MNEMONIC value", then the switch-on command; the test covers the latter.
  Result<void> SwitchOn(const char* mnemonic, double value, const char* on, const char* failure);
  // A setting held in 32 bits read into its member (0 when the read failed);
  // the number as it was sent.
  Result<double> ReadFloatSetting(const char* query, float& member, const char* failure);
  // The bus status after a call, with its cause when it failed.
  Result<void> NoteBusCall(gpib::BusCall call);
  // A call that could not be made counts as a failed one, so every operation
  // after a failed open still fails its own status test.
  Result<void> NoteSkippedCall(std::string cause);
  Received Receive(const char* command, char* reply, int maxBytes);
  // The wait for sweeps of index: the descriptor's timeout raised for it
  // when the normal one does not cover it, and the cause of a timeout
  // meanwhile naming the sweeps. EndSweepWait restores both.
  SweepWait BeginSweepWait(SparamIndex index, const TraceSweeps& sweeps);
  void EndSweepWait();
  // Reads and drops the rest of a reply cut at the buffer's size.
  void DiscardRestOfReply();
  // A number read as a whole count, or as a setting the analyzer holds in 32 bits.
  Result<int> WholeReading(const Result<double>& reading) const;
  Result<float> FloatReading(const Result<double>& reading) const;
  Result<bool> ReadSwitchState(const char* query, const char* failure);
  // bytes in one write with EOI on its last byte (writes otherwise go
  // without it); the descriptor's setting is put back afterwards.
  Result<void> SendEnded(std::string_view bytes);
  // Start and stop read or sent, without the count read after them.
  Result<void> ReadRange();
  Result<void> WriteRange(double startHz, double stopHz);
  // Refuses slots outside 0-3 with "sparam not valid!".
  bool ValidSlot(SparamIndex index) const;
  // numPoints as a count the arrays can hold.
  std::size_t StoredPoints() const;
  // Why a trace array was refused: "trace of 10050 bytes, expected 16050 (FORM4, 321 points)".
  std::string DecodeFault(DecodeResult result, std::string_view reply, bool ended, std::size_t points,
                          TraceFormat format) const;

  gpib::Bus& bus_;
  MessageSink sink_;
  bool connected_ = false;
  gpib::BusStatus lastStatus_;
  Result<void> lastOutcome_;
  int openedTimeoutCode_ = gpib::kT30s;  // what the current descriptor was opened with
  // What a call may wait now: the opened code's, or a wait raised for sweeps.
  std::optional<std::chrono::microseconds> timeoutInForce_ = gpib::TimeoutDuration(gpib::kT30s);
  std::string awaitedSweeps_;  // "16 sweeps of 2.5 s" while a reply waits for them
};

// The layout a historical form reads in.
inline TraceFormat TraceFormatOf(bool useForm5) { return useForm5 ? TraceFormat::kForm5 : TraceFormat::kForm4; }

}  // namespace quorlin
