#pragma once
// How the driver and the writer tell the user something: one call per message
// box. The dialog shows a box, the command line prints, tests record.

#include <functional>
#include <string>

namespace quorlin {

enum class MessageKind {
  kFailure,  // something went wrong; the text names the routine or quantity
  kReport,   // information the user asked for (the configuration report)
};

using MessageSink = std::function<void(MessageKind kind, const std::string& text)>;

}  // namespace quorlin
