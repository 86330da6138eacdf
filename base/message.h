#pragma once
// How the driver and the writer tell the user something: one call per message
// box. The dialog shows a box, the command line prints, tests record.

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace quorlin {

enum class MessageKind {
  kFailure,  // something went wrong; the text names the routine or quantity
  kReport,   // information the user asked for (the configuration report)
};

// text is the fixed message; cause, when not empty, says in words why it
// happened ("nothing listens at address 16") and is shown after the text:
// on the command line as the next line, indented; in a box below the text.
// Callers without a cause leave it out.
class MessageSink {
 public:
  using Function = std::function<void(MessageKind kind, const std::string& text, const std::string& cause)>;

  MessageSink() = default;
  MessageSink(std::nullptr_t) {}
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, MessageSink> &&
                                              std::is_constructible_v<Function, F>>>
  MessageSink(F&& f) : f_(std::forward<F>(f)) {}

  void operator()(MessageKind kind, const std::string& text, const std::string& cause = {}) const {
    f_(kind, text, cause);
  }
  explicit operator bool() const { return static_cast<bool>(f_); }

 private:
  Function f_;
};

}  // namespace quorlin
