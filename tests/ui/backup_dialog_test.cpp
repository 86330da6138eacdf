// The context menu's "Save state and calibration..." and "Restore state and
// calibration...": file dialogs, the confirmation naming the file's
// analyzer, date and calibration, the jobs' status lines, a stop part-way,
// and a backup of another model restored only when confirmed again.

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backup/backup_reader.h"
#include "backup/backup_writer.h"
#include "gpib/cancel_bus.h"
#include "gpib/stop_signal.h"
#include "modal_script.h"
#include "simulator/sim_bus.h"
#include "support/message_log.h"
#include "support/scratch_dir.h"
#include "support/tampering_bus.h"
#include "ui/quorlin_dlg.h"
#include "spin_until.h"

namespace quorlin::test {
namespace {

using ui::CQuorlinDlg;

// The dialog on a simulated analyzer with a full two-port calibration, the
// user's state on it, through a bus that records and can tamper.
struct Bench {
  // The dialog already exists when this body runs, since the members are built first. The body
  // then gives the simulator its calibration and settings and connects the dialog to the log and
  // to a path chooser that stands in for the file dialogs.
  Bench() {
    sim::SimOptions options;
    std::string error;
    EXPECT_TRUE(sim::SimBus::ParseOptions("cal=full2", options, error)) << error;
    sim::SimBus::ApplyOptions(options, sim.analyzer());
    sim.analyzer().Receive("IFBW 1000;SMOOON;");
    dlg->SetMessageSink(log.Sink());
    dlg->SetBackupPathChooser([this](CQuorlinDlg::BackupFile use, const QString& defaultName) -> std::optional<QString> {
      // Records the use and the suggested name, so tests can check what the dialog proposed. A
      // restore reads the file just saved unless restoreFrom names another.
      asked.push_back({use, defaultName});
      if (use == CQuorlinDlg::BackupFile::kSave) return QString::fromStdString(path);
      return QString::fromStdString(restoreFrom.empty() ? path : restoreFrom);
    });
    dlg->show();
  }
  // Null when no calibration is in effect. Ask again after a preset or a restore instead of
  // keeping the pointer.
  const sim::CalSet* active() { return sim.analyzer().calibration().InEffect(); }

  // The order of these members matters: the dialog talks to cancel, which passes calls to bus and
  // then to sim, so each must be built before its user and destroyed after it. Likewise path needs
  // dir.
  sim::SimBus sim;
  TamperingBus bus{sim};
  // Shared by the cancelling bus and by a tampering rule, which lets a test request a stop at a
  // chosen command.
  gpib::StopSignal stop;
  gpib::CancelBus cancel{bus, stop};
  MessageLog log;
  std::unique_ptr<CQuorlinDlg> dlg = std::make_unique<CQuorlinDlg>(cancel);
  ScratchDir dir;
  std::string path = dir / "bench.qbk";
  std::string restoreFrom;
  std::vector<std::pair<CQuorlinDlg::BackupFile, QString>> asked;
};

// Picks the entry from the window's context menu.
auto Pick(const QString& entry) {
  // Returns a handler for ModalScript. It closes the menu before triggering the action, so the
  // popup is gone when the action opens a dialog of its own.
  return [entry](QMenu* menu) {
    QAction* chosen = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == entry) chosen = a;
    EXPECT_NE(chosen, nullptr) << entry.toStdString();
    EXPECT_TRUE(chosen && chosen->isEnabled());
    menu->close();
    // The EXPECT checks above do not end the function, so a missing entry has to be tested for
    // again here.
    if (chosen) chosen->trigger();
  };
}

const QString kSaveEntry = QStringLiteral("Save state and calibration...");
const QString kRestoreEntry = QStringLiteral("Restore state and calibration...");

void RightClick(CQuorlinDlg& dlg) {
  // sendEvent returns after the event has been handled, so a test has to queue its script steps
  // before calling this.
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), dlg.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&dlg, &click);
}

struct Question {
  QString text;
  QString details;
  QMessageBox::StandardButtons buttons;
};

// Holds a reference to seen, which must outlive the script. The texts are copied before the click,
// because the click closes the box.
auto Answer(Question& seen, QMessageBox::StandardButton answer) {
  return [&seen, answer](QMessageBox* box) {
    seen = {box->text(), box->informativeText(), box->standardButtons()};
    box->button(answer)->click();
  };
}

