// write and query: one command of the user's own, for what no other command covers.

#include <cstdio>
#include <string>

#include "base/shown_text.h"
#include "cli/checked_output.h"
#include "cli/commands.h"
#include "cli/option_table.h"

namespace quorlin::cli {

namespace {

// Larger than any reply the analyzer sends (a FORM4 array of 1601 points is 80 kB).
constexpr std::size_t kMaxReplyBytes = 1 << 20;

// The command and the --hex flag, whatever their order.
struct RawArgs {
  std::string text;
  bool hex = false;
};

RawArgs ParseRawArgs(const std::vector<std::string>& args, bool takesHex) {
  RawArgs raw;
  bool haveText = false;
  OptionTable options;
  // Without --hex the word is the command text itself.
  if (takesHex) options.push_back(Flag({"--hex"}, [&raw] { raw.hex = true; }));
  ParseOptions(options, args, [&](const std::string& arg) {
    if (haveText) RefuseArgument(arg);
    raw.text = arg;
    haveText = true;
  });
  if (!haveText || raw.text.empty()) throw UsageError{"no command text given"};
  return raw;
}

// 16 bytes a line: offset, the bytes in hex, the printable ones as text.
std::string HexDump(std::string_view bytes) {
  std::string out;
  for (std::size_t line = 0; line < bytes.size(); line += 16) {
    char field[32];
    std::snprintf(field, sizeof field, "%08zx ", line);
    out += field;
    std::string text;
    for (std::size_t i = line; i < line + 16; ++i) {
      if (i == line + 8) out += ' ';
      if (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        std::snprintf(field, sizeof field, " %02x", byte);
        out += field;
        text += (byte >= 0x20 && byte < 0x7f) ? static_cast<char>(byte) : '.';
      } else {
        out += "   ";
      }
    }
    out += "  |" + text + "|\n";
  }
  return out;
}

}  // namespace

int RunWrite(CliSession* session, const std::vector<std::string>& args) {
  const RawArgs raw = ParseRawArgs(args, false);
  CNetworkAnalyzer& analyzer = session->analyzer();
  if (!analyzer.Open(session->address())) return session->ExitStatus();
  if (const Result<void> sent = analyzer.Send(raw.text.c_str()); !sent)
    session->Fail("error in write \"" + EscapeAsC(raw.text) + "\": " + analyzer.LastStatusText(), sent.failure().cause);
  return session->ExitStatus();
}

int RunQuery(CliSession* session, const std::vector<std::string>& args) {
  const RawArgs raw = ParseRawArgs(args, true);
  CNetworkAnalyzer& analyzer = session->analyzer();
  if (!analyzer.Open(session->address())) return session->ExitStatus();
  const Result<std::string> queried = analyzer.QueryBytes(raw.text.c_str(), kMaxReplyBytes);
  if (!queried) {
    session->Fail("error in query \"" + EscapeAsC(raw.text) + "\": " + queried.failure().text, queried.failure().cause);
    return session->ExitStatus();
  }
  const std::string& reply = *queried;
  if (raw.hex) {
    WriteText(stdout, HexDump(reply));
  } else {
    // The line feed that ends a reply ends the printed line instead.
    std::string_view text = reply;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    WriteText(stdout, EscapeAsC(text) + "\n");
  }
  return session->ExitStatus();
}

}  // namespace quorlin::cli
