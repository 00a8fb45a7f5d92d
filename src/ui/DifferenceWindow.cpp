#include "ui/DifferenceWindow.h"

#include "measure/Ssim.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "measure/FormatPsnr.h"
#include "measure/Luma.h"
#include "ui/Application.h"
#include "ui/BackgroundWork.h"

namespace {

constexpr double kSmallestScale = 1.0 / 256;
constexpr double kLargestScale = 32;

// Fills `out` (the size of `target`) from `indices` at `per_pixel` source pixels a screen
// pixel, target pixel (x, y) standing for the source block from (x, y) * per_pixel: the block's
// largest index, or below one source pixel a screen pixel the one pixel it falls in.
void Reduce(const QImage& indices, double per_pixel, const QRect& target, QImage& out) {
  const QList<QRgb> colours = indices.colorTable();
  const int width = indices.width(), height = indices.height();
  const auto first = [per_pixel](int t) { return int(std::floor(t * per_pixel)); };
  std::vector<int> x0(std::size_t(target.width())), x1(std::size_t(target.width()));
  for (int i = 0; i < target.width(); ++i) {
    const int x = target.x() + i;
    x0[std::size_t(i)] = std::min(first(x), width - 1);
    x1[std::size_t(i)] = std::clamp(first(x + 1), x0[std::size_t(i)] + 1, width);
  }
  for (int j = 0; j < target.height(); ++j) {
    const int y = target.y() + j;
    const int y0 = std::min(first(y), height - 1);
    const int y1 = std::clamp(first(y + 1), y0 + 1, height);
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(j));
    for (int i = 0; i < target.width(); ++i) {
      uchar largest = 0;
      for (int sy = y0; sy < y1; ++sy) {
        const uchar* row = indices.constScanLine(sy);
        for (int sx = x0[std::size_t(i)]; sx < x1[std::size_t(i)]; ++sx) {
          largest = std::max(largest, row[sx]);
        }
      }
      line[i] = colours[largest];
    }
  }
}

QString WithSeparator(std::string text, const QString& separator) {
  QString result = QString::fromStdString(text);
  result.replace(u'.', separator);
  return result;
}

QString Decibels(long double value, const QString& separator) {
  return QString::fromStdString(FormatPsnr(value, separator.toStdString()));
}

}  // namespace

DifferenceMapView::DifferenceMapView(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void DifferenceMapView::SetMap(const DifferenceMap* map) {
  map_ = map;
  SetScale(scale_);
}

void DifferenceMapView::SetScale(double scale) {
  scale_ = scale;
  if (map_ != nullptr) {
    resize(std::max(1, int(std::lround(map_->map.width() * scale_))),
           std::max(1, int(std::lround(map_->map.height() * scale_))));
  }
  update();
}

std::optional<QPoint> DifferenceMapView::MapPixelAt(QPointF point) const {
  if (map_ == nullptr) return std::nullopt;
  const int x = int(std::floor(point.x() / scale_)), y = int(std::floor(point.y() / scale_));
  if (x < 0 || y < 0 || x >= int(map_->figures.width) || y >= int(map_->figures.height)) {
    return std::nullopt;
  }
  return QPoint(x, y);
}

void DifferenceMapView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (map_ == nullptr) {
    painter.fillRect(event->rect(), Qt::black);
    return;
  }
  // Far reduced, the overview stands in for the map: each of its pixels already holds the
  // largest difference of its block, and a screen pixel then covers only a few of them.
  const double per_pixel = 1 / scale_;
  const bool overview = per_pixel > 4 && map_->overview_step > 1;
  const QImage& source = overview ? map_->overview : map_->map;
  const double per_source = overview ? per_pixel / map_->overview_step : per_pixel;
  for (const QRect& exposed : event->region()) {
    const QRect area = exposed.intersected(rect());
    if (area.isEmpty()) continue;
    QImage shown(area.size(), QImage::Format_RGB32);
    Reduce(source, per_source, area, shown);
    painter.drawImage(area.topLeft(), shown);
  }
}

void DifferenceMapView::mouseMoveEvent(QMouseEvent* event) {
  emit PointerMoved(MapPixelAt(event->position()));
  QWidget::mouseMoveEvent(event);
}

void DifferenceMapView::leaveEvent(QEvent* event) {
  emit PointerMoved(std::nullopt);
  QWidget::leaveEvent(event);
}

