/*
 * Takes file statuses through osFiles() and compares them, keeping nothing between calls.
 */
#include "run/counted_already.h"

#include "stats/statistics_file.h"
#include "textio/dos_path.h"

namespace venkalo {

std::optional<FileStatus> statisticsStatus(bool& unknown) {
  FileStatus status;
  OsAnswer answer = osFiles().status(resolveDosPath(kStatisticsFileName), status);
  if (answer.done()) return status;
  // Only ever raised, never cleared, so the caller must start it at false.
  if (!answer.absent()) unknown = true;
  return std::nullopt;
}

bool changedBetween(const std::optional<FileStatus>& before, const std::optional<FileStatus>& after) {
  if (before.has_value() != after.has_value()) return true;
  // With none on both sides `before` is empty, so the answer is false.
  return before && (before->identity != after->identity || before->size != after->size ||
                    before->modified != after->modified);
}

bool changedBefore(const std::string& path, const FileStatus& statistics) {
  FileStatus status;
  // Strictly earlier: equal times answer false.
  return osFiles().status(path, status).done() && status.modified < statistics.modified;
}

}  // namespace venkalo
