#include "engine/controls_model.h"

#include <algorithm>

#include "engine/step.h"

namespace zan {

namespace {
const std::string kEmpty;
}  // namespace

ControlsModel::ControlsModel(const RunState& run_state, QObject* parent)
    : QObject(parent), run_state_(run_state) {}

const std::string& ControlsModel::RowText(int n) const {
  return ValidRow(n) ? rows_[n].text : kEmpty;
}

const std::string& ControlsModel::RowReason(int n) const {
  return ValidRow(n) ? rows_[n].reason : kEmpty;
}

void ControlsModel::SetRowText(int n, const std::string& text, const std::string& reason) {
  if (!ValidRow(n)) {
    return;
  }
  Row& row = rows_[n];
  if (row.text == text && row.reason == reason) {
    return;
  }
  row.text = text;
  row.reason = reason;
  emit rowChanged(n);
}

void ControlsModel::SetRowReason(int n, const std::string& reason) {
  if (!ValidRow(n) || rows_[n].reason == reason) {
    return;
  }
  rows_[n].reason = reason;
  emit rowChanged(n);
}

bool ControlsModel::Ticked(int n) const {
  return ValidRow(n) && rows_[n].ticked;
}

bool ControlsModel::BoxEnabled(int n) const {
  return ValidRow(n) && rows_[n].enabled;
}

void ControlsModel::SetTicked(int n, bool ticked) {
  if (!ValidRow(n) || rows_[n].ticked == ticked) {
    return;
  }
  rows_[n].ticked = ticked;
  emit rowChanged(n);
  CheckBoxClick(n);
}

bool ControlsModel::UserClick(int n) {
  if (!BoxEnabled(n)) {
    return false;
  }
  SetTicked(n, !rows_[n].ticked);
  return true;
}

void ControlsModel::SetBoxEnabled(int n, bool enabled) {
  if (!ValidRow(n) || rows_[n].enabled == enabled) {
    return;
  }
  rows_[n].enabled = enabled;
  emit rowChanged(n);
}

void ControlsModel::SetAllBoxesEnabled(bool enabled) {
  for (int n = 1; n <= kRows; ++n) {
    SetBoxEnabled(n, enabled);
  }
}

void ControlsModel::UntickAll() {
  for (int n = 1; n <= kRows; ++n) {
    SetTicked(n, false);
  }
}

int ControlsModel::HighestTicked() const {
  int highest = 0;
  for (int n = 1; n <= kRows; ++n) {
    if (rows_[n].ticked) {
      highest = n;
    }
  }
  return highest;
}

void ControlsModel::CheckBoxClick(int n) {
  if (!ValidRow(n)) {
    return;
  }
  emit checkBoxClicked(n);
  if (rows_[n].ticked) {
    for (int other = 1; other <= kRows; ++other) {
      if (other != n) {
        SetTicked(other, false);
      }
    }
  }
  UpdateFlashButton();
}

void ControlsModel::UpdateFlashButton() {
  bool any_ticked = false;
  for (int n = 1; n <= kRows; ++n) {
    any_ticked = any_ticked || rows_[n].ticked;
  }
  SetFlashEnabled(any_ticked && ScanIsOver(run_state_.SequencerState));
}

void ControlsModel::SetFlashEnabled(bool enabled) {
  if (flash_enabled_ != enabled) {
    flash_enabled_ = enabled;
    emit buttonsChanged();
  }
}

void ControlsModel::SetStartOverEnabled(bool enabled) {
  if (start_over_enabled_ != enabled) {
    start_over_enabled_ = enabled;
    emit buttonsChanged();
  }
}

void ControlsModel::SetQuitEnabled(bool enabled) {
  if (quit_enabled_ != enabled) {
    quit_enabled_ = enabled;
    emit buttonsChanged();
  }
}

void ControlsModel::ApplyLanguage(int language_index) {
  language_index_ = language_index;
  if (language_index == 4) {
    SetLabel6Caption(kItalianLabel6);
  }
}

void ControlsModel::SetLabel6Caption(const std::string& caption) {
  if (label6_caption_ != caption) {
    label6_caption_ = caption;
    emit label6Changed();
  }
}

void ControlsModel::SetProgressVisible(bool visible) {
  if (progress_visible_ != visible) {
    progress_visible_ = visible;
    emit progressVisibleChanged();
  }
}

int ControlsModel::GaugePercent() const {
  if (gauge_max_ <= 0) {
    return 0;
  }
  return static_cast<int>(gauge_progress_ * 100 / gauge_max_);
}

void ControlsModel::SetGaugeMax(std::int64_t max_value) {
  max_value = std::max<std::int64_t>(max_value, 0);
  const std::int64_t progress = std::min(gauge_progress_, max_value);
  if (max_value != gauge_max_ || progress != gauge_progress_) {
    gauge_max_ = max_value;
    gauge_progress_ = progress;
    emit gaugeChanged();
  }
}

void ControlsModel::SetGaugeProgress(std::int64_t progress) {
  progress = std::clamp<std::int64_t>(progress, 0, gauge_max_);
  if (progress != gauge_progress_) {
    gauge_progress_ = progress;
    emit gaugeChanged();
  }
}

void ControlsModel::AddGaugeProgress(std::int64_t amount) {
  // Kept within the range before adding, so that no sum can overflow.
  amount = std::clamp<std::int64_t>(amount, -gauge_max_, gauge_max_);
  SetGaugeProgress(gauge_progress_ + amount);
}

void ControlsModel::LogEvent(const std::string& text) {
  log_.push_back(text);
  emit logLineAdded(static_cast<int>(log_.size()) - 1);
}

void ControlsModel::ClearLog() {
  if (log_.empty()) {
    return;
  }
  log_.clear();
  emit logCleared();
}

}  // namespace zan
