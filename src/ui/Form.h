#pragma once

#include <QByteArray>
#include <QSize>
#include <QWidget>

class QAbstractButton;
class QLabel;

// A top-level window laid out by a Qt Designer form. The form file says in Qt's own properties
// what Qt has properties for, and in dynamic properties the rest:
//  - "outerGeometry" on the form: where the window's frame goes and its size frame included;
//  - "pixelsPerInch" on the form: the resolution the form's point sizes were designed at. Each
//    font is fixed at the pixel height it had there, so that captions fit the designed boxes
//    whatever the screen's resolution;
//  - "onClick" on a button: the name of the form's slot that a click runs;
//  - "autoSize" on a label: the label takes the size of each new caption (see SetCaption).
class Form : public QWidget {
  Q_OBJECT

 public:
  explicit Form(QWidget* parent = nullptr);

  // Sets a label's caption; a label whose form gives it autoSize takes the caption's size.
  static void SetCaption(QLabel* label, const QString& text);

 protected:
  // Applies the dynamic properties above; the derived form calls it once setupUi has run.
  void Loaded();

  bool event(QEvent* event) override;

 private:
  void BindClick(QAbstractButton* button, const QByteArray& handler);
  void FitOuterSize();

  QSize outer_size_;
  bool outer_size_fitted_ = false;
};
