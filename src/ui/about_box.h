#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TAboutBox;
}

namespace mp3skelno {

// The "About" window: product name and version. Created hidden at start-up, shown without
// blocking by the main window's "Справка", hidden again (never destroyed) by OK or Enter.
class TAboutBox : public QDialog {
    Q_OBJECT

  public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

  public slots:
    void OKButtonClick();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    std::unique_ptr<Ui::TAboutBox> ui_;
};

}  // namespace mp3skelno
