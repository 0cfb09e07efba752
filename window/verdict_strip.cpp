/*
 * Turns a run's outcome into a coloured strip with a glyph, a word and a sentence, and announces
 * it to screen readers. Show derives the tone from the outcome's kind; the tone then picks the
 * glyph and, in ApplyColours, the background, from which the text colour follows. The tone is kept
 * in tone_, so a later palette change can recolour the strip without the outcome. Clear sets it
 * back to kNone, and the strip is hidden in that state.
 */
#include "window/verdict_strip.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QLabel>
#include <QPainter>

#include "window/contrast.h"
#include "window/window_font.h"
#include "window/window_texts.h"

namespace zan {

namespace {

// Screen readers know the strip as a status, named by its word and sentence.
QAccessibleInterface* StripAccessible(const QString& class_name, QObject* object) {
  // The name must match the class name Qt reports, namespace included, so renaming the class or
  // its namespace means changing this string. A null result leaves the object to Qt's other
  // factories.
  if (class_name == QLatin1String("zan::VerdictStrip") && object != nullptr &&
      object->isWidgetType()) {
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::StatusBar);
  }
  return nullptr;
}

// The tints of a light palette and the shades of a dark one, for each tone.
QColor BackgroundOf(VerdictStrip::Tone tone, bool dark) {
  switch (tone) {
    case VerdictStrip::Tone::kGood:
      return dark ? QColor(0x14, 0x4d, 0x1f) : QColor(0xd6, 0xf5, 0xd6);
    case VerdictStrip::Tone::kNeutral:
      return dark ? QColor(0x1c, 0x3a, 0x5e) : QColor(0xdc, 0xe8, 0xf7);
    case VerdictStrip::Tone::kBad:
      return dark ? QColor(0x6b, 0x12, 0x12) : QColor(0xfb, 0xdc, 0xdc);
    case VerdictStrip::Tone::kWarning:
      return dark ? QColor(0x5c, 0x42, 0x05) : QColor(0xfd, 0xef, 0xc8);
    case VerdictStrip::Tone::kNone:
      break;
  }
  // An invalid colour stands for no tint; ApplyColours then uses the window's own background.
  return {};
}

QString GlyphOf(VerdictStrip::Tone tone) {
  switch (tone) {
    case VerdictStrip::Tone::kGood:
      return QStringLiteral("\u2714");  // heavy check mark
    case VerdictStrip::Tone::kNeutral:
      return QStringLiteral("\u2139");  // information source
    case VerdictStrip::Tone::kBad:
      return QStringLiteral("\u2716");  // heavy multiplication x
    case VerdictStrip::Tone::kWarning:
      return QStringLiteral("\u26a0");  // warning sign
    case VerdictStrip::Tone::kNone:
      break;
  }
  return {};
}

}  // namespace

