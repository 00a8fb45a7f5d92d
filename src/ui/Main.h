#pragma once

#include "ui/Form.h"
#include "ui_Main.h"

// The main window. Everything it shows comes from Main.ui: components, places, sizes,
// captions, fonts, colours, tab order and which handler each button's click runs. The class
// adds the four handlers.
class TForm1 : public Form, public Ui::TForm1 {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);

 public slots:
  // "Расчет": measures slot 1's picture against slot 2's and shows the PSNR beside "PSNR", or
  // the box for a failed measurement, leaving the last result in place.
  void ButtonCalcClick();
  // "Закрыть": closes the window, which ends the program.
  void ButtonCloseClick();
  // "Image 1", "Image 2": load a picture into slot 1 or slot 2.
  void ButtonImage1Click();
  void ButtonImage2Click();
};

// The one main window, created at start-up by the application.
extern TForm1* Form1;
