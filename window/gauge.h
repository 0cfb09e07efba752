// A horizontal progress gauge: a single black border, the background, the part done filled in the
// fore colour, and the whole percentage done as text in the middle.
#pragma once

#include <QColor>
#include <QWidget>

#include <cstdint>

namespace zan {

class Gauge : public QWidget {
  Q_OBJECT

 public:
  explicit Gauge(QWidget* parent = nullptr);

  std::int64_t MaxValue() const { return max_value_; }
  std::int64_t Progress() const { return progress_; }
  // A negative maximum counts as 0; the progress is kept within 0 and the maximum.
  void SetMaxValue(std::int64_t max_value);
  void SetProgress(std::int64_t progress);
  // The whole percentage done, rounded down; 0 when the maximum is 0.
  int PercentDone() const;
  // The text drawn in the middle ("42%").
  QString Text() const;

  QColor ForeColor() const { return fore_color_; }
  QColor BackColor() const { return back_color_; }
  void SetForeColor(const QColor& color);
  void SetBackColor(const QColor& color);
  // The percentage's colour: black or white, whichever reads better on both the part done and
  // the rest, whatever the palette.
  QColor TextColor() const;

  QSize sizeHint() const override { return {100, 22}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::int64_t max_value_ = 100;
  std::int64_t progress_ = 0;
  QColor fore_color_ = Qt::black;
  QColor back_color_ = Qt::white;
};

}  // namespace zan
