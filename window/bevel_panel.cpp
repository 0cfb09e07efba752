#include "window/bevel_panel.h"

#include <QPainter>

namespace zan {

namespace {

// One pixel of bevel along the edge of frame: light top and left, dark bottom and right when
// raised, the other way round when lowered.
void DrawBevel(QPainter& painter, const QRect& frame, BevelPanel::Bevel bevel,
               const QPalette& palette) {
  if (bevel == BevelPanel::Bevel::kNone) {
    return;
  }
  const bool raised = bevel == BevelPanel::Bevel::kRaised;
  const QColor top_left = palette.color(raised ? QPalette::Light : QPalette::Dark);
  const QColor bottom_right = palette.color(raised ? QPalette::Dark : QPalette::Light);
  painter.setPen(top_left);
  painter.drawLine(frame.topLeft(), frame.topRight());
  painter.drawLine(frame.topLeft(), frame.bottomLeft());
  painter.setPen(bottom_right);
  painter.drawLine(frame.bottomLeft(), frame.bottomRight());
  painter.drawLine(frame.topRight(), frame.bottomRight());
}

}  // namespace

BevelPanel::BevelPanel(Bevel outer, Bevel inner, QWidget* parent)
    : QWidget(parent), outer_(outer), inner_(inner) {
  setAutoFillBackground(true);
}

void BevelPanel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  QRect frame = rect();
  DrawBevel(painter, frame, outer_, palette());
  if (outer_ != Bevel::kNone) {
    frame.adjust(1, 1, -1, -1);
  }
  DrawBevel(painter, frame, inner_, palette());
}

}  // namespace zan
