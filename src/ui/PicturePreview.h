#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

// The open dialog's preview pane. Its heading reads "Picture:" until a readable picture is
// selected, then the picture's size as " (640x480)"; below it the picture, reduced to fit, or
// "(None)" when the selected file is not a picture we read. A button beside the heading shows
// the picture at full size.
//
// Selecting a file must never hold the dialog up, so only a picture of at most
// kPixelBudget pixels is decoded for the pane; a larger one shows the size from its header and
// no picture until the full-size button is pressed.
class PicturePreview : public QWidget {
  Q_OBJECT

 public:
  static constexpr long long kPixelBudget = 4 << 20;

  explicit PicturePreview(QWidget* parent = nullptr);

  // Previews the file at `path`; an empty path, a folder or an unreadable file shows "(None)".
  void Preview(const QString& path);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowNone();
  void FitImage();
  void ShowFullSize();

  QLabel* heading_;
  QToolButton* full_size_;
  QLabel* image_;
  QString path_;
  QImage picture_;  // the decoded picture while one within the budget is selected
};
