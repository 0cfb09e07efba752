// The verdict strip: at the end of a flash run, where the gauge was, the run's outcome as an
// icon, a word and a colour, with the sentence the terminal closes with. Screen readers find it
// as a status with that text. It shows until Clear (Start Over).
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include "engine/run_outcome.h"

class QLabel;

namespace zan {

class VerdictStrip : public QWidget {
  Q_OBJECT

 public:
  // How the outcome looks: it decides the icon and the colour.
  enum class Tone : std::uint8_t { kNone, kGood, kNeutral, kBad, kWarning };

  explicit VerdictStrip(QWidget* parent = nullptr);

  void Show(const RunOutcome& outcome);
  void Clear();

  Tone CurrentTone() const { return tone_; }
  QString Word() const;
  QString Sentence() const;
  QString Glyph() const;
  // The strip's background and the colour of its texts, as painted on the current palette.
  QColor Background() const { return background_; }
  QColor Foreground() const { return foreground_; }

  static Tone ToneOf(OutcomeKind kind);
  static QString WordOf(OutcomeKind kind);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ApplyColours();

  Tone tone_ = Tone::kNone;
  QColor background_;
  QColor foreground_;
  QLabel* glyph_ = nullptr;
  QLabel* word_ = nullptr;
  QLabel* sentence_ = nullptr;
};

}  // namespace zan
