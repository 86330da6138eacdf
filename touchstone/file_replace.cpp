/*
 * Creates files under names not yet taken and turns write results into messages for a sink.
 * WriteWholeFile replaces its target, while CreateFreshFile leaves existing files alone and tries
 * numbered names instead.
 */
#include "touchstone/file_replace.h"

#include "base/file_path.h"
#include "base/system_errors.h"

namespace quorlin {

namespace {

// Far more than a folder of one day's measurements; beyond it something is wrong.
constexpr int kMaxFreshNames = 10000;

}  // namespace

FileWriteResult CreateFreshFile(std::string& path, std::string_view text) {
  const std::string base = Utf8FromPath(PathFromUtf8(path).filename());
  const std::size_t dot = base.rfind('.');
  // For "out/run.s2p" this is 11 - 7 + 3 = 7, giving "out/run" and ".s2p", so the second try is
  // "out/run_2.s2p". A name whose only dot comes first counts as all stem.
  const std::size_t stemEnd = path.size() - base.size() + (dot == std::string::npos || dot == 0 ? base.size() : dot);
  const std::string stem = path.substr(0, stemEnd);
  const std::string extension = path.substr(stemEnd);
  for (int n = 1; n <= kMaxFreshNames; ++n) {
    const std::string name = n == 1 ? path : stem + "_" + std::to_string(n) + extension;
    const FileWriteResult created = CreateNewFile(name, text);
    // Only a taken name moves on to the next number; other failures return at once, with path
    // unchanged.
    if (created.stage == FileWriteResult::Stage::kOpening && created.error == kErrorAlreadyExists) continue;
    if (created) path = name;
    return created;
  }
  return {FileWriteResult::Stage::kOpening, kErrorAlreadyExists};
}

bool ReportFileWrite(const FileWriteResult& result, const MessageSink& sink) {
  if (result) return true;
  if (sink) {
    sink(MessageKind::kFailure, result.stage == FileWriteResult::Stage::kOpening
                                    ? std::string("error opening file")
                                    : "error writing file: " + ErrorText(result.error));
  }
  return false;
}

bool WriteWholeFile(const std::string& path, std::string_view text, const MessageSink& sink) {
  return ReportFileWrite(ReplaceWholeFile(path, text), sink);
}

}  // namespace quorlin