VerdictStrip::VerdictStrip(QWidget* parent) : QWidget(parent) {
  // The static's initializer runs once per process, however many strips are made.
  static const bool installed = []() {
    QAccessible::installFactory(StripAccessible);
    return true;
  }();
  (void)installed;
  setObjectName(QStringLiteral("VerdictStrip"));
  glyph_ = new QLabel(this);
  glyph_->setObjectName(QStringLiteral("VerdictGlyph"));
  glyph_->setFont(WindowFont(18, true));
  glyph_->setAlignment(Qt::AlignCenter);
  glyph_->setGeometry(4, 4, 24, 29);
  word_ = new QLabel(this);
  word_->setObjectName(QStringLiteral("VerdictWord"));
  word_->setFont(WindowFont(13, true));
  word_->setGeometry(30, 2, 84, 37);
  word_->setWordWrap(true);
  sentence_ = new QLabel(this);
  sentence_->setObjectName(QStringLiteral("VerdictSentence"));
  sentence_->setFont(WindowFont(11, false));
  sentence_->setWordWrap(true);
  sentence_->setTextFormat(Qt::PlainText);
  sentence_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (QLabel* label : {glyph_, word_, sentence_}) {
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  hide();
}

// There is no default case, so a compiler can warn when a new kind is left out. A value outside
// the list counts as bad, never as a success.
VerdictStrip::Tone VerdictStrip::ToneOf(OutcomeKind kind) {
  switch (kind) {
    case OutcomeKind::kFlashed:
      return Tone::kGood;
    case OutcomeKind::kUpToDate:
    case OutcomeKind::kNotNeeded:
    case OutcomeKind::kFound:
      return Tone::kNeutral;
    case OutcomeKind::kFailed:
    case OutcomeKind::kIncompatible:
    case OutcomeKind::kError:
      return Tone::kBad;
    case OutcomeKind::kInterrupted:
    case OutcomeKind::kNoModem:
      return Tone::kWarning;
  }
  return Tone::kBad;
}

// The word is finer than the tone: failed, incompatible and error share one colour but have three
// different words.
QString VerdictStrip::WordOf(OutcomeKind kind) {
  switch (kind) {
    case OutcomeKind::kFlashed:
      return texts::WordFlashed();
    case OutcomeKind::kUpToDate:
      return texts::WordUpToDate();
    case OutcomeKind::kNotNeeded:
    case OutcomeKind::kFound:
      return texts::WordNothingToDo();
    case OutcomeKind::kFailed:
      return texts::WordFailed();
    case OutcomeKind::kIncompatible:
      return texts::WordIncompatible();
    case OutcomeKind::kInterrupted:
      return texts::WordInterrupted();
    case OutcomeKind::kNoModem:
      return texts::WordNoModem();
    case OutcomeKind::kError:
      return texts::WordStopped();
  }
  return texts::WordStopped();
}

void VerdictStrip::Show(const RunOutcome& outcome) {
  tone_ = ToneOf(outcome.outcome);
  glyph_->setText(GlyphOf(tone_));
  word_->setText(WordOf(outcome.outcome));
  QString sentence = QString::fromStdString(OutcomeText(outcome));
  // The next step, when there is one, appears only in the tooltip and the accessible description;
  // the label keeps to the sentence.
  if (const std::optional<std::string> next = NextText(outcome)) {
    setToolTip(sentence + QLatin1Char('\n') + QString::fromStdString(*next));
  } else {
    setToolTip(sentence);
  }
  sentence_->setText(sentence);
  sentence_->setToolTip(toolTip());
  // The place is worked out from the strip's present size, so the strip needs its size before
  // Show. At a width of 400 the sentence gets 281 pixels, from 116 up to a margin of 3 at the
  // right.
  sentence_->setGeometry(116, 1, width() - 119, height() - 2);
  // A long sentence takes a smaller letter rather than lose its end.
  sentence_->setFont(WindowFont(11, false));
  // Measured at 11 pixels, which is set anew each time because an earlier outcome may have left
  // 10. There is one step down only; the tooltip holds the whole sentence in either case.
  if (sentence_->heightForWidth(sentence_->width()) > sentence_->height()) {
    sentence_->setFont(WindowFont(10, false));
  }
  // Passing both texts to one arg call fills the places in a single pass, so a percent sign and
  // digit inside the word are not taken for a place.
  setAccessibleName(texts::StripAccessibleName().arg(word_->text(), sentence));
  setAccessibleDescription(toolTip());
  ApplyColours();
  show();
  // Sent last, when the name is set and the strip is shown, so a screen reader that queries the
  // strip on the alert gets the new text.
  QAccessibleEvent named(this, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&named);
  QAccessibleEvent alert(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

void VerdictStrip::Clear() {
  tone_ = Tone::kNone;
  glyph_->clear();
  word_->clear();
  sentence_->clear();
  setToolTip(QString());
  setAccessibleName(QString());
  setAccessibleDescription(QString());
  hide();
}

QString VerdictStrip::Word() const {
  return word_->text();
}

QString VerdictStrip::Sentence() const {
  return sentence_->text();
}

QString VerdictStrip::Glyph() const {
  return glyph_->text();
}

void VerdictStrip::ApplyColours() {
  const QColor behind = parentWidget() != nullptr
                            ? parentWidget()->palette().color(QPalette::Window)
                            : palette().color(QPalette::Window);
  // Light or dark is judged by the window behind the strip, not by the strip's own palette.
  background_ = BackgroundOf(tone_, IsDark(behind));
  if (!background_.isValid()) {
    background_ = behind;
  }
  foreground_ = ReadableOn(palette().color(QPalette::WindowText), background_);
  for (QLabel* label : {glyph_, word_, sentence_}) {
    QPalette colours = label->palette();
    // All three groups get the colour, so the text stays the same when the window loses focus or
    // is disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      colours.setColor(group, QPalette::WindowText, foreground_);
    }
    label->setPalette(colours);
  }
  update();
}

void VerdictStrip::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), background_);
  painter.setPen(foreground_);
  // A one-pixel outline reaches one pixel past the rectangle's width and height; without the
  // adjustment its right and bottom edges would fall outside the strip.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void VerdictStrip::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
    // A cleared strip has no colours to renew; the next Show picks them from the palette of that
    // moment.
    if (tone_ != Tone::kNone) {
      ApplyColours();
    }
  }
}

}  // namespace zan