// Saves to b.path through the menu and waits for the job, so the file is complete when the caller
// goes on.
void Save(Bench& b) {
  ModalScript script;
  script.Then<QMenu>(Pick(kSaveEntry));
  RightClick(*b.dlg);
  b.dlg->WaitForJob();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join(' ').toStdString();
}

TEST(BackupEntries, SaveThenRestoreAfterAPreset) {
  Bench b;
  Save(b);
  EXPECT_EQ(b.dlg->statusText().toStdString(),
            "wrote " + b.path + ": the learn string and the full two-port calibration (12 error-term arrays of 201 points)");
  ASSERT_EQ(b.asked.size(), 1u);
  EXPECT_TRUE(b.asked[0].second.startsWith(QStringLiteral("QVX_STATE_"))) << b.asked[0].second.toStdString();
  EXPECT_TRUE(b.asked[0].second.endsWith(QStringLiteral(".qbk")));
  const Result<Backup> saved = ReadBackupFile(b.path);
  ASSERT_TRUE(saved);
  // A copy, so the preset below does not change what the restored settings are compared with.
  const sim::Settings state = b.sim.analyzer().settings();

  b.sim.analyzer().Preset();
  // Without this a calibration that survived the preset would make the final check pass even if
  // the restore did nothing.
  ASSERT_EQ(b.active(), nullptr);
  Question question;
  ModalScript script;
  script.Then<QMenu>(Pick(kRestoreEntry)).Then<QMessageBox>(Answer(question, QMessageBox::Yes));
  RightClick(*b.dlg);
  b.dlg->WaitForJob();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join(' ').toStdString();
  EXPECT_EQ(question.text.toStdString(), "Restore the state and calibration saved in " + b.path + "?");
  EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No);
  for (const std::string& line : {std::string("analyzer: QUORLIN SIMULATED VNA,SIM-2P,0001,1.0.0.1"),
                                  "date: " + Iso8601(saved->time),
                                  std::string("calibration: full two-port (CALIFUL2), 12 error-term arrays of 201 points")})
    EXPECT_TRUE(question.details.contains(QString::fromStdString(line))) << question.details.toStdString();
  EXPECT_EQ(b.dlg->statusText().toStdString(),
            "restored " + b.path +
                ": the learn string and the full two-port calibration (12 error-term arrays of 201 points); active "
                "calibration: full two-port, correction on");
  EXPECT_NE(b.active(), nullptr);
  EXPECT_EQ(b.sim.analyzer().settings(), state);
  EXPECT_TRUE(b.log.messages.empty()) << b.log.messages.front().second;
}

// No at the confirmation, a damaged file and a cancelled file dialog send nothing.
TEST(BackupEntries, NothingIsSentWithoutAWholeFileAndAYes) {
  Bench b;
  Save(b);
  const std::string bytes = ReadWholeFile(b.path);
  b.restoreFrom = b.dir.Write("cut.qbk", bytes.substr(0, bytes.size() / 2));
  // Counted after the save, whose own traffic is not in question. The total is compared once at
  // the end, so the three refusals below must together add no bus call.
  const std::size_t calls = b.bus.calls().size();
  {
    ModalScript script;
    script.Then<QMenu>(Pick(kRestoreEntry));
    RightClick(*b.dlg);
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join(' ').toStdString();
    ASSERT_EQ(b.log.Failures(), std::vector<std::string>{"not a usable backup: " + b.restoreFrom});
  }
  // The chooser falls back to the whole file, so the restore now gets as far as the question,
  // which is answered No.
  b.restoreFrom.clear();
  {
    Question question;
    ModalScript script;
    script.Then<QMenu>(Pick(kRestoreEntry)).Then<QMessageBox>(Answer(question, QMessageBox::No));
    RightClick(*b.dlg);
    EXPECT_TRUE(script.done());
    EXPECT_FALSE(b.dlg->busy());
  }
  {
    // An empty optional is what the chooser returns for a cancelled file dialog.
    b.dlg->SetBackupPathChooser([](CQuorlinDlg::BackupFile, const QString&) { return std::optional<QString>(); });
    ModalScript script;
    script.Then<QMenu>(Pick(kRestoreEntry));
    RightClick(*b.dlg);
    EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join(' ').toStdString();
  }
  EXPECT_EQ(b.bus.calls().size(), calls);
}

