#include "ui/Main.h"

#include <QLocale>

#include "measure/FormatPsnr.h"
#include "measure/Psnr.h"
#include "ui/Application.h"
#include "ui/ImageSlot.h"
#include "ui_Main.h"

TForm1* Form1 = nullptr;

ImageSlot Slot1(TForm1& form) {
  const Ui::TForm1& c = *form.ui_;
  return {c.ScrollBox1, c.Image1, c.LabelImage1, c.LabelWidth1, c.LabelHeight1};
}

ImageSlot Slot2(TForm1& form) {
  const Ui::TForm1& c = *form.ui_;
  return {c.ScrollBox2, c.Image2, c.LabelImage2, c.LabelWidth2, c.LabelHeight2};
}

TForm1::TForm1(QWidget* parent) : Form(parent), ui_(std::make_unique<Ui::TForm1>()) {
  ui_->setupUi(this);
  Loaded();
  OnClick(ui_->ButtonClose, &TForm1::ButtonCloseClick);
  OnClick(ui_->ButtonImage1, &TForm1::ButtonImage1Click);
  OnClick(ui_->ButtonImage2, &TForm1::ButtonImage2Click);
  OnClick(ui_->ButtonCalc, &TForm1::ButtonCalcClick);
}

TForm1::~TForm1() = default;

void TForm1::ButtonCalcClick() {
  const PsnrOutcome outcome = MeasurePsnr(Slot1(*this).Pixels(), Slot2(*this).Pixels());
  if (outcome.kind == PsnrOutcome::Measured) {
    const std::string separator = QLocale::system().decimalPoint().toStdString();
    ui_->LabelPSNR->setText(QString::fromStdString(FormatPsnr(outcome.psnr, separator)));
    return;
  }
  const FailureMessage message = MessageFor(outcome.kind);
  Application::MessageBox(QString::fromUtf8(message.text), QString::fromUtf8(message.caption),
                          message.flags);
}

void TForm1::ButtonCloseClick() { close(); }

void TForm1::ButtonImage1Click() { Slot1(*this).Load(*ui_->OpenPictureDialog1); }

void TForm1::ButtonImage2Click() { Slot2(*this).Load(*ui_->OpenPictureDialog1); }
