#pragma once

#include <QPainterPath>
#include <QPoint>

#include "picture/metafile/gdi/GdiSurface.h"

// The path a metafile records between BeginPath and EndPath, in output pixels, with its points
// on whole pixels as the GDI keeps them. While it records, the drawing calls add their figures
// to it and draw nothing; after EndPath it is kept until FillPath, StrokePath,
// StrokeAndFillPath or SelectClipPath takes it, or AbortPath or the next BeginPath drops it.
// Outside a bracket the calls that add to it do nothing.
class PathBracket {
 public:
  bool Recording() const { return recording_; }
  const QPainterPath& Path() const { return path_; }

  // BeginPath: a new path, its first figure starting at `start` (the current position).
  void Begin(QPoint start);
  // EndPath: recording stops; the path is kept.
  void End() { recording_ = false; }
  // AbortPath: recording stops and the path is dropped.
  void Abort();
  // The path, which the bracket no longer holds.
  QPainterPath Take();

  // Begins a figure at `p`.
  void MoveTo(QPoint p);
  // Starts the path at `start` when it holds no point yet, so that the lines that follow go
  // on from the current position.
  void StartAt(QPoint start);
  // A line from the figure's last point.
  void LineTo(QPoint p);
  // Ends the figure with a line back to its start.
  void CloseFigure();
  // Another path's figures (curves, glyphs' outlines), after the path's own.
  void AddPath(const QPainterPath& path);
  void AddFigures(const PixelFigures& figures);
  // `path` on from the figure's last point, joined to it by a line.
  void ConnectPath(const QPainterPath& path);

 private:
  bool recording_ = false;
  QPainterPath path_;
};
