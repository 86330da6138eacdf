#pragma once
// The GPIB bus behind quorlin-sim's gateway as its interface link (gpib0)
// drives it: REN, who is addressed to listen and who to talk, and the
// gateway's own address. The multiline commands a controller sends with ATN
// (IEEE 488.1) change it; those that act on devices (SDC, DCL, GTL, GET,
// LLO) come back as an effect for the gateway to carry out, on the addressed
// listeners or on every device. Parallel and serial poll modes and passing
// control are not modelled: their bytes are taken and change nothing.

#include <compare>
#include <optional>
#include <vector>

namespace quorlin::adapter {

struct BusAddress {
  int pad = 0;
  int sad = 0;  // 0 = none, else 0x60-0x7E
  friend auto operator<=>(const BusAddress&, const BusAddress&) = default;
};

class GpibBusState {
 public:
  enum class Action { kNone, kDeviceClear, kGoToLocal, kTrigger, kLocalLockout };
  struct Effect {
    Action action = Action::kNone;
    bool everyDevice = false;  // universal (DCL, LLO); else the addressed listeners
  };

  // One command byte (its eighth bit, the parity some controllers send, is ignored).
  Effect Command(unsigned char byte);
  // IFC: nobody listens or talks any more.
  void InterfaceClear();

  bool Listens(BusAddress device) const;
  const std::vector<BusAddress>& listeners() const { return listeners_; }
  const std::optional<BusAddress>& talker() const { return talker_; }

  bool ren() const { return ren_; }
  void SetRen(bool on) { ren_ = on; }
  bool atn() const { return atn_; }
  void SetAtn(bool on) { atn_ = on; }
  int ownAddress() const { return ownAddress_; }
  void SetOwnAddress(int pad) { ownAddress_ = pad; }

 private:
  enum class Last { kOther, kListener, kTalker };

  std::vector<BusAddress> listeners_;
  std::optional<BusAddress> talker_;
  Last last_ = Last::kOther;
  bool ren_ = true;  // the system controller asserts it from power-on
  bool atn_ = false;
  int ownAddress_ = 0;
};

}  // namespace quorlin::adapter
