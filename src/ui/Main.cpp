#include "ui/Main.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSettings>
#include <QToolTip>
#include <QUrl>

#include "measure/FormatPsnr.h"
#include "measure/Luma.h"
#include "measure/Psnr.h"
#include "ui/Application.h"
#include "ui/BackgroundWork.h"
#include "ui/DifferenceMap.h"
#include "ui/DifferenceWindow.h"
#include "ui/ImageSlot.h"
#include "ui/PictureOpenDialog.h"
#include "ui/PictureView.h"
#include "ui_Main.h"

TForm1* Form1 = nullptr;

namespace {

const char kScrollTogetherKey[] = "panes/scrollTogether";
const char kStaleTip[] = "Результат для предыдущих изображений — нажмите «Расчет»";

// The local files a drop carries, or why it can't be taken.
struct DroppedFiles {
  QStringList paths;
  QString refusal;
};

DroppedFiles FilesOf(const QMimeData* data) {
  DroppedFiles dropped;
  if (data == nullptr || !data->hasUrls() || data->urls().isEmpty()) {
    dropped.refusal = QStringLiteral("Сюда можно перетащить только файлы изображений.");
    return dropped;
  }
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) {
      dropped.refusal = QStringLiteral("«%1» — не файл на этом компьютере.")
                            .arg(url.toDisplayString(QUrl::PreferLocalFile));
      return dropped;
    }
    const QString path = url.toLocalFile();
    if (QFileInfo(path).isDir()) {
      dropped.refusal = QStringLiteral("«%1» — папка, а не файл изображения.").arg(path);
      return dropped;
    }
    dropped.paths << path;
  }
  return dropped;
}

}  // namespace

ImageSlot Slot1(TForm1& form) {
  const Ui::TForm1& c = *form.ui_;
  // Slot 1's column ends where slot 2's begins, a few pixels before its pane.
  return {c.ScrollBox1,  c.Image1,       c.LabelImage1,
          c.LabelWidth1, c.LabelHeight1, c.ScrollBox2->x() - 4};
}

ImageSlot Slot2(TForm1& form) {
  const Ui::TForm1& c = *form.ui_;
  // Slot 2's column is as wide as slot 1's.
  return {c.ScrollBox2,  c.Image2,       c.LabelImage2,
          c.LabelWidth2, c.LabelHeight2, 2 * c.ScrollBox2->x() - c.ScrollBox1->x() - 4};
}

TForm1::TForm1(QWidget* parent) : Form(parent), ui_(std::make_unique<Ui::TForm1>()) {
  ui_->setupUi(this);
  Loaded();
  OnClick(ui_->ButtonClose, &TForm1::ButtonCloseClick);
  OnClick(ui_->ButtonImage1, &TForm1::ButtonImage1Click);
  OnClick(ui_->ButtonImage2, &TForm1::ButtonImage2Click);
  OnClick(ui_->ButtonCalc, &TForm1::ButtonCalcClick);

  show_differences_ = new QAction(QStringLiteral("Показать различия"), this);
  show_differences_->setObjectName(QStringLiteral("ShowDifferences"));
  show_differences_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
  show_differences_->setEnabled(false);
  connect(show_differences_, &QAction::triggered, this,
          [this] { RunHandler([this] { ShowDifferences(); }); });
  addAction(show_differences_);

  scroll_together_ = new QAction(QStringLiteral("Прокручивать вместе"), this);
  scroll_together_->setObjectName(QStringLiteral("ScrollTogether"));
  scroll_together_->setCheckable(true);
  scroll_together_->setChecked(Application::Settings()->value(kScrollTogetherKey, false).toBool());
  connect(scroll_together_, &QAction::toggled, this, [this](bool on) {
    Application::Settings()->setValue(kScrollTogetherKey, on);
    if (on) FollowScroll(false, 1, ui_->ScrollBox1->verticalScrollBar()->value());
    if (on) FollowScroll(true, 1, ui_->ScrollBox1->horizontalScrollBar()->value());
  });

  pixel_tips_ = new QAction(QStringLiteral("Пиксель под указателем в подсказке"), this);
  pixel_tips_->setObjectName(QStringLiteral("PixelTips"));
  pixel_tips_->setCheckable(true);

  int pane = 1;
  for (QScrollArea* box : {ui_->ScrollBox1, ui_->ScrollBox2}) {
    box->viewport()->setAcceptDrops(true);
    box->viewport()->installEventFilter(this);
    connect(box->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this, pane](int value) { FollowScroll(true, pane, value); });
    connect(box->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this, pane](int value) { FollowScroll(false, pane, value); });
    ++pane;
  }
  for (PictureView* image : {ui_->Image1, ui_->Image2}) {
    connect(image, &PictureView::PictureChanged, this, &TForm1::PicturesChanged);
    connect(
        image, &PictureView::PictureChanged, this,
        [this] { RunHandler([this] { FollowPictures(); }); }, Qt::QueuedConnection);
  }
  ui_->LabelPSNR->installEventFilter(this);
  setAcceptDrops(true);
}

