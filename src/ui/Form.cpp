#include "ui/Form.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QRect>
#include <QWindow>
#include <exception>

#include "ui/Application.h"

Form::Form(QWidget* parent) : QWidget(parent) {}

void Form::Loaded() {
  const QRect outer = property("outerGeometry").toRect();
  if (outer.isValid()) {
    // A window's position is that of its frame. Its size is the client's until the frame is
    // known, which is once the window is shown (FitOuterSize).
    move(outer.topLeft());
    resize(outer.size());
    outer_size_ = outer.size();
  }

  const int pixels_per_inch = property("pixelsPerInch").toInt();
  if (pixels_per_inch > 0) {
    QList<QWidget*> widgets = findChildren<QWidget*>();
    widgets.prepend(this);
    for (QWidget* widget : widgets) {
      // Child windows (dialogs) and what they hold keep the desktop's fonts; widgets without a
      // font of their own inherit the converted one.
      if (widget->window() != this) continue;
      if (!widget->testAttribute(Qt::WA_SetFont)) continue;
      QFont font = widget->font();
      if (font.pointSize() <= 0) continue;
      // Rounded to nearest: at 96 pixels per inch 8 pt is 11 px and 10 pt is 13 px.
      font.setPixelSize((font.pointSize() * pixels_per_inch + 36) / 72);
      widget->setFont(font);
    }
  }
}

void Form::RunHandler(const std::function<void()>& handler) {
  // Qt Widgets is built without exception support: an error unwinding from a handler through
  // the button's and the event loop's frames would skip their clean-up. It is caught here,
  // where the handler was called, and shown in the application's error display.
  try {
    handler();
  } catch (...) {
    Application::HandleException(std::current_exception());
  }
}

void Form::SetCaption(QLabel* label, const QString& text) {
  label->setText(text);
  if (label->property("autoSize").toBool()) label->adjustSize();
}

bool Form::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
      FitOuterSize();
      break;
    default:
      break;
  }
  return handled;
}

void Form::FitOuterSize() {
  if (outer_size_fitted_ || !outer_size_.isValid() || !isVisible()) return;
  const QWindow* window = windowHandle();
  if (window == nullptr) return;
  // Under X11 the window manager tells the frame only after it has framed the window, which
  // may come a little after the window was shown; until then the margins read as empty. Without
  // a window manager there is no frame, and the client size is already the outer size.
  const QMargins frame = window->frameMargins();
  if (frame.isNull()) return;
  outer_size_fitted_ = true;
  resize(outer_size_.width() - frame.left() - frame.right(),
         outer_size_.height() - frame.top() - frame.bottom());
}
