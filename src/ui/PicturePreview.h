#pragma once

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

// The open dialog's preview pane. Its heading reads "Picture:" until a readable picture is
// selected, then the picture's size as " (640x480)"; below it the picture, reduced to fit, or
// "(None)" when the selected file is not a picture we read. A button beside the heading shows
// the picture at full size.
//
// The file shown is watched: rewritten while it is highlighted, it is read again.
//
// Selecting a file must never hold the dialog up, so a bitmap is read reduced to the pane's
// size (ReadThumbnail): a picture of any size costs about what the pane shows.
class PicturePreview : public QWidget {
  Q_OBJECT

 public:
  explicit PicturePreview(QWidget* parent = nullptr);

  // Previews the file at `path`; an empty path, a folder or an unreadable file shows "(None)".
  // The same file, unchanged since it was last previewed, is not read again.
  void Preview(const QString& path);

  // The path of what the pane shows; empty while it reads "(None)".
  const QString& Shown() const { return shown_path_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowNone();
  void FileChanged(const QString& path);
  void Read();
  void FitImage();
  void ShowFullSize();
  QSize ReadingBox() const;

  QLabel* heading_;
  QToolButton* full_size_;
  QLabel* image_;
  QString path_;           // the file asked for
  qint64 file_size_ = -1;  // and how it was when read, to tell when it changed
  QDateTime file_time_;
  QString shown_path_;
  QSize picture_size_;  // the picture's own size
  QImage picture_;      // the picture reduced, at most ReadingBox() when it was read
  QFileSystemWatcher watcher_;
};