TForm1::~TForm1() = default;

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_->LabelPSNR) {
    if (event->type() != QEvent::ContextMenu) return false;
    QMenu menu;
    menu.addAction(show_differences_);
    menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  const bool pane1 = watched == ui_->ScrollBox1->viewport();
  if (!pane1 && watched != ui_->ScrollBox2->viewport()) return Form::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      if (!drag->mimeData()->hasUrls()) return false;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      drop->acceptProposedAction();
      DropFiles(drop->mimeData(), pane1 ? 1 : 2);
      return true;
    }
    case QEvent::ContextMenu: {
      QMenu menu;
      menu.addAction(show_differences_);
      menu.addSeparator();
      menu.addAction(scroll_together_);
      menu.addAction(pixel_tips_);
      menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos());
      return true;
    }
    case QEvent::ToolTip:
      return ShowPixelTip(pane1 ? 1 : 2, static_cast<QHelpEvent*>(event));
    default:
      return false;
  }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  event->acceptProposedAction();
  DropFiles(event->mimeData(), 0);
}

void TForm1::DropFiles(const QMimeData* data, int pane) {
  DroppedFiles dropped = FilesOf(data);
  if (dropped.refusal.isEmpty()) {
    if (dropped.paths.size() > 2) {
      dropped.refusal = QStringLiteral(
                            "Перетащите один файл на панель изображения или два файла сразу: "
                            "первый откроется как изображение 1, второй — как изображение 2. "
                            "Перетащено файлов: %1.")
                            .arg(dropped.paths.size());
    } else if (dropped.paths.size() == 1 && pane == 0) {
      dropped.refusal =
          QStringLiteral("Перетащите файл на панель изображения 1 или 2, или два файла сразу.");
    }
  }
  if (!dropped.refusal.isEmpty()) {
    Application::MessageBox(dropped.refusal, QStringLiteral("Ошибка"), 0x30);
    return;
  }
  // As choices in the dialog, in their order: the next run opens on the last, and a file that
  // can't be read is reported the same way and leaves its slot as it was.
  const auto load = [this](int slot, const QString& path) {
    ui_->OpenPictureDialog1->SetFileName(path);
    RunHandler(
        [this, slot, path] { (slot == 1 ? Slot1(*this) : Slot2(*this)).LoadFromFile(path); });
  };
  if (dropped.paths.size() == 2) {
    load(1, dropped.paths[0]);
    load(2, dropped.paths[1]);
  } else {
    load(pane, dropped.paths[0]);
  }
}

void TForm1::ButtonCalcClick() {
  PsnrOutcome outcome;
  {
    const Busy busy;
    outcome = MeasurePsnr(Slot1(*this).Pixels(), Slot2(*this).Pixels());
  }
  if (outcome.kind == PsnrOutcome::Measured) {
    const std::string separator = QLocale::system().decimalPoint().toStdString();
    ui_->LabelPSNR->setText(QString::fromStdString(FormatPsnr(outcome.psnr, separator)));
    SetResultStale(false);
    return;
  }
  const FailureMessage message = MessageFor(outcome.kind);
  Application::MessageBox(QString::fromUtf8(message.text), QString::fromUtf8(message.caption),
                          message.flags);
}

void TForm1::ButtonCloseClick() { close(); }

void TForm1::ButtonImage1Click() { Slot1(*this).Load(*ui_->OpenPictureDialog1); }

