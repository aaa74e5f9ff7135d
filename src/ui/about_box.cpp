#include "ui/about_box.h"

#include "ui/application.h"
#include "ui/screen_fit.h"
#include "ui_about_box.h"

namespace mp3skelno {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TAboutBox>()) {
    ui_->setupUi(this);
    // Sharp at any scale: the icon drawn for the screen's pixel ratio, not a picture stretched.
    const QSize icon_size = ui_->ProgramIcon->maximumSize();
    ui_->ProgramIcon->setPixmap(TApplication::ProgramIcon().pixmap(icon_size, devicePixelRatioF()));
    connect(ui_->OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FitToScreen(*this);
}

void TAboutBox::OKButtonClick() {
    close();
}

}  // namespace mp3skelno
