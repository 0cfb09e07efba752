/*
 * Keeps a clamped progress value and paints it as a bar; the setters only store state and schedule
 * a repaint, and paintEvent works out the filled width and text from that state.
 */
#include "window/gauge.h"

#include <QPainter>

#include <algorithm>

#include "window/contrast.h"

namespace zan {

Gauge::Gauge(QWidget* parent) : QWidget(parent) {}

void Gauge::SetMaxValue(std::int64_t max_value) {
  max_value_ = std::max<std::int64_t>(max_value, 0);
  progress_ = std::min(progress_, max_value_);
  update();
}

void Gauge::SetProgress(std::int64_t progress) {
  // Clamps against the maximum in force now, so a larger maximum must be set first: with 100, a
  // progress of 500 is stored as 100.
  progress = std::clamp<std::int64_t>(progress, 0, max_value_);
  if (progress != progress_) {
    progress_ = progress;
    update();
  }
}

int Gauge::PercentDone() const {
  // Multiplying before the integer division keeps the fraction: 1 of 3 gives 100 / 3 = 33, not 0.
  return max_value_ > 0 ? static_cast<int>(progress_ * 100 / max_value_) : 0;
}

QString Gauge::Text() const {
  return QStringLiteral("%1%").arg(PercentDone());
}

QColor Gauge::TextColor() const {
  return TextOnBoth(fore_color_, back_color_);
}

void Gauge::SetForeColor(const QColor& color) {
  fore_color_ = color;
  update();
}

void Gauge::SetBackColor(const QColor& color) {
  back_color_ = color;
  update();
}

void Gauge::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QRect outer = rect();
  painter.fillRect(outer, Qt::black);  // the single border
  const QRect inner = outer.adjusted(1, 1, -1, -1);
  painter.fillRect(inner, back_color_);
  if (max_value_ > 0 && progress_ > 0) {
    const auto filled = static_cast<int>(progress_ * inner.width() / max_value_);
    painter.fillRect(QRect(inner.left(), inner.top(), filled, inner.height()), fore_color_);
  }
  // Drawn last, or the fills would cover the text.
  painter.setPen(TextColor());
  painter.drawText(inner, Qt::AlignCenter, Text());
}

}  // namespace zan