void TForm1::ButtonImage2Click() { Slot2(*this).Load(*ui_->OpenPictureDialog1); }

void TForm1::SetResultStale(bool stale) {
  result_stale_ = stale;
  // The result keeps its text, drawn greyed while it belongs to earlier pictures. The label
  // stays enabled, so that its tooltip and context menu still answer.
  QPalette palette = ui_->LabelPSNR->palette();
  const QPalette standard = ui_->LabelPSNR->parentWidget()->palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::WindowText,
                     standard.color(stale ? QPalette::Disabled : group, QPalette::WindowText));
  }
  ui_->LabelPSNR->setPalette(palette);
  ui_->LabelPSNR->setToolTip(stale ? QString::fromUtf8(kStaleTip) : QString());
}

void TForm1::PicturesChanged() {
  if (!ui_->LabelPSNR->text().isEmpty()) SetResultStale(true);
  show_differences_->setEnabled(SameSizePictures());
}

void TForm1::FollowPictures() {
  if (differences_ != nullptr && differences_->isVisible()) {
    if (SameSizePictures()) {
      ShowDifferences();
    } else {
      differences_->close();
    }
  }
}

bool TForm1::SameSizePictures() const {
  const Picture& a = ui_->Image1->GetPicture();
  const Picture& b = ui_->Image2->GetPicture();
  return !a.IsEmpty() && !b.IsEmpty() && a.Width() == b.Width() && a.Height() == b.Height();
}

DifferenceWindow* TForm1::Differences() const {
  return differences_ != nullptr && differences_->isVisible() ? differences_.data() : nullptr;
}

void TForm1::ShowDifferences() {
  if (!SameSizePictures()) return;
  const Picture reference = ui_->Image1->GetPicture();
  const Picture distorted = ui_->Image2->GetPicture();
  DifferenceMap map;
  const bool made = RunInBackground(
      this, QStringLiteral("Построение карты различий…"), [&](WorkProgress& progress) {
        map = MakeDifferenceMap(reference.Pixels(), distorted.Pixels(), progress);
      });
  if (!made) {
    // A window left open would show the pictures the slots held before.
    if (differences_ != nullptr) differences_->close();
    return;
  }
  if (differences_ == nullptr) differences_ = new DifferenceWindow(this);
  differences_->SetPair(reference, distorted, std::move(map));
  differences_->show();
  differences_->raise();
  differences_->activateWindow();
}

void TForm1::FollowScroll(bool horizontal, int pane, int value) {
  if (!scroll_together_->isChecked() || !SameSizePictures()) return;
  QScrollArea* other = pane == 1 ? ui_->ScrollBox2 : ui_->ScrollBox1;
  (horizontal ? other->horizontalScrollBar() : other->verticalScrollBar())->setValue(value);
}

bool TForm1::ShowPixelTip(int pane, QHelpEvent* event) {
  if (!pixel_tips_->isChecked()) return false;
  PictureView* image = pane == 1 ? ui_->Image1 : ui_->Image2;
  QScrollArea* box = pane == 1 ? ui_->ScrollBox1 : ui_->ScrollBox2;
  const QPoint pixel = image->mapFrom(box->viewport(), event->pos());
  const Picture& picture = image->GetPicture();
  if (pixel.x() < 0 || pixel.y() < 0 || pixel.x() >= picture.Width() ||
      pixel.y() >= picture.Height()) {
    QToolTip::hideText();
    return true;
  }
  QString text;
  if (SameSizePictures()) {
    text = DifferenceWindow::PixelOf(ui_->Image1->GetPicture(), ui_->Image2->GetPicture(), pixel);
  } else {
    const Colour colour = picture.Pixels().PixelAt(pixel.x(), pixel.y());
    text = QStringLiteral("x %1, y %2: (%3, %4, %5), яркость %6")
               .arg(pixel.x())
               .arg(pixel.y())
               .arg(colour & 0xFF)
               .arg((colour >> 8) & 0xFF)
               .arg((colour >> 16) & 0xFF)
               .arg(LumaOf(colour));
  }
  QToolTip::showText(event->globalPos(), text, box->viewport());
  return true;
}
