#pragma once

#include <QAbstractButton>
#include <QSize>
#include <QWidget>
#include <functional>
#include <type_traits>

class QLabel;

// A top-level window laid out by a Qt Designer form. The form file says in Qt's own properties
// what Qt has properties for, and in dynamic properties the rest:
//  - "outerGeometry" on the form: where the window's frame goes and its size frame included;
//  - "pixelsPerInch" on the form: the resolution the form's point sizes were designed at. Each
//    font is fixed at the pixel height it had there, so that captions fit the designed boxes
//    whatever the screen's resolution;
//  - "autoSize" on a label: the label takes the size of its caption in the font it is drawn
//    with, from the start and with each new caption (see SetCaption).
// Which handler a button's click runs is said in code, with OnClick, so that the compiler
// checks that the handler exists.
class Form : public QWidget {
  Q_OBJECT

 public:
  explicit Form(QWidget* parent = nullptr);

  // Where a window of frame `frame` goes on a screen whose free area is `available`: where it
  // was designed when it fits there, else moved (no more than needed) to lie within it, its
  // top-left corner first when it is larger.
  static QPoint PlaceWithin(const QRect& frame, const QRect& available);

  // Sets a label's caption; a label whose form gives it autoSize takes the caption's size.
  static void SetCaption(QLabel* label, const QString& text);

 protected:
  // Applies the dynamic properties above; the derived form calls it once setupUi has run.
  void Loaded();

  // Makes a click on `button` run `handler` of this form (of class F, derived from Form).
  template <class F>
  void OnClick(QAbstractButton* button, void (F::*handler)()) {
    static_assert(std::is_base_of_v<Form, F>);
    F* form = static_cast<F*>(this);
    connect(button, &QAbstractButton::clicked, this,
            [form, handler] { RunHandler([form, handler] { (form->*handler)(); }); });
  }

  bool event(QEvent* event) override;
  // The buttons' keys: Enter presses a focused button as Space does, and the keys that scroll
  // go to a pane under the mouse pointer.
  bool eventFilter(QObject* watched, QEvent* event) override;

 protected:
  // Runs a handler; an error it raises goes to the application's error display.
  static void RunHandler(const std::function<void()>& handler);

 private:
  void FitOuterSize();
  void KeepOnScreen();

  QSize outer_size_;
  bool outer_size_fitted_ = false;
  bool placed_ = false;
};
