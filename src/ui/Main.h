#pragma once

#include <memory>

#include "ui/Form.h"
#include "ui/ImageSlot.h"

namespace Ui {
class TForm1;
}

// The main window. Everything it shows comes from Main.ui: components, places, sizes,
// captions, fonts, colours and tab order. The class adds the four handlers and binds each
// button's click to its handler. Its components are reached by name (findChild) or, for a
// slot's, through Slot1 and Slot2; the header uic writes stays inside this library.
class TForm1 : public Form {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // "Расчет": measures slot 1's picture against slot 2's and shows the PSNR beside "PSNR", or
  // the box for a failed measurement, leaving the last result in place.
  void ButtonCalcClick();
  // "Закрыть": closes the window, which ends the program.
  void ButtonCloseClick();
  // "Image 1", "Image 2": load a picture into slot 1 or slot 2.
  void ButtonImage1Click();
  void ButtonImage2Click();

 protected:
  // A file dropped on a pane loads into that slot as if it had been chosen in the dialog.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend ImageSlot Slot1(TForm1& form);
  friend ImageSlot Slot2(TForm1& form);

  // The components, as setupUi made them; they belong to the window as its children.
  std::unique_ptr<Ui::TForm1> ui_;
};

// The window's two image slots, seen through their components.
ImageSlot Slot1(TForm1& form);
ImageSlot Slot2(TForm1& form);

// The one main window, created at start-up by the application.
extern TForm1* Form1;
