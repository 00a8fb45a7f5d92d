#pragma once

#include <QImage>
#include <QMainWindow>
#include <QString>
#include <optional>

#include "picture/Picture.h"
#include "ui/DifferenceMap.h"

class QLabel;
class QScrollArea;

// The difference map drawn at a scale: each screen pixel shows the largest difference of the
// map pixels it covers, so that no difference vanishes when the map is reduced. It paints only
// what is exposed, reading the overview instead of the map when it is reduced far.
class DifferenceMapView : public QWidget {
  Q_OBJECT

 public:
  explicit DifferenceMapView(QWidget* parent = nullptr);

  void SetMap(const DifferenceMap* map);
  // Screen pixels per map pixel.
  void SetScale(double scale);
  double Scale() const { return scale_; }
  // The map pixel under a point of the view; nullopt outside the map.
  std::optional<QPoint> MapPixelAt(QPointF point) const;

 signals:
  // The pointer is over the map pixel `pixel`, or (with nullopt) over none.
  void PointerMoved(std::optional<QPoint> pixel);
  // Ctrl and the wheel: `steps` notches, away from the user positive.
  void ZoomRequested(int steps, QPoint at);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  const DifferenceMap* map_ = nullptr;
  double scale_ = 1;
};

// «Различия»: where slot 1's and slot 2's pictures differ, as the map of --diff-map, with the
// figures of the command line's --all and the pixel under the pointer in its status line. It
// shows whole (fit to the window), at 1:1 or at a zoom; «Сохранить карту…» writes the map as
// --diff-map does. The main window owns it and hands it each new pair (SetPair).
class DifferenceWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit DifferenceWindow(QWidget* parent = nullptr);

  // Shows the map of `reference` (slot 1's picture) against `distorted` (slot 2's), which
  // `map` was made from.
  void SetPair(Picture reference, Picture distorted, DifferenceMap map);

  const DifferenceMap& Map() const { return map_; }
  // The status line's two parts: the figures, and the pixel under the pointer.
  QString FiguresText() const;
  QString PointerText() const;

  // The figures as the status line gives them, each as the command line writes it but with
  // the locale's decimal separator.
  static QString FiguresOf(const ComparisonFigures& figures, const std::optional<double>& ssim,
                           const QString& separator);
  // The pixel (x, y) of both pictures: colours, luminances and their difference.
  static QString PixelOf(const Picture& reference, const Picture& distorted, QPoint pixel);

  void FitToWindow();
  void ActualSize();
  void Zoom(int steps);
  bool Fitted() const { return fit_; }

  // «Сохранить карту…»: asks where, then writes the PNG.
  void SaveMap();
  // Writes the PNG at `path`; false when it can't be written.
  bool SaveMapTo(const QString& path);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // A closed window lets go of the map and the pictures; the next opening makes them anew.
  void closeEvent(QCloseEvent* event) override;

 private:
  void ApplyScale(double scale, QPoint keep);
  void ShowPointer(std::optional<QPoint> pixel);

  Picture reference_;
  Picture distorted_;
  DifferenceMap map_;
  DifferenceMapView* view_;
  QScrollArea* area_;
  QLabel* figures_;
  QLabel* pointer_;
  bool fit_ = true;
};
