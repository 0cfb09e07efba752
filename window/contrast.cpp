#include "window/contrast.h"

#include <algorithm>
#include <cmath>

namespace zan {

namespace {

double Linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

QColor Mix(const QColor& from, const QColor& to, double share) {
  const auto channel = [share](int a, int b) {
    return static_cast<int>(std::lround(a + (b - a) * share));
  };
  const QColor f = from.toRgb();
  const QColor t = to.toRgb();
  return {channel(f.red(), t.red()), channel(f.green(), t.green()), channel(f.blue(), t.blue())};
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsDark(const QColor& background) {
  return Luminance(background) < 0.18;
}

QColor ReadableOn(const QColor& wanted, const QColor& background, double ratio) {
  if (ContrastRatio(wanted, background) >= ratio) {
    return wanted;
  }
  const QColor end = IsDark(background) ? QColor(Qt::white) : QColor(Qt::black);
  for (int step = 1; step <= 100; ++step) {
    const QColor mixed = Mix(wanted, end, step / 100.0);
    if (ContrastRatio(mixed, background) >= ratio) {
      return mixed;
    }
  }
  return end;
}

QColor TextOnBoth(const QColor& first, const QColor& second) {
  const QColor black(Qt::black);
  const QColor white(Qt::white);
  const double on_black = std::min(ContrastRatio(black, first), ContrastRatio(black, second));
  const double on_white = std::min(ContrastRatio(white, first), ContrastRatio(white, second));
  return on_black >= on_white ? black : white;
}

}  // namespace zan
