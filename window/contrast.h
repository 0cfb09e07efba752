// Colours that stay readable on any palette: the contrast ratio of two colours as the web's
// accessibility guidelines define it, and a text colour moved towards white or black until it
// reaches a ratio against its background.
#pragma once

#include <QColor>

namespace zan {

// The ratio of the two colours' relative luminances, (L1 + 0.05) / (L2 + 0.05), from 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b);

// The ratio every text of the window keeps against what is behind it (level AA).
constexpr double kReadableRatio = 4.5;

// wanted itself when it reaches `ratio` against background; else wanted mixed with white (on a
// dark background) or black (on a light one), as little as reaches it.
QColor ReadableOn(const QColor& wanted, const QColor& background, double ratio = kReadableRatio);

// Black or white, whichever stands out more from the worse of the two backgrounds.
QColor TextOnBoth(const QColor& first, const QColor& second);

// A background darker than middle grey.
bool IsDark(const QColor& background);

}  // namespace zan
