/*
 * Gathers messages through a sink and lets a test pick them out by kind. The sink appends to two
 * vectors in step, so messages[i] and causes[i] belong together, and Clear empties both to keep it
 * so.
 */
#pragma once
// Collects what the driver tells the user, in order.

#include <string>
#include <utility>
#include <vector>

#include "base/message.h"

namespace quorlin::test {

struct MessageLog {
  std::vector<std::pair<MessageKind, std::string>> messages;
  std::vector<std::string> causes;  // one per message, empty when none came

  // The sink holds a pointer to this log, so the log must stay alive and in place while anything
  // may still call it.
  MessageSink Sink() {
    return [this](MessageKind kind, const std::string& text, const std::string& cause) {
      messages.emplace_back(kind, text);
      causes.push_back(cause);
    };
  }
  std::vector<std::string> Failures() const {
    std::vector<std::string> out;
    for (const auto& [kind, text] : messages)
      if (kind == MessageKind::kFailure) out.push_back(text);
    return out;
  }
  std::vector<std::string> Reports() const {
    std::vector<std::string> out;
    for (const auto& [kind, text] : messages)
      if (kind == MessageKind::kReport) out.push_back(text);
    return out;
  }
  void Clear() {
    messages.clear();
    causes.clear();
  }
};

}  // namespace quorlin::test