void DifferenceMapView::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) {
    event->ignore();  // the scroll area scrolls
    return;
  }
  const int steps = event->angleDelta().y() / 120;
  if (steps != 0) emit ZoomRequested(steps, event->position().toPoint());
  event->accept();
}

DifferenceWindow::DifferenceWindow(QWidget* parent) : QMainWindow(parent, Qt::Window) {
  setObjectName(QStringLiteral("DifferenceWindow"));
  setWindowTitle(QStringLiteral("Различия"));
  setAttribute(Qt::WA_DeleteOnClose, false);

  view_ = new DifferenceMapView;
  view_->setObjectName(QStringLiteral("DifferenceMap"));
  area_ = new QScrollArea;
  area_->setObjectName(QStringLiteral("DifferenceArea"));
  area_->setWidget(view_);
  area_->setAlignment(Qt::AlignCenter);
  area_->setBackgroundRole(QPalette::Dark);
  setCentralWidget(area_);

  figures_ = new QLabel;
  figures_->setObjectName(QStringLiteral("DifferenceFigures"));
  figures_->setTextFormat(Qt::PlainText);
  figures_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  pointer_ = new QLabel;
  pointer_->setObjectName(QStringLiteral("DifferencePointer"));
  pointer_->setTextFormat(Qt::PlainText);
  // Two lines, so that neither cuts the other short: the figures, then the pixel.
  auto* status = new QWidget;
  auto* lines = new QVBoxLayout(status);
  lines->setContentsMargins(4, 2, 4, 2);
  lines->setSpacing(2);
  lines->addWidget(figures_);
  lines->addWidget(pointer_);
  pointer_->setMinimumHeight(pointer_->fontMetrics().height());
  statusBar()->addWidget(status, 1);

  QMenu* file = menuBar()->addMenu(QStringLiteral("Файл"));
  QAction* save = file->addAction(QStringLiteral("Сохранить карту…"), this, [this] {
    // Called inside Qt's frames: what goes wrong is shown here.
    try {
      SaveMap();
    } catch (...) {
      Application::HandleException(std::current_exception());
    }
  });
  save->setObjectName(QStringLiteral("SaveMap"));
  save->setShortcut(QKeySequence::Save);
  file->addSeparator();
  QAction* close_action = file->addAction(QStringLiteral("Закрыть"), this, &QWidget::close);
  close_action->setShortcuts({QKeySequence::Close, QKeySequence(Qt::Key_Escape)});

  QMenu* view = menuBar()->addMenu(QStringLiteral("Вид"));
  QAction* fit =
      view->addAction(QStringLiteral("По размеру окна"), this, &DifferenceWindow::FitToWindow);
  fit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
  QAction* actual =
      view->addAction(QStringLiteral("Исходный размер (1:1)"), this, &DifferenceWindow::ActualSize);
  actual->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
  QAction* in = view->addAction(QStringLiteral("Крупнее"), this, [this] { Zoom(1); });
  in->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  QAction* out = view->addAction(QStringLiteral("Мельче"), this, [this] { Zoom(-1); });
  out->setShortcut(QKeySequence::ZoomOut);

  connect(view_, &DifferenceMapView::PointerMoved, this, &DifferenceWindow::ShowPointer);
  connect(view_, &DifferenceMapView::ZoomRequested, this, [this](int steps, QPoint at) {
    fit_ = false;
    ApplyScale(std::clamp(view_->Scale() * std::pow(2.0, steps), kSmallestScale, kLargestScale),
               at);
  });

  const QSize screen = QApplication::primaryScreen() != nullptr
                           ? QApplication::primaryScreen()->availableSize()
                           : QSize(1024, 768);
  resize(std::min(960, screen.width() * 4 / 5), std::min(720, screen.height() * 4 / 5));
}

void DifferenceWindow::SetPair(Picture reference, Picture distorted, DifferenceMap map) {
  reference_ = std::move(reference);
  distorted_ = std::move(distorted);
  map_ = std::move(map);
  view_->SetMap(&map_);
  figures_->setText(FiguresOf(map_.figures, map_.ssim, QLocale::system().decimalPoint()));
  pointer_->clear();
  if (fit_) {
    FitToWindow();
  } else {
    ApplyScale(view_->Scale(), QPoint());
  }
}

QString DifferenceWindow::FiguresText() const { return figures_->text(); }
QString DifferenceWindow::PointerText() const { return pointer_->text(); }

