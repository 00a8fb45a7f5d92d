#include "ui/Main.h"

#include <QLocale>

#include "measure/FormatPsnr.h"
#include "measure/Psnr.h"
#include "ui/Application.h"
#include "ui/ImageSlot.h"

TForm1* Form1 = nullptr;

namespace {

ImageSlot Slot1(TForm1& form) {
  return {form.ScrollBox1, form.Image1, form.LabelImage1, form.LabelWidth1, form.LabelHeight1};
}

ImageSlot Slot2(TForm1& form) {
  return {form.ScrollBox2, form.Image2, form.LabelImage2, form.LabelWidth2, form.LabelHeight2};
}

}  // namespace

TForm1::TForm1(QWidget* parent) : Form(parent) {
  setupUi(this);
  Loaded();
}

void TForm1::ButtonCalcClick() {
  const PsnrOutcome outcome = MeasurePsnr(Slot1(*this).Pixels(), Slot2(*this).Pixels());
  if (outcome.kind == PsnrOutcome::Measured) {
    const std::string separator = QLocale::system().decimalPoint().toStdString();
    LabelPSNR->setText(QString::fromStdString(FormatPsnr(outcome.psnr, separator)));
    return;
  }
  const FailureMessage message = MessageFor(outcome.kind);
  Application::MessageBox(QString::fromUtf8(message.text), QString::fromUtf8(message.caption),
                          message.flags);
}

void TForm1::ButtonCloseClick() { close(); }

void TForm1::ButtonImage1Click() { Slot1(*this).Load(*OpenPictureDialog1); }

void TForm1::ButtonImage2Click() { Slot2(*this).Load(*OpenPictureDialog1); }
