// What the dialog remembers between runs, through QSettings in a scratch
// configuration folder.

#include <QCheckBox>
#include <QLineEdit>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "simulator/sim_bus.h"
#include "support/scratch_dir.h"
#include "ui/dialog_template.h"
#include "ui/quorlin_dlg.h"
#include "ui/remembered_settings.h"

namespace quorlin::test {
namespace {

using ui::RememberedSettings;

// Points the user's settings at a fresh folder for one test.
class SettingsFolder {
 public:
  // The member dir_ exists before this body runs, so its path is ready to use. setPath acts on the
  // whole process and nothing here undoes it, so a later test that opens the settings needs a
  // SettingsFolder of its own.
  SettingsFolder() { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(dir_.path())); }
  const ScratchDir& dir() const { return dir_; }

 private:
  ScratchDir dir_;
};

// Compares field by field, so a field added to RememberedSettings must be added here too, or its
// loss between two runs goes unnoticed.
void ExpectSame(const RememberedSettings& a, const RememberedSettings& b) {
  EXPECT_EQ(a.gpibAddress, b.gpibAddress);
  EXPECT_EQ(a.userInfo, b.userInfo);
  EXPECT_EQ(a.useForm5, b.useForm5);
  EXPECT_EQ(a.displaySettings, b.displaySettings);
  EXPECT_EQ(a.saveFolder.toStdString(), b.saveFolder.toStdString());
  EXPECT_EQ(a.bus, b.bus);
}

TEST(RememberedSettings, FirstRunStartsWithTheInitialValues) {
  SettingsFolder folder;
  const RememberedSettings r = ui::LoadRememberedSettings(*ui::OpenUserSettings());
  EXPECT_EQ(r.gpibAddress, 16);
  EXPECT_EQ(r.userInfo, "I'm lazy");
  EXPECT_FALSE(r.useForm5);
  EXPECT_FALSE(r.displaySettings);
  EXPECT_TRUE(r.saveFolder.isEmpty());
  EXPECT_TRUE(r.bus.empty());
}

TEST(RememberedSettings, WhatTheDialogEndsWithIsWhatTheNextRunStartsWith) {
  SettingsFolder folder;
  sim::SimBus bus;
  RememberedSettings typed;
  {
    auto dlg = std::make_unique<ui::CQuorlinDlg>(bus);
    dlg->Restore(ui::LoadRememberedSettings(*ui::OpenUserSettings()));
    // The user types and ticks, without pressing a command.
    qobject_cast<QLineEdit*>(ui::FindControl(*dlg, ui::IDC_GPIB_ADDR))->setText(" 7 ");
    qobject_cast<QLineEdit*>(ui::FindControl(*dlg, ui::IDC_USER_INFO))->setText("DUT 4, ünïcode, \"quoted\"; a=b");
    qobject_cast<QCheckBox*>(ui::FindControl(*dlg, ui::IDC_USE_FORM5))->setChecked(true);
    qobject_cast<QCheckBox*>(ui::FindControl(*dlg, ui::IDC_DISPLAY_SETTINGS))->setChecked(true);
    // Read from the controls: the spaces around " 7 " are dropped and the address becomes 7. The
    // folder and the bus were not typed into a control here, so they are set in the struct and
    // must survive Restore and the second Remembered.
    typed = dlg->Remembered();
    typed.saveFolder = QString::fromStdString(folder.dir().path());
    typed.bus = "prologix-tcp:bench-adapter:1234,settle_ms=5";
    dlg->Restore(typed);
    ui::SaveRememberedSettings(*ui::OpenUserSettings(), dlg->Remembered());
  }
  EXPECT_EQ(typed.gpibAddress, 7);
  EXPECT_EQ(typed.userInfo, "DUT 4, ünïcode, \"quoted\"; a=b");

  const RememberedSettings next = ui::LoadRememberedSettings(*ui::OpenUserSettings());
  ExpectSame(next, typed);
  // A second dialog stands for the next run: the loaded values must reach its controls and come
  // back out of them unchanged.
  auto dlg = std::make_unique<ui::CQuorlinDlg>(bus);
  dlg->Restore(next);
  EXPECT_EQ(qobject_cast<QLineEdit*>(ui::FindControl(*dlg, ui::IDC_GPIB_ADDR))->text().toStdString(), "7");
  EXPECT_TRUE(qobject_cast<QCheckBox*>(ui::FindControl(*dlg, ui::IDC_USE_FORM5))->isChecked());
  ExpectSame(dlg->Remembered(), typed);
}

TEST(RememberedSettings, AnAddressThatIsNoIntegerKeepsTheLastGoodOne) {
  sim::SimBus bus;
  auto dlg = std::make_unique<ui::CQuorlinDlg>(bus);
  RememberedSettings r;
  r.gpibAddress = 9;
  dlg->Restore(r);
  // "abc" gives no number, so Remembered falls back on the 9 that Restore brought in, not on the
  // initial 16.
  qobject_cast<QLineEdit*>(ui::FindControl(*dlg, ui::IDC_GPIB_ADDR))->setText("abc");
  EXPECT_EQ(dlg->Remembered().gpibAddress, 9);
}

TEST(RememberedSettings, UnreadableValuesInAHandEditedFileKeepTheirInitialValues) {
  SettingsFolder folder;
  {
    // The path must be the file OpenUserSettings opens below the scratch folder. The block ends
    // before the load because the QSettings destructor writes the values out.
    QSettings s(QString::fromStdString(folder.dir() / "Quorlin/quorlin.ini"), QSettings::IniFormat);
    s.setValue("address", "sixteen");
    s.setValue("useForm5", "yes please");
    s.setValue("displaySettings", "true");
  }
  // Each key is judged alone: two bad values do not spoil the good "true", and the absent user
  // info gets its initial text.
  const RememberedSettings r = ui::LoadRememberedSettings(*ui::OpenUserSettings());
  EXPECT_EQ(r.gpibAddress, 16);
  EXPECT_FALSE(r.useForm5);
  EXPECT_TRUE(r.displaySettings);
  EXPECT_EQ(r.userInfo, "I'm lazy");
}

}  // namespace
}  // namespace quorlin::test