// The real file dialogs: backups are offered and the suffix goes on.
TEST(BackupEntries, TheFileDialogOffersBackups) {
  Bench b;
  // An empty function takes the bench's chooser away, so the dialog opens a real QFileDialog.
  b.dlg->SetBackupPathChooser({});
  QStringList filters;
  ModalScript script;
  script.Then<QMenu>(Pick(kSaveEntry)).Then<QFileDialog>([&](QFileDialog* fd) {
    filters = fd->nameFilters();
    fd->setDirectory(QString::fromStdString(b.dir.path()));
    if (auto* name = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(QStringLiteral("typed"));
    // QFileDialog declares accept() protected while it is public in QDialog. The call is virtual,
    // so the file dialog's own version still runs.
    static_cast<QDialog*>(fd)->accept();
  });
  RightClick(*b.dlg);
  b.dlg->WaitForJob();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(filters, QStringList{QStringLiteral("Quorlin backup (*.qbk)")});
  EXPECT_TRUE(ReadBackupFile(b.dir / "typed.qbk")) << b.dlg->statusText().toStdString();
}

// A stop lets the array under way finish; the status line says what is active.
TEST(BackupEntries, AStopDuringARestoreSaysWhatIsActive) {
  Bench b;
  Save(b);
  b.sim.analyzer().Preset();
  // Requests the stop when the fifth calibration array is sent. That array still completes, which
  // is why the status reads "after array 5 of 12", and with the set incomplete no calibration
  // becomes active.
  b.bus.Add({"INPUCALC05;", 1, TamperingBus::Change::kRequestStop, 0, &b.stop});
  Question question;
  ModalScript script;
  script.Then<QMenu>(Pick(kRestoreEntry)).Then<QMessageBox>(Answer(question, QMessageBox::Yes));
  RightClick(*b.dlg);
  b.dlg->WaitForJob();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(b.dlg->statusText().toStdString(),
            "learn string restored; calibration not restored: stopped after array 5 of 12; active calibration: none");
  EXPECT_EQ(b.active(), nullptr);
  EXPECT_FALSE(b.sim.analyzer().remote());
  EXPECT_TRUE(b.log.messages.empty()) << "after a stop the status line tells, not a box";
}

TEST(BackupEntries, AnotherModelIsRestoredOnlyWhenConfirmedAgain) {
  Bench b;
  Save(b);
  Backup foreign = *ReadBackupFile(b.path);
  // Everything else stays as saved, so the identification alone causes the refusal. Its second
  // comma-separated field, VNA-9, is the model the message names.
  foreign.identification = "ACME NETWORK ANALYZER,VNA-9,17,2.0";
  b.restoreFrom = b.dir.Write("foreign.qbk", LayOutBackup(foreign));
  b.sim.analyzer().Preset();
  // No comes first: it must leave the analyzer without a calibration, so the Yes pass starts from
  // the same preset state.
  for (const QMessageBox::StandardButton again : {QMessageBox::No, QMessageBox::Yes}) {
    SCOPED_TRACE(again == QMessageBox::Yes ? "restored anyway" : "not restored");
    b.log.Clear();
    Question first, second;
    ModalScript script;
    script.Then<QMenu>(Pick(kRestoreEntry))
        .Then<QMessageBox>(Answer(first, QMessageBox::Yes))
        .Then<QMessageBox>(Answer(second, again));
    RightClick(*b.dlg);
    // Two boxes have to be answered here, so events are processed until the script has finished
    // and the dialog is idle.
    ASSERT_TRUE(SpinUntil([&] { return script.done() && !b.dlg->busy(); }));
    EXPECT_TRUE(first.details.contains(QStringLiteral("analyzer: ACME NETWORK ANALYZER,VNA-9,17,2.0")));
    const std::string refused = "nothing restored: the backup is of a VNA-9, the analyzer at address 16 is a SIM-2P";
    EXPECT_EQ(b.log.Failures(), std::vector<std::string>{refused});
    EXPECT_EQ(second.text.toStdString(), "Restore the backup onto an analyzer of another model?");
    EXPECT_EQ(second.details.toStdString(), refused);
    if (again == QMessageBox::Yes) {
      // The second Yes leads to a restore of its own, so its status line is awaited before the
      // calibration is checked.
      ASSERT_TRUE(SpinUntil([&] { return b.dlg->statusText().startsWith(QStringLiteral("restored")); }))
          << b.dlg->statusText().toStdString();
      b.dlg->WaitForJob();
      EXPECT_NE(b.active(), nullptr);
    } else {
      EXPECT_EQ(b.dlg->statusText().toStdString(), refused);
      EXPECT_EQ(b.active(), nullptr);
    }
    EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join(' ').toStdString();
  }
}

}  // namespace
}  // namespace quorlin::test
