// A panel: a plain area whose edge is drawn as an outer and an inner bevel, each raised, lowered
// or absent, one pixel wide. Children are placed in the panel's own coordinates.
#pragma once

#include <QWidget>

namespace zan {

class BevelPanel : public QWidget {
  Q_OBJECT

 public:
  enum class Bevel { kNone, kRaised, kLowered };

  explicit BevelPanel(Bevel outer = Bevel::kRaised, Bevel inner = Bevel::kNone,
                      QWidget* parent = nullptr);

  Bevel Outer() const { return outer_; }
  Bevel Inner() const { return inner_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Bevel outer_;
  Bevel inner_;
};

}  // namespace zan
