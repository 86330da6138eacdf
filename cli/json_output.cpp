#include "cli/json_output.h"

#include "cli/checked_output.h"

namespace quorlin::cli {

Json FailuresJson(const std::vector<Failure>& failures, const std::function<std::string(const Failure&)>& keyOf) {
  Json list = Json::array();
  for (const Failure& failure : failures) {
    Json entry = {{"message", failure.text}, {"cause", failure.cause.empty() ? Json(nullptr) : Json(failure.cause)}};
    if (keyOf) {
      const std::string key = keyOf(failure);
      entry["setting"] = key.empty() ? Json(nullptr) : Json(key);
    }
    list.push_back(std::move(entry));
  }
  return list;
}

void WriteJson(std::FILE* out, const Json& object) {
  // Bytes that are no UTF-8 (an analyzer's junk) must not abort the output.
  WriteText(out, object.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

}  // namespace quorlin::cli
