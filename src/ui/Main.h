#pragma once

#include <QPointer>
#include <memory>

#include "ui/Form.h"
#include "ui/ImageSlot.h"

namespace Ui {
class TForm1;
}

class DifferenceWindow;
class QAction;
class QHelpEvent;
class QMimeData;

// The main window. Everything it shows comes from Main.ui: components, places, sizes,
// captions, fonts, colours and tab order. The class adds the four handlers and binds each
// button's click to its handler. Its components are reached by name (findChild) or, for a
// slot's, through Slot1 and Slot2; the header uic writes stays inside this library.
//
// Beyond the buttons: the panes' and the result's context menus («Показать различия», also
// Ctrl+D; «Прокручивать вместе», remembered; the pixel under the pointer in a pane's tooltip),
// and files dropped on the window.
class TForm1 : public Form {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // "Расчет": measures slot 1's picture against slot 2's and shows the PSNR beside "PSNR", or
  // the box for a failed measurement, leaving the last result in place.
  void ButtonCalcClick();
  // "Закрыть": closes the window, which ends the program.
  void ButtonCloseClick();
  // "Image 1", "Image 2": load a picture into slot 1 or slot 2.
  void ButtonImage1Click();
  void ButtonImage2Click();

  // «Показать различия»: opens the difference window on the two slots' pictures (they must be
  // of one size), or brings it up to date.
  void ShowDifferences();
  // The difference window while it is open; nullptr otherwise.
  DifferenceWindow* Differences() const;

  // Whether the result beside "PSNR" belongs to pictures no longer in the slots.
  bool ResultIsStale() const { return result_stale_; }

  // Files dropped on the window: one on a pane loads into that slot; two, anywhere, load into
  // slot 1 and slot 2 in their order. Anything else is refused with a box that says why.
  void DropFiles(const QMimeData* data, int pane);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  friend ImageSlot Slot1(TForm1& form);
  friend ImageSlot Slot2(TForm1& form);

  // Either slot took a new picture: the result turns stale at once; the difference window
  // follows once the command that loaded it is over (FollowPictures).
  void PicturesChanged();
  void FollowPictures();
  void SetResultStale(bool stale);
  bool SameSizePictures() const;
  void FollowScroll(bool horizontal, int pane, int value);
  bool ShowPixelTip(int pane, QHelpEvent* event);

  // The components, as setupUi made them; they belong to the window as its children.
  std::unique_ptr<Ui::TForm1> ui_;
  QAction* show_differences_;
  QAction* scroll_together_;
  QAction* pixel_tips_;
  QPointer<DifferenceWindow> differences_;
  bool result_stale_ = false;
};

// The window's two image slots, seen through their components.
ImageSlot Slot1(TForm1& form);
ImageSlot Slot2(TForm1& form);

// The one main window, created at start-up by the application.
extern TForm1* Form1;
