// The state of every control that the engine changes: the four port rows (result text, the
// reason a port gave no modem, the check box), the three buttons, the column heading Label6, the
// progress bar with its label, and the event log. The window and the terminal front end both
// draw this model and hand the user's clicks to it; neither keeps a copy of its own.
//
// Texts are std::string holding Windows-1252 bytes, as everywhere in the engine; the front ends
// convert them when they draw. Qt Core only.
#pragma once

#include <QObject>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "modem/run_state.h"

namespace zan {

class ControlsModel : public QObject {
  Q_OBJECT

 public:
  static constexpr int kRows = 4;

  // run_state is read by UpdateFlashButton (SequencerState); it must outlive the model.
  explicit ControlsModel(const RunState& run_state, QObject* parent = nullptr);

  // ---- Port rows, n = 1 to 4 (any other n is ignored by the setters, empty/false for getters).
  const std::string& RowText(int n) const;
  // Why the port gave no modem (empty when there is nothing to tell), for the row's tool tip and
  // the terminal's port table.
  const std::string& RowReason(int n) const;
  // Sets the result text and, with it, the reason (which a new text always replaces).
  void SetRowText(int n, const std::string& text, const std::string& reason = std::string());
  void SetRowReason(int n, const std::string& reason);

  bool Ticked(int n) const;
  bool BoxEnabled(int n) const;
  // A program-made change of the ticked state. When the state really changes, the box's click
  // event runs (CheckBoxClick), exactly as for the user's click.
  void SetTicked(int n, bool ticked);
  // The user's click on box n: an enabled box toggles (and its click event runs); a disabled box
  // ignores it. Returns whether the box toggled.
  bool UserClick(int n);
  void SetBoxEnabled(int n, bool enabled);
  void SetAllBoxesEnabled(bool enabled);
  // Unticks boxes 1, 2, 3, 4 in that order; each change runs that box's click event.
  void UntickAll();
  // The highest-numbered ticked box, 0 when none is ticked.
  int HighestTicked() const;

  // The click event of box n. It runs on every change of the box's ticked state: when the box is
  // now ticked, the other boxes are unticked in the order 1, 2, 3, 4 (each such change runs its
  // own click event); then UpdateFlashButton.
  void CheckBoxClick(int n);
  // FLASH! is enabled when a box is ticked and the scan is over (ScanIsOver).
  void UpdateFlashButton();

  // ---- Buttons: FLASH! (Button2), Start Over (Button4), Quit (Button1).
  bool FlashEnabled() const { return flash_enabled_; }
  bool StartOverEnabled() const { return start_over_enabled_; }
  bool QuitEnabled() const { return quit_enabled_; }
  void SetFlashEnabled(bool enabled);
  void SetStartOverEnabled(bool enabled);
  void SetQuitEnabled(bool enabled);

  // ---- The caption of the column heading Label6: "Modem Type Installed" until the Italian
  // language column (4) is applied; nothing sets the English caption back.
  static constexpr char kItalianLabel6[] = "Tipi Di Modem Installato";
  const std::string& Label6Caption() const { return label6_caption_; }
  void SetLabel6Caption(const std::string& caption);
  void ApplyLanguage(int language_index);
  // The language column last applied (1 to 5), 1 before.
  int Language() const { return language_index_; }

  // ---- The progress bar Gauge1 and its label Label9, shown and hidden together.
  bool ProgressVisible() const { return progress_visible_; }
  void SetProgressVisible(bool visible);
  std::int64_t GaugeMax() const { return gauge_max_; }
  std::int64_t GaugeProgress() const { return gauge_progress_; }
  // The whole percentage done, rounded down; 0 when the maximum is 0.
  int GaugePercent() const;
  // A negative maximum counts as 0. The progress is kept within 0 and the maximum.
  void SetGaugeMax(std::int64_t max_value);
  void SetGaugeProgress(std::int64_t progress);
  void AddGaugeProgress(std::int64_t amount);

  // ---- The event log: the lines in the order they were written.
  const std::vector<std::string>& LogLines() const { return log_; }
  void LogEvent(const std::string& text);
  void ClearLog();

 signals:
  // Row n's text, reason, ticked or enabled state changed.
  void rowChanged(int n);
  // Box n's click event ran (after its ticked state changed, before the rule's own changes).
  void checkBoxClicked(int n);
  void buttonsChanged();
  void label6Changed();
  void progressVisibleChanged();
  void gaugeChanged();
  // Line index of LogLines() was appended.
  void logLineAdded(int index);
  void logCleared();

 private:
  struct Row {
    std::string text;
    std::string reason;
    bool ticked = false;
    bool enabled = false;
  };
  static bool ValidRow(int n) { return n >= 1 && n <= kRows; }

  const RunState& run_state_;
  std::array<Row, kRows + 1> rows_{};  // index 0 unused
  bool flash_enabled_ = false;
  bool start_over_enabled_ = false;
  bool quit_enabled_ = true;
  std::string label6_caption_ = "Modem Type Installed";
  int language_index_ = 1;
  bool progress_visible_ = false;
  std::int64_t gauge_max_ = 100;
  std::int64_t gauge_progress_ = 0;
  std::vector<std::string> log_;
};

}  // namespace zan