QString DifferenceWindow::FiguresOf(const ComparisonFigures& figures,
                                    const std::optional<double>& ssim, const QString& separator) {
  char mse[64];
  const auto written = std::to_chars(mse, mse + sizeof mse, figures.Mse());
  return QStringLiteral(
             "PSNR %1 дБ (R %2, G %3, B %4) · MSE %5 · наибольшая разность %6 · различаются %7 "
             "из %8 пикселей · SSIM %9")
      .arg(Decibels(figures.Psnr(), separator), Decibels(figures.ChannelPsnr(0), separator),
           Decibels(figures.ChannelPsnr(1), separator), Decibels(figures.ChannelPsnr(2), separator),
           WithSeparator(std::string(mse, written.ptr), separator),
           QString::number(figures.max_diff), QString::number(figures.differing),
           QString::number(figures.width * figures.height),
           QString::fromStdString(FormatSsim(ssim, separator.toStdString())));
}

QString DifferenceWindow::PixelOf(const Picture& reference, const Picture& distorted,
                                  QPoint pixel) {
  const auto describe = [pixel](const Picture& picture) {
    const Colour colour = picture.Pixels().PixelAt(pixel.x(), pixel.y());
    return QStringLiteral("(%1, %2, %3), яркость %4")
        .arg(colour & 0xFF)
        .arg((colour >> 8) & 0xFF)
        .arg((colour >> 16) & 0xFF)
        .arg(LumaOf(colour));
  };
  const int a = LumaOf(reference.Pixels().PixelAt(pixel.x(), pixel.y()));
  const int b = LumaOf(distorted.Pixels().PixelAt(pixel.x(), pixel.y()));
  return QStringLiteral("x %1, y %2: 1 — %3; 2 — %4; разность %5")
      .arg(pixel.x())
      .arg(pixel.y())
      .arg(describe(reference), describe(distorted))
      .arg(std::abs(a - b));
}

void DifferenceWindow::ShowPointer(std::optional<QPoint> pixel) {
  if (!pixel || reference_.Width() <= pixel->x() || reference_.Height() <= pixel->y()) {
    pointer_->clear();
    return;
  }
  pointer_->setText(PixelOf(reference_, distorted_, *pixel));
}

void DifferenceWindow::FitToWindow() {
  fit_ = true;
  const QSize room = area_->maximumViewportSize();
  const double scale = std::min(double(room.width()) / std::max(1, map_.map.width()),
                                double(room.height()) / std::max(1, map_.map.height()));
  ApplyScale(std::clamp(scale, kSmallestScale, kLargestScale), QPoint());
}

void DifferenceWindow::ActualSize() {
  fit_ = false;
  ApplyScale(1, QPoint());
}

void DifferenceWindow::Zoom(int steps) {
  fit_ = false;
  const QPoint centre = view_->mapFrom(area_->viewport(), area_->viewport()->rect().center());
  ApplyScale(std::clamp(view_->Scale() * std::pow(2.0, steps), kSmallestScale, kLargestScale),
             centre);
}

void DifferenceWindow::ApplyScale(double scale, QPoint keep) {
  // The map pixel under `keep` (a point of the view) stays where it was in the viewport.
  const QPoint in_viewport = view_->mapTo(area_->viewport(), keep);
  const double factor = scale / view_->Scale();
  view_->SetScale(scale);
  area_->horizontalScrollBar()->setValue(int(std::lround(keep.x() * factor)) - in_viewport.x());
  area_->verticalScrollBar()->setValue(int(std::lround(keep.y() * factor)) - in_viewport.y());
}

void DifferenceWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (fit_) FitToWindow();
}

void DifferenceWindow::closeEvent(QCloseEvent* event) {
  QMainWindow::closeEvent(event);
  view_->SetMap(nullptr);
  map_ = DifferenceMap();
  reference_ = Picture();
  distorted_ = Picture();
  pointer_->clear();
}

void DifferenceWindow::SaveMap() {
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Сохранить карту"), QStringLiteral("различия.png"),
      QStringLiteral("PNG (*.png)"), nullptr, QFileDialog::DontUseNativeDialog);
  if (path.isEmpty()) return;
  if (!SaveMapTo(path)) {
    Application::MessageBox(QStringLiteral("Не удалось записать карту в файл %1.").arg(path),
                            QStringLiteral("Ошибка"), 0x10);
  }
}

bool DifferenceWindow::SaveMapTo(const QString& path) {
  bool saved = false;
  RunInBackground(this, QStringLiteral("Запись карты различий…"),
                  [&](WorkProgress&) { saved = SaveDifferenceMap(map_.map, path); });
  return saved;
}
