#pragma once
// The network analyzer on the GPIB bus: connection, command channel, the
// instrument's settings, configuration readout and trace acquisition.
// Operations return 0 on success and 1 on failure, the failure already told
// through the message sink; callers usually go on regardless.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "analysis/complex.h"
#include "analysis/data_formats.h"
#include "analysis/marker_search.h"
#include "analysis/sparams.h"
#include "analysis/two_port.h"
#include "analyzer/trace_decoding.h"
#include "base/message.h"
#include "gpib/bus.h"
#include "gpib/failure_cause.h"
#include "gpib/timeout.h"

namespace quorlin {

inline constexpr std::size_t kIdnBytes = 101;
inline constexpr std::size_t kTraceBufferBytes = kMaxPoints * kForm4BytesPerPoint;  // one full FORM4 array
// How much of a reply that overran its buffer is read and thrown away.
inline constexpr std::size_t kDiscardLimitBytes = 16 * kTraceBufferBytes;

class CNetworkAnalyzer {
 public:
  // The bus must outlive the analyzer: the destructor hands the instrument
  // back to local control.
  CNetworkAnalyzer(gpib::Bus& bus, MessageSink sink);
  ~CNetworkAnalyzer();
  CNetworkAnalyzer(const CNetworkAnalyzer&) = delete;
  CNetworkAnalyzer& operator=(const CNetworkAnalyzer&) = delete;

  // Command channel.
  int Initialize(int address);
  void WriteCommand(const char* text);
  int CheckError();
  int Query(const char* command, char* reply, int maxBytes);
  double QueryNumber(const char* command);
  void WriteSetting(const char* mnemonic, double value, const char* suffix);
  void GoToLocal();
  // Sends command, then reads until END into reply (any bytes, binary too),
  // at most maxBytes; a reply without END by then fails. 0 on success.
  int QueryBytes(const char* command, std::string& reply, std::size_t maxBytes);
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
  // An on/off state ("AVERO?;" answers 1 or 0); 1 when the reply is neither.
  int ReadSwitch(const char* query, bool& on);
  void Preset();
  void FillFrequencyGrid();

  // Identification and configuration, with the report shown when displaySettings is set.
  int GetConfig();

  // Trace acquisition.
  int SetupSparamRead(SparamIndex index, int channel);
  int ReadSparam(SparamIndex index, int channel);
  // beforeEach, when given, is asked before each parameter: false ends the
  // read there, failed but with no message of its own (a job was stopped).
  int ReadAllFourSparams(int channel, const std::function<bool(SparamIndex)>& beforeEach = {});

  // The configuration as the members hold it (the switch states unknown).
  ConfigReadout HeldReadout() const;
  // The grid, the four traces and z0 as they stand, numPoints long (at most
  // kMaxPoints), with HeldReadout: copies that outlive the driver.
  TwoPort Measurement() const;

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
  bool displaySettings = false;
  std::int32_t averagingFactor = 0;
  float smoothingAperture = 0;
  bool useForm5 = false;

  // The timeout code Initialize opens the device with (30 s unless the user asks otherwise).
  int timeoutCode = gpib::kT30s;
  // Whether a descriptor is open: 0 is a valid descriptor on some buses and
  // -1 is never one, so the value itself does not tell.
  bool connected() const { return connected_; }

 private:
  // A failure the caller's input caused: no cause is shown.
  void Fail(const char* text) const;
  // A failure with the words for why; operations pass Cause().
  void Fail(const char* text, const std::string& cause) const;
  void Report(const std::string& text) const;
  void NoteBusCall(gpib::BusCall call);
  void NoteSkippedCall(std::string cause);
  // Marks a reply or count the driver refused, with why.
  void NoteFault(std::string cause);
  // Starts an operation's status window: a bad reply noted by an earlier
  // operation does not leak into this one.
  void BeginOperation() {
    localFault_ = false;
    faultCause_.clear();
  }
  // Refuses slots outside 0-3 with "sparam not valid!".
  bool ValidSlot(SparamIndex index) const;
  // numPoints as a count the arrays can hold.
  std::size_t StoredPoints() const;
  int TruncatedReading(double value);
  // Why a trace array was refused: "trace of 10050 bytes, expected 16050 (FORM4, 321 points)".
  std::string DecodeFault(DecodeResult result, std::string_view reply, bool ended, std::size_t points) const;
  float FloatReading(double value);
  // Reads and drops the rest of a reply cut at the buffer's size.
  void DiscardRestOfReply();

  gpib::Bus& bus_;
  MessageSink sink_;
  bool connected_ = false;
  gpib::BusStatus lastStatus_;
  std::size_t lastReplyBytes_ = 0;
  bool lastReplyEnded_ = false;  // the last read ended with END
  // Set when a reply held no usable number or a count was refused; counts as
  // a failed bus call until the next operation starts.
  bool localFault_ = false;
  std::string faultCause_;  // why localFault_ is set
  std::string busCause_;    // why the last bus call failed; empty when it did not
  // The cause told with the most recent failure, for the summary failures
  // that follow it ("error reading all four sparams").
  mutable std::string lastFailureCause_;
  int openedTimeoutCode_ = gpib::kT30s;  // what the current descriptor was opened with
};

}  // namespace quorlin
