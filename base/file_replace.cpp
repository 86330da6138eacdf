/*
 * Picks free names and words failures for whole-file writing, leaving the file system work to
 * CreateNewFile and ReplaceWholeFile.
 */
#include "base/file_replace.h"

#include "base/file_path.h"
#include "base/system_errors.h"

namespace quorlin {

namespace {

// Far more than a folder of one day's measurements; beyond it something is wrong.
constexpr int kMaxFreshNames = 10000;

}  // namespace

FileWriteResult CreateFreshFile(std::string& path, std::string_view text) {
  for (int n = 1; n <= kMaxFreshNames; ++n) {
    // Built from the path as given, which changes only on success, so suffixes never pile up:
    // "a.csv", "a_2.csv", "a_3.csv".
    const std::string name = n == 1 ? path : InsertBeforeExtension(path, "_" + std::to_string(n));
    const FileWriteResult created = CreateNewFile(name, text);
    // Only a taken name leads to the next one; any other failure returns at once with path
    // unchanged.
    if (created.stage == FileWriteResult::Stage::kOpening && created.error == kErrorAlreadyExists) continue;
    if (created) path = name;
    return created;
  }
  return {FileWriteResult::Stage::kOpening, kErrorAlreadyExists};
}

Result<void> OpeningCheck(const std::string& path, int err) {
  if (err == 0) return Ok();
  return Failure{"error opening file: " + path + ": " + ErrorText(err)};
}

bool ReportFileWrite(const FileWriteResult& result, const MessageSink& sink) {
  if (result) return true;
  if (sink) {
    // An opening failure is reported without its reason, which stays in result.error; with an
    // empty sink only the return value tells.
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
