#include "ui/Main.h"

#include <QDropEvent>
#include <QLocale>
#include <QMimeData>
#include <QUrl>

#include "measure/FormatPsnr.h"
#include "measure/Psnr.h"
#include "ui/Application.h"
#include "ui/ImageSlot.h"
#include "ui/PictureOpenDialog.h"
#include "ui_Main.h"

TForm1* Form1 = nullptr;

namespace {

// The one local file a drag carries, or an empty string.
QString DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return QString();
  const QUrl url = data->urls().first();
  return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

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
  for (QAbstractScrollArea* pane : {ui_->ScrollBox1, ui_->ScrollBox2}) {
    pane->viewport()->setAcceptDrops(true);
    pane->viewport()->installEventFilter(this);
  }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  const bool pane1 = watched == ui_->ScrollBox1->viewport();
  if (!pane1 && watched != ui_->ScrollBox2->viewport()) return Form::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      if (DroppedFile(drag->mimeData()).isEmpty()) return false;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QString path = DroppedFile(drop->mimeData());
      if (path.isEmpty()) return false;
      drop->acceptProposedAction();
      // As a choice in the dialog: the next run opens on it, and a file that can't be read
      // is reported the same way and leaves the slot as it was.
      ui_->OpenPictureDialog1->SetFileName(path);
      RunHandler([this, pane1, path] { (pane1 ? Slot1(*this) : Slot2(*this)).LoadFromFile(path); });
      return true;
    }
    default:
      return false;
  }
}

TForm1::~TForm1() = default;

void TForm1::ButtonCalcClick() {
  PsnrOutcome outcome;
  {
    const Busy busy;
    outcome = MeasurePsnr(Slot1(*this).Pixels(), Slot2(*this).Pixels());
  }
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
