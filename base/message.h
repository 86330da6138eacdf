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

// text is the fixed message; cause, when not empty, says in words why it
// happened ("nothing listens at address 16") and is shown after the text:
// on the command line as the next line, indented; in a box below the text.
using MessageSink = std::function<void(MessageKind kind, const std::string& text, const std::string& cause)>;

}  // namespace quorlin
