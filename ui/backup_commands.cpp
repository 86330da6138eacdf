// The context menu's two backup entries: save the analyzer's state and
// calibration to a file, and restore them from one.

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include <memory>

#include "app/state_backup.h"
#include "backup/backup_reader.h"
#include "base/file_replace.h"
#include "ui/app_icon.h"
#include "ui/quorlin_dlg.h"
#include "ui/wait_cursor.h"

namespace quorlin::ui {

namespace {

const QString kBackupFilter = QStringLiteral("Quorlin backup (*.qbk)");
// Each name serves twice: as the title of the file dialog and as the command name given to
// RunWithFields.
constexpr char kSaveCommand[] = "Save state and calibration";
constexpr char kRestoreCommand[] = "Restore state and calibration";

}  // namespace

// Returns nullopt when the user cancels. A chooseBackupPath_ callback, when set, answers in place
// of the file dialog, and its result is passed on as it is.
std::optional<QString> CQuorlinDlg::ChooseBackupPath(BackupFile use, const QString& defaultName) {
  if (chooseBackupPath_) return chooseBackupPath_(use, defaultName);
  // The remembered folder may have gone since it was used; the current directory then stands in.
  const QString folder = !saveFolder_.isEmpty() && QDir(saveFolder_).exists() ? saveFolder_ : QDir::currentPath();
  QFileDialog dialog(this, QString::fromLatin1(use == BackupFile::kSave ? kSaveCommand : kRestoreCommand), folder,
                     kBackupFilter);
  if (use == BackupFile::kSave) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Added by Qt when the typed name has no suffix.
    dialog.setDefaultSuffix(QString::fromLatin1(kBackupExtension.data(), static_cast<qsizetype>(kBackupExtension.size())));
    dialog.selectFile(defaultName);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.front();
}

// True for Yes alone. No is the default button, so a stray Return does not start the action asked
// about.
bool CQuorlinDlg::Confirm(const QString& text, const QString& details) {
  ArrowCursor arrow;
  QMessageBox box(QMessageBox::Question, QString::fromLatin1(kAppName), text, QMessageBox::Yes | QMessageBox::No,
                  this);
  // Text from a file is shown as it is, never taken for markup.
  box.setTextFormat(Qt::PlainText);
  box.setInformativeText(details);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void CQuorlinDlg::SaveStateBackup() {
  if (!CanStartCommand()) return;
  // Read once, so the suggested file name and the time in the request agree.
  const Timestamp time = LocalNow();
  const std::optional<QString> path = ChooseBackupPath(BackupFile::kSave, QString::fromStdString(DefaultBackupName(time)));
  if (!path) return;
  // Remembered as soon as a path is chosen, so the next dialog opens here even if this save is
  // refused below.
  saveFolder_ = QFileInfo(*path).absolutePath();
  StateSaveRequest request;
  request.path = QFile::encodeName(*path).toStdString();
  request.time = time;
  // Refused before the analyzer is touched, not after a whole transfer.
  if (const Result<void> writable = CheckWritable(request.path); !writable) {
    ShowMessage(MessageKind::kFailure, writable.failure().text, writable.failure().cause);
    return;
  }
  // The job works on its own copy of the request, since this function may return before the job
  // runs; mutable lets it fill in the address from the fields.
  RunWithFields(kSaveCommand, [request](const Fields& fields, JobContext& c) mutable {
    request.address = fields.gpibAddress;
    c.result = SaveAnalyzerState(c.analyzer, request, c.messages, &c.job).line;
  });
}

// Choose, read, confirm, run: each step can end the command, and the analyzer is reached in the
// last one.
void CQuorlinDlg::RestoreStateBackup() {
  if (!CanStartCommand()) return;
  const std::optional<QString> path = ChooseBackupPath(BackupFile::kOpen, QString());
  if (!path) return;
  saveFolder_ = QFileInfo(*path).absolutePath();
  StateRestoreRequest request;
  request.path = QFile::encodeName(*path).toStdString();
  // The whole file is checked before anything goes to the analyzer.
  Result<Backup> read = ReadBackupFile(request.path);
  if (!read) {
    ShowMessage(MessageKind::kFailure, read.failure().text, read.failure().cause);
    return;
  }
  request.backup = std::move(*read);
  QString details;
  // Each summary line ends in a newline, so the newline that opens the warning below leaves a
  // blank line between them.
  for (const std::string& line : RestoreSummary(request.backup)) details += QString::fromStdString(line) + '\n';
  details += QStringLiteral("\nThe analyzer's present state and calibration are replaced.");
  if (!Confirm(QStringLiteral("Restore the state and calibration saved in %1?").arg(*path), details)) return;
  RunRestore(std::move(request));
}

// Runs the restore as a job and, when the outcome is kForeign and the user agrees, runs it again
// with force set. The job and the follow-up share the outcome through a shared_ptr, because both
// can outlive this call.
void CQuorlinDlg::RunRestore(StateRestoreRequest request) {
  auto outcome = std::make_shared<StateRestoreOutcome>();
  RunWithFields(
      kRestoreCommand,
      [request, outcome](const Fields& fields, JobContext& c) mutable {
        request.address = fields.gpibAddress;
        *outcome = RestoreAnalyzerState(c.analyzer, request, c.messages, &c.job);
        // Shown as the command's result, and used again as the details of the question below.
        c.result = outcome->line;
      },
      [this, request, outcome]() mutable {
        if (outcome->result != StateRestoreResult::kForeign) return;
        if (!Confirm(QStringLiteral("Restore the backup onto an analyzer of another model?"),
                     QString::fromStdString(outcome->line)))
          return;
        // Set on the follow-up's own copy of the request. The address the job filled in is not in
        // this copy; the second run takes it from the fields again.
        request.force = true;
        // Once the finished job has let go of the runner.
        QTimer::singleShot(0, this, [this, request = std::move(request)]() mutable { RunRestore(std::move(request)); });
      });
}

}  // namespace quorlin::ui
