/*
 * Decodes command bytes one at a time into addressing state. Listen and talk bytes set who is
 * addressed, and bytes that act on devices change nothing here but go back to the caller as an
 * effect. A secondary address counts only directly after a primary one, which last_ remembers from
 * one call to the next, so bytes must come in bus order.
 */
#include "adapter/gpib_bus_state.h"

#include <algorithm>

namespace quorlin::adapter {

namespace {

constexpr unsigned char kGtl = 0x01;
constexpr unsigned char kSdc = 0x04;
constexpr unsigned char kGet = 0x08;
constexpr unsigned char kLlo = 0x11;
constexpr unsigned char kDcl = 0x14;
constexpr unsigned char kListenBase = 0x20;
constexpr unsigned char kUnlisten = 0x3F;
constexpr unsigned char kTalkBase = 0x40;
constexpr unsigned char kUntalk = 0x5F;
constexpr unsigned char kSecondaryBase = 0x60;
constexpr unsigned char kSecondaryLast = 0x7E;

}  // namespace

GpibBusState::Effect GpibBusState::Command(unsigned char byte) {
  byte &= 0x7F;
  const Last before = last_;
  // Forgotten before decoding, so a primary takes one secondary at most: from an empty bus, 0x30
  // 0x60 0x61 leaves listener 16 with 0x60, and 0x61 changes nothing.
  last_ = Last::kOther;
  if (byte >= kListenBase && byte < kUnlisten) {
    const BusAddress device{byte - kListenBase, 0};
    if (!Listens(device)) listeners_.push_back(device);
    last_ = Last::kListener;
    return {};
  }
  if (byte >= kTalkBase && byte < kUntalk) {
    talker_ = BusAddress{byte - kTalkBase, 0};
    last_ = Last::kTalker;
    return {};
  }
  if (byte >= kSecondaryBase && byte <= kSecondaryLast) {
    // A secondary address completes the primary just sent; after anything
    // else (PPC: parallel poll enables) it changes nothing here.
    if (before == Last::kListener && !listeners_.empty()) {
      listeners_.back().sad = byte;
      // The same device addressed twice, once with the secondary address.
      const BusAddress completed = listeners_.back();
      // Taken out before the search, or the completed address would find itself and every one
      // would look like a duplicate.
      listeners_.pop_back();
      if (!Listens(completed)) listeners_.push_back(completed);
    } else if (before == Last::kTalker && talker_) {
      talker_->sad = byte;
    }
    return {};
  }
  switch (byte) {
    case kUnlisten:
      listeners_.clear();
      return {};
    case kUntalk:
      talker_.reset();
      return {};
    case kGtl:
      return {Action::kGoToLocal, false};
    case kSdc:
      return {Action::kDeviceClear, false};
    case kGet:
      return {Action::kTrigger, false};
    case kLlo:
      return {Action::kLocalLockout, true};
    case kDcl:
      return {Action::kDeviceClear, true};
    default:
      return {};
  }
}

void GpibBusState::InterfaceClear() {
  listeners_.clear();
  talker_.reset();
  last_ = Last::kOther;
}

bool GpibBusState::Listens(BusAddress device) const {
  return std::find(listeners_.begin(), listeners_.end(), device) != listeners_.end();
}

}  // namespace quorlin::adapter
