/*
 * Turns a backup that was read, or the failure to read one, into a single JSON object.
 * BackupInfoJson puts in the same keys either way, so a consumer can look each one up without
 * testing for it first. CalibrationJson supplies the nested calibration part and is called when
 * there is a backup to describe.
 */
#include "cli/backup_json.h"

#include "backup/backup_description.h"

namespace quorlin::cli {

namespace {

// Summarises each error-term array by its value count and magnitude range rather than listing its
// values. The arrays are numbered from 1 for BlockName, hence the n - 1 when indexing. A backup
// without error terms gives an empty list, not null.
Json CalibrationJson(const Backup& backup) {
  const CalibrationTypeInfo& type = InfoOf(backup.calibration);
  Json arrays = Json::array();
  for (std::size_t n = 1; n <= backup.errorTerms.size(); ++n) {
    const std::string& block = backup.errorTerms[n - 1];
    // No range means the block gave no magnitudes to compare; both limits are then null, which a
    // reader cannot mistake for a measured 0.
    const std::optional<MagnitudeRange> range = ErrorTermMagnitudes(block);
    arrays.push_back({
        {"name", BlockName(n)},
        {"values", ErrorTermValues(block).size()},
        {"magnitude_min", range ? Json(range->lowest) : Json(nullptr)},
        {"magnitude_max", range ? Json(range->highest) : Json(nullptr)},
    });
  }
  return {
      {"type", std::string(type.name)},
      {"mnemonic", type.mnemonic.empty() ? Json(nullptr) : Json(std::string(type.mnemonic))},
      {"arrays", std::move(arrays)},
  };
}

}  // namespace

Json BackupInfoJson(const Backup* backup, const std::string& fileName, const std::vector<Failure>& failures) {
  Json object = {{"file", fileName}};
  // Calls the given function when there is a backup and yields null otherwise, so the small
  // functions passed to it may use their reference without a check of their own.
  const auto known = [backup](auto value) { return backup ? Json(value(*backup)) : Json(nullptr); };
  object["format_version"] = known([](const Backup& b) { return b.version; });
  object["identification"] = known([](const Backup& b) { return b.identification; });
  object["model"] = known([](const Backup& b) { return std::string(ModelOf(b.identification)); });
  object["saved"] = known([](const Backup& b) { return Iso8601(b.time); });
  // Without a backup the whole stimulus is null, not an object of nulls, so a consumer has to test
  // it before reading start_hz; calibration behaves the same way.
  object["stimulus"] = backup ? Json{{"start_hz", backup->stimulus.startHz},
                                     {"stop_hz", backup->stimulus.stopHz},
                                     {"points", backup->stimulus.points}}
                              : Json(nullptr);
  object["calibration"] = backup ? CalibrationJson(*backup) : Json(nullptr);
  object["learn_string_bytes"] = known([](const Backup& b) { return BlockData(b.learnString).size(); });
  object["failures"] = FailuresJson(failures);
  return object;
}

}  // namespace quorlin::cli
